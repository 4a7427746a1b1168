// Removing deleted files from the duplicate list and compacting it: groups
// {a, b} and {c, d, e}, some entries removed, the list and its counters
// afterwards.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "twn/ui/commands.h"
#include "ui_fixture.h"
#include "tests/support/cases.h"

namespace {

class DupListTest : public UiTest {
  protected:
    // The list "a b | c d e", sizes 1, 2, 4, 8 and 16.
    void build() {
        const char* names[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
        uint32_t size = 1;
        for (int i = 0; i < 5; ++i) {
            if (i == 2) add_separator();
            const uint32_t address = add_dup(names[i], size, i < 2 ? "ONE" : "TWO");
            letters[address] = char('a' + i);
            sizes[char('a' + i)] = size;
            size *= 2;
        }
    }
    // The list as letters, "|" for a separator.
    std::string list() {
        std::string out;
        for (uint32_t i = 0; i < g_dup_entry_count; ++i) {
            const uint32_t e = entry_at(g_dup_store, i);
            out += e ? letters[e] : '|';
        }
        return out;
    }
    int index_of(char letter) {
        for (uint32_t i = 0; i < g_dup_entry_count; ++i)
            if (letters[entry_at(g_dup_store, i)] == letter) return int(i);
        return -1;
    }
    std::map<uint32_t, char> letters;
    std::map<char, uint32_t> sizes;
};

struct Case {
    std::string removed, after_remove, after_compact;
    uint16_t files;
};

class RemoveAndCompact : public DupListTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RemoveAndCompact, Case) {
    const Case& k = GetParam();
    build();
    // From the last entry to the first, as the tagged delete goes; the
    // deleted files' bytes leave the totals as the delete counts them.
    for (auto it = k.removed.rbegin(); it != k.removed.rend(); ++it) {
        const int i = index_of(*it);
        ASSERT_GE(i, 0);
        g_dup_bytes -= sizes[*it];
        g_dup_bytes_by_drive[2] -= sizes[*it];
        remove_dup_entry(uint16_t(i));
    }
    EXPECT_EQ(list(), k.after_remove);
    compact_dup_list();
    EXPECT_EQ(list(), k.after_compact);
    EXPECT_EQ(g_dup_entry_count, k.after_compact.size());
    EXPECT_EQ(g_dup_file_count, k.files);
    // A file left alone leaves the duplicate bytes with the list.
    uint32_t bytes = 0;
    for (char c : k.after_compact)
        if (c != '|') bytes += sizes[c];
    EXPECT_EQ(g_dup_bytes, bytes);
    EXPECT_EQ(g_dup_bytes_by_drive[2], bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RemoveAndCompact,
    ::testing::Values(Case{"", "ab|cde", "ab|cde", 5}, Case{"a", "b||cde", "cde", 3},
                      Case{"b", "a||cde", "cde", 3}, Case{"c", "ab|de|", "ab|de", 4},
                      Case{"d", "ab|ce|", "ab|ce", 4}, Case{"e", "ab|cd|", "ab|cd", 4},
                      Case{"ab", "|||cde", "cde", 3}, Case{"cd", "ab|e||", "ab", 2},
                      Case{"ac", "b||de|", "de", 2}, Case{"acd", "b||e||", "", 0},
                      Case{"cde", "ab||||", "ab", 2}, Case{"abcde", "||||||", "", 0}));

TEST_F(DupListTest, RemovingATaggedFileCountsItsTag) {
    build();
    FileRecord* c = map_file(entry_at(g_dup_store, 3));
    c->set_tagged(true);
    g_tagged_count = 1;
    remove_dup_entry(3);
    EXPECT_EQ(g_tagged_count, 0);
    EXPECT_EQ(list(), "ab|de|");
    remove_dup_entry(0); // untagged: the count stays
    EXPECT_EQ(g_tagged_count, 0);
}

// A tagged file whose partner was deleted leaves the list untagged, so the
// tag count still matches the tagged files in the list.
TEST_F(DupListTest, ATaggedFileLeftAloneLeavesWithItsTag) {
    build();
    const uint32_t a = entry_at(g_dup_store, 0);
    map_file(a)->set_tagged(true);
    vm_mark_changed(g_file_store, a);
    g_tagged_count = 1;
    remove_dup_entry(uint16_t(index_of('b')));
    compact_dup_list();
    EXPECT_EQ(list(), "cde");
    EXPECT_EQ(g_tagged_count, 0);
    EXPECT_FALSE(map_file(a)->tagged());
}

TEST_F(DupListTest, EmptyListForgetsTheView) {
    build();
    g_dup_view.marked_index = 4;
    g_dup_view.list_top = 2;
    for (char c : std::string("edcba"))
        remove_dup_entry(uint16_t(index_of(c)));
    compact_dup_list();
    EXPECT_EQ(g_dup_entry_count, 0);
    EXPECT_EQ(g_dup_view.marked_index, NO_MARK);
    EXPECT_EQ(g_dup_view.list_top, 0);
}

TEST_F(DupListTest, AListOfOneEntryIsEmptied) {
    add_dup("F.TXT", 7, "ONE");
    compact_dup_list();
    EXPECT_EQ(g_dup_entry_count, 0);
    EXPECT_EQ(g_dup_file_count, 0);
    EXPECT_EQ(g_dup_bytes, 0u);
}

} // namespace

namespace {

// The rows of Choose Disks (sizes in M) and of the statistics list (K
// below one million bytes): decimal units, G and T where the megabytes
// would not fit the field.
TEST(DiskRows, SizesInDecimalUnits) {
    struct Case {
        uint64_t bytes;
        const char* choose;
        const char* stats;
    } cases[] = {
        {700000, "  Yes       D:      0.7M   ", "       D:       700.0K  "},
        {999999, "  Yes       D:      1.0M   ", "       D:      1000.0K  "},
        {1000000, "  Yes       D:      1.0M   ", "       D:         1.0M  "},
        {4294967295u, "  Yes       D:   4295.0M   ", "       D:      4295.0M  "},
        {9999900000ull, "  Yes       D:   9999.9M   ", "       D:      9999.9M  "},
        {252400000000ull, "  Yes       D:    252.4G   ", "       D:       252.4G  "},
        {16000000000000ull, "  Yes       D:     16.0T   ", "       D:        16.0T  "},
    };
    for_each_case(
        cases, [](const auto& k) { return k.bytes; },
        [&](const auto& k) {
            char row[40];
            format_choose_row(row, true, 3, k.bytes);
            EXPECT_STREQ(row, k.choose) << k.bytes;
            format_stats_row(row, 3, k.bytes);
            EXPECT_STREQ(row, k.stats) << k.bytes;
        });
    char row[40];
    format_choose_row(row, false, 2, 0);
    EXPECT_STREQ(row, "  No        C:      0.0M   ");
}

} // namespace

namespace {

// The byte compare of two open files around its read sizes: a first read
// of 512 bytes, then blocks of 16384.
TEST(CompareHandles, ReadBoundaries) {
    struct Case {
        size_t size_a, size_b;
        long differ_at; // -1: equal contents as far as both go
        int result;
    } cases[] = {
        {0, 0, -1, CMP_SAME},
        {1, 1, -1, CMP_SAME},
        {511, 511, -1, CMP_SAME},
        {511, 511, 510, CMP_NOT_EQUAL},
        {512, 512, -1, CMP_SAME},
        {512, 512, 511, CMP_NOT_EQUAL},
        {512, 513, -1, CMP_NOT_EQUAL},
        {513, 513, 512, CMP_NOT_EQUAL},
        {16896, 16896, -1, CMP_SAME},
        {16896, 16896, 16895, CMP_NOT_EQUAL},
        {16897, 16897, 16896, CMP_NOT_EQUAL},
        {40000, 40000, -1, CMP_SAME},
        {40000, 39999, -1, CMP_NOT_EQUAL},
        {10, 11, -1, CMP_NOT_EQUAL},
    };
    const auto dir = UiWorld::root / "c";
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.size_a) + "/" + std::to_string(k.size_b) + " at " +
                     std::to_string(k.differ_at));
        std::string a(k.size_a, 'x'), b(k.size_b, 'x');
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = char('a' + i * 13 % 26);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = char('a' + i * 13 % 26);
        if (k.differ_at >= 0) b[size_t(k.differ_at)] = '!';
        std::ofstream(dir / "cmp_a.bin", std::ios::binary) << a;
        std::ofstream(dir / "cmp_b.bin", std::ios::binary) << b;
        int ha = -1, hb = -1;
        ASSERT_EQ(dos_open("C:\\CMP_A.BIN", DOS_OPEN_READ, &ha), 0);
        ASSERT_EQ(dos_open("C:\\CMP_B.BIN", DOS_OPEN_READ, &hb), 0);
        EXPECT_EQ(compare_handles(ha, hb), k.result);
        dos_close(ha);
        dos_close(hb);
    }
    std::filesystem::remove(dir / "cmp_a.bin");
    std::filesystem::remove(dir / "cmp_b.bin");
}

} // namespace

