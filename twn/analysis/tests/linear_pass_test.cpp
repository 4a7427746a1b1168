// The content pass of the program against the plain base-and-candidates
// walk on mixed fixtures: every size class mixes equal files, equal heads
// with different tails, different heads, files that fit in the head,
// empty files, files that cannot be read, CRCs stored by an earlier pass,
// archive members known only by their listed CRCs, and (FastAlias) stored
// CRCs that agree although the contents differ, so that equality is not
// transitive.
// Both must leave the same list, entry by entry, and the same counters.
#include "fixture.h"
#include "reference_pass.h"

#include "twn/analysis/analysis.h"

#include <cstring>
#include <map>
#include <random>

namespace {

struct Stored {
    uint32_t full_crc, head_crc;
    uint16_t flags;
};

// The CRC state of every record, by name (the sort moves records).
std::map<std::string, Stored> crc_state() {
    std::map<std::string, Stored> state;
    for (uint32_t k = 0; k < g_file_count; ++k) {
        const FileRecord* r = map_file(entry_at(g_index_store, k));
        state[r->name] = {r->full_crc, r->head_crc, r->flags};
    }
    return state;
}

void restore(const std::map<std::string, Stored>& state) {
    for (uint32_t k = 0; k < g_file_count; ++k) {
        const uint32_t address = entry_at(g_index_store, k);
        FileRecord* r = map_file(address);
        const Stored& s = state.at(r->name);
        r->full_crc = s.full_crc;
        r->head_crc = s.head_crc;
        r->flags = s.flags;
        vm_mark_changed(g_file_store, address);
    }
}

struct ListState {
    std::vector<std::string> entries; // names, "" for a separator
    uint32_t files;
    uint64_t bytes;
    bool operator==(const ListState&) const = default;
};

void PrintTo(const ListState& s, std::ostream* os) {
    *os << s.files << " files, " << s.bytes << " bytes:";
    for (const std::string& e : s.entries)
        *os << " " << (e.empty() ? "|" : e);
}

ListState list_state() {
    ListState s{{}, g_dup_file_count, g_dup_bytes};
    for (uint32_t k = 0; k < g_dup_entry_count; ++k) {
        const uint32_t address = entry_at(g_dup_store, k);
        s.entries.push_back(address == 0 ? "" : map_file(address)->name);
    }
    return s;
}

std::string bytes(std::mt19937& rng, size_t n) {
    std::string s(n, 0);
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

} // namespace

TEST_F(AnalysisTest, LinearPassListsWhatTheBaseAndCandidatesWalkLists) {
    for (unsigned seed = 1; seed <= 16; ++seed) {
        for (int16_t mode : {MODE_FAST_ALIAS, MODE_FULL_ALIAS}) {
            reset_scan_data();
            root_c = 0;
            std::mt19937 rng(seed);
            const uint32_t root = drive_root('C');
            const uint32_t sub = subdir(root, "SUB");
            // Per size, three contents: a base, one with the same head and a
            // different last byte, one with a different first byte.
            const uint32_t sizes[] = {0, 600, 1024, 1025, 3000, 20000};
            std::map<uint32_t, std::vector<std::string>> variants;
            for (uint32_t size : sizes) {
                std::string base = bytes(rng, size);
                std::string tail = base, head = base;
                if (size > 0) {
                    tail[size - 1] ^= 1;
                    head[0] ^= 1;
                }
                variants[size] = {base, tail, head};
            }
            const int count = 30 + int(rng() % 20);
            for (int i = 0; i < count; ++i) {
                char name[16]; // room for any int the format may see
                std::snprintf(name, sizeof name, "F%03d.BIN", i);
                const uint32_t size = sizes[rng() % 6];
                const int v = int(rng() % 3);
                const std::string& data = variants[size][v];
                const uint32_t dir = rng() % 2 ? root : sub;
                const uint32_t roll = rng() % 100;
                uint32_t address = 0;
                if (roll < 8) {
                    address = add_record(dir, name, size); // nothing to read
                } else {
                    address = add_file(dir, dir == root ? "" : "sub", name, data);
                }
                FileRecord* r = map_file(address);
                const uint32_t full = crc32_of(data.data(), size);
                const uint32_t head = crc32_of(data.data(), std::min<uint32_t>(size, 1024));
                if (roll >= 8 && roll < 16) { // a full CRC from an earlier pass
                    r->full_crc = full;
                    r->set_full_crc_valid(true);
                } else if (roll < 22) { // both from an earlier pass
                    r->full_crc = full;
                    r->head_crc = head;
                    r->set_full_crc_valid(true);
                    r->set_head_crc_valid(true);
                } else if (roll < 27) { // only the head
                    r->head_crc = head;
                    r->set_head_crc_valid(true);
                } else if (roll < 35) { // a member known by its listing only
                    r->full_crc = full;
                    r->set_full_crc_valid(true);
                    r->set_archive_def(9);
                    r->listed_crc = uint32_t(v) + (rng() % 8 == 0 ? 100 : 0);
                    r->set_listed_crc_valid(true);
                } else if (roll < 38 && mode == MODE_FAST_ALIAS) {
                    // A CRC that agrees with another content's (in FullAlias
                    // the full CRCs only choose which files to compare, so a
                    // stale one is left to the FastAlias fixtures).
                    r->full_crc = crc32_of(variants[size][(v + 1) % 3].data(), size);
                    r->set_full_crc_valid(true);
                }
                if (roll >= 38 && roll < 41) r->set_consumed(true); // left by an Esc
                vm_mark_changed(g_file_store, address);
            }
            sort_for_contents();
            ASSERT_EQ(g_state.abort_requested, 0);
            const auto before = crc_state();
            clear_duplicate_list();
            reference_equal_contents(mode);
            const ListState expected = list_state();
            restore(before);
            clear_duplicate_list();
            find_equal_contents(mode);
            EXPECT_EQ(list_state(), expected) << "seed " << seed << " mode " << mode;
            EXPECT_FALSE(expected.entries.empty());
            for (uint32_t k = 0; k < g_file_count; ++k)
                EXPECT_FALSE(map_file(entry_at(g_index_store, k))->consumed());
        }
    }
}