namespace {

// With progress, each block after the first 512 bytes counts one; Esc
// typed during the compare stops it, any other key only blips.
class CompareProgress : public UiTest {};

TEST_F(CompareProgress, CountsBlocksAndStopsAtEsc) {
    const auto dir = UiWorld::root / "c";
    const std::string data(1 << 20, 'z');
    std::ofstream(dir / "cmp_a.bin", std::ios::binary) << data;
    std::ofstream(dir / "cmp_b.bin", std::ios::binary) << data;
    struct Case {
        const char* typed;
        int result;
    } cases[] = {{"!x", CMP_SAME}, {"!Esc", CMP_ABORTED}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        int ha = -1, hb = -1;
        ASSERT_EQ(dos_open("C:\\CMP_A.BIN", DOS_OPEN_READ, &ha), 0);
        ASSERT_EQ(dos_open("C:\\CMP_B.BIN", DOS_OPEN_READ, &hb), 0);
        start_progress();
        g_progress_total = 65;
        keys(k.typed);
        EXPECT_EQ(compare_handles(ha, hb, true), k.result);
        // The whole file is 64 blocks; Esc is seen at the first look.
        EXPECT_EQ(g_progress_done, k.result == CMP_SAME ? 64u : 16u);
        end_progress();
        g_state.abort_requested = 0;
        dos_close(ha);
        dos_close(hb);
    }
    std::filesystem::remove(dir / "cmp_a.bin");
    std::filesystem::remove(dir / "cmp_b.bin");
}

} // namespace
