// FastAlias and FullAlias: grouping files of equal length by their
// contents, on the size-ordered index. Cheap evidence comes first: CRCs
// already known reject unequal pairs at once, and a CRC of the first 1024
// bytes is computed before anything more expensive. Every CRC computed is
// kept in the file record, so a file is read at most once per kind of CRC
// for the rest of the scan's life.
#include "twn/analysis/analysis.h"

#include "platform/dos/dos.h"
#include "twn/archive/archive.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

uint8_t known_crc_set(const FileRecord& base, const FileRecord& candidate) {
    uint8_t set = 0;
    if (candidate.head_crc_valid()) set |= KNOWN_CAND_HEAD;
    if (candidate.full_crc_valid()) set |= KNOWN_CAND_FULL;
    if (base.head_crc_valid()) set |= KNOWN_BASE_HEAD;
    if (base.full_crc_valid()) set |= KNOWN_BASE_FULL;
    return set;
}

bool crcs_reject(const FileRecord& base, const FileRecord& candidate) {
    if (base.full_crc_valid() && candidate.full_crc_valid() && base.full_crc != candidate.full_crc)
        return true;
    if (base.head_crc_valid() && candidate.head_crc_valid() && base.head_crc != candidate.head_crc)
        return true;
    return base.listed_crc_valid() && candidate.listed_crc_valid() &&
           base.archive_def() == candidate.archive_def() && base.listed_crc != candidate.listed_crc;
}

namespace {

// A path longer than a DOS path cannot be opened; cut short it could name
// another file, so it is given as no path at all (which opens nothing).
void copy_path(char out[DOS_PATH_FIELD], const std::string& path) {
    if (path.size() > 67) {
        out[0] = 0;
        return;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
}

} // namespace

int locate_contents(const FileRecord& record, const char* temp_dir, char path[DOS_PATH_FIELD],
                    bool* extracted) {
    *extracted = false;
    if (!record.is_member()) {
        copy_path(path, dir_path(record.parent) + record.name);
        return 0;
    }
    // The member's name inside its archive, and the archive's own path (a
    // directory path with its closing backslash, which the extractor drops).
    std::string member = record.name;
    uint32_t archive_record = record.parent;
    if (record.has_arc_path()) {
        member = join_path(dir_name(record.parent), record.name);
        const LongDirRecord* arc_path = map_long_dir(record.parent);
        archive_record = arc_path != nullptr ? arc_path->parent : 0;
    }
    const std::string archive = dir_path(archive_record);
    path[0] = 0;
    run_extractor(RunMode::CAPTURE, record.archive_def(), archive.c_str(), member.c_str(), temp_dir,
                  path);
    *extracted = true;
    return 0;
}

bool files_equal(const char* path_a, const char* path_b) {
    constexpr uint32_t FIRST_BLOCK = 512;
    constexpr uint32_t BLOCK = 16384;
    int a = -1;
    int b = -1;
    if (dos_open(path_a, DOS_OPEN_READ, &a) != 0) return false;
    if (dos_open(path_b, DOS_OPEN_READ, &b) != 0) {
        dos_close(a);
        return false;
    }
    bool equal = false;
    std::unique_ptr<unsigned char[]> buf_a(new (std::nothrow) unsigned char[BLOCK]);
    std::unique_ptr<unsigned char[]> buf_b(new (std::nothrow) unsigned char[BLOCK]);
    if (buf_a && buf_b) {
        uint32_t na = 0;
        uint32_t nb = 0;
        dos_read(a, buf_a.get(), FIRST_BLOCK, &na);
        dos_read(b, buf_b.get(), FIRST_BLOCK, &nb);
        if (na == nb && std::memcmp(buf_a.get(), buf_b.get(), na) == 0) {
            if (na < FIRST_BLOCK) {
                equal = true;
            } else {
                for (;;) {
                    dos_check_signal();
                    na = nb = 0;
                    if (dos_read(a, buf_a.get(), BLOCK, &na) != 0) na = 0;
                    if (dos_read(b, buf_b.get(), BLOCK, &nb) != 0) nb = 0;
                    if (na != nb) break;
                    if (na == 0) {
                        equal = true;
                        break;
                    }
                    if (std::memcmp(buf_a.get(), buf_b.get(), na) != 0) break;
                }
            }
        }
    }
    dos_close(a);
    dos_close(b);
    return equal;
}

namespace {

// What the pass knows of one file of a size class. The record itself stays
// in the file store; CRCs computed here are written back to it at once.
struct Item {
    uint32_t address = 0;
    uint32_t head = 0;
    uint32_t full = 0;
    bool head_valid = false;
    bool full_valid = false;
    bool unreadable = false; // its contents could not be opened
    bool member = false;
    bool consumed = false; // marked by a pass cut short: never a base
};

void load_item(Item& item, const FileRecord& record) {
    item.head = record.head_crc;
    item.full = record.full_crc;
    item.head_valid = record.head_crc_valid();
    item.full_valid = record.full_crc_valid();
    item.member = record.is_member();
}

// The contents of one file, located (or extracted) for as long as the
// caller needs them, and removed again when an extracted copy.
struct Contents {
    char path[DOS_PATH_FIELD] = "";
    bool extracted = false;
    bool located = false;
    const char* temp_dir = "";

    const char* locate(uint32_t address) {
        if (!located) {
            const FileRecord* record = map_file(address);
            if (record == nullptr) {
                path[0] = 0;
            } else {
                FileRecord copy;
                std::memcpy(&copy, record, sizeof copy);
                locate_contents(copy, temp_dir, path, &extracted);
            }
            located = true;
        }
        return path;
    }
    void release() {
        if (extracted) remove_extracted(path);
        extracted = located = false;
    }
    ~Contents() { release(); }
};

// Writes the CRC fields of an item back to its record.
void store_crcs(const Item& item) {
    FileRecord* record = map_file(item.address);
    if (record == nullptr) return;
    record->full_crc = item.full;
    record->head_crc = item.head;
    record->set_full_crc_valid(item.full_valid);
    record->set_head_crc_valid(item.head_valid);
    vm_mark_changed(file_store, item.address);
}

// A file whose contents cannot be opened gets no CRC: its CRC would be 0
// like that of every other unreadable file of its size, and two files never
// read must not be reported as equal. It is tried again by the next pass.
void compute_crc(Item& item, bool head_only, uint32_t size, const char* temp_dir) {
    if (item.unreadable) return;
    Contents contents;
    contents.temp_dir = temp_dir;
    uint32_t crc = 0;
    if (!read_crc(contents.locate(item.address), head_only, &crc)) {
        item.unreadable = true;
        return;
    }
    if (head_only) {
        item.head = crc;
        item.head_valid = true;
        // A file that fits in the head is read whole: its head CRC is its CRC.
        if (size <= HEAD_CRC_BYTES) {
            item.full = crc;
            item.full_valid = true;
        }
    } else {
        item.full = crc;
        item.full_valid = true;
    }
    store_crcs(item);
}

// The records of two items, as crcs_reject needs them (listed CRCs and
// archive definitions are read from the store, as they are rarely used).
bool items_reject(const Item& a, const Item& b) {
    if (a.full_valid && b.full_valid && a.full != b.full) return true;
    if (a.head_valid && b.head_valid && a.head != b.head) return true;
    if (!a.member || !b.member) return false;
    const FileRecord* ra = map_file(a.address);
    if (ra == nullptr || !ra->listed_crc_valid()) return false;
    const int def = ra->archive_def();
    const uint32_t listed = ra->listed_crc;
    const FileRecord* rb = map_file(b.address);
    return rb != nullptr && rb->listed_crc_valid() && rb->archive_def() == def &&
           rb->listed_crc != listed;
}

bool items_equal(int16_t mode, const Item& a, const Item& b, const char* temp_a,
                 const char* temp_b) {
    if (items_reject(a, b)) return false;
    if (mode == MODE_FULL_ALIAS) {
        Contents ca;
        Contents cb;
        ca.temp_dir = temp_a;
        cb.temp_dir = temp_b;
        return files_equal(ca.locate(a.address), cb.locate(b.address));
    }
    return a.full_valid && b.full_valid && a.full == b.full;
}

void append_dup(uint32_t value) {
    append_entry(dup_store, value);
    ++dup_entry_count;
}

void count_group_file(uint32_t address) {
    const FileRecord* record = map_file(address);
    if (record == nullptr) return;
    dup_bytes += record->size;
    dup_bytes_by_drive[record->drive() % 26] += record->size;
    ++dup_file_count;
}

// One group, as positions in the class (base first, then in index order).
using Group = std::vector<uint32_t>;

// The groups of one block: files of the class that nothing known tells
// apart, in index order. Each base not yet placed takes every later file
// of the block equal to it (also one placed already, which only happens
// when equality is not transitive), as the base-and-candidates walk does.
// A file marked by a pass cut short is no base but can still be taken.
void group_block(int16_t mode, const std::vector<Item>& items, const std::vector<uint32_t>& block,
                 std::vector<Group>* groups, const char* temp_a, const char* temp_b) {
    std::vector<bool> placed(block.size(), false);
    for (size_t b = 0; b < block.size(); ++b)
        placed[b] = items[block[b]].consumed;
    for (size_t b = 0; b < block.size(); ++b) {
        if (placed[b]) continue;
        Group group;
        for (size_t c = b + 1; c < block.size(); ++c) {
            if (!items_equal(mode, items[block[b]], items[block[c]], temp_a, temp_b)) continue;
            if (group.empty()) group.push_back(block[b]);
            group.push_back(block[c]);
            placed[c] = true;
        }
        if (!group.empty()) groups->push_back(std::move(group));
        update_progress();
        if (g_state.abort_requested) return;
    }
}

// The groups of one size class of n >= 2 files of equal, non-zero size.
// Every file is read at most once per kind of CRC: head CRCs where another
// file could share the head, full CRCs only where a head (or a full CRC
// known without a head) is shared, and in FullAlias the bytes only of files
// that nothing known tells apart.
std::vector<Group> group_class(int16_t mode, std::vector<Item>& items, uint32_t size) {
    const char* temp_a = g_state.temp_dir_1;
    const char* temp_b = g_state.temp_dir_2;
    const size_t n = items.size();
    std::vector<Group> groups;

    // A file with no CRC yet gets its head CRC, unless every other file of
    // the class knows only its full CRC: then its full CRC is what makes
    // them comparable.
    size_t full_only = 0;
    for (const Item& item : items)
        if (item.full_valid && !item.head_valid) ++full_only;
    for (Item& item : items) {
        if (item.head_valid || item.full_valid) continue;
        compute_crc(item, full_only < n - 1, size, temp_a);
        update_progress();
        if (g_state.abort_requested) return groups;
    }

    // Files by head CRC, to find the heads that are shared.
    std::vector<uint32_t> order;
    order.reserve(n);
    for (uint32_t k = 0; k < n; ++k)
        if (!items[k].unreadable && items[k].head_valid) order.push_back(k);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return items[a].head != items[b].head ? items[a].head < items[b].head : a < b;
    });
    // Full CRCs where a head is shared; in FullAlias two files alone with a
    // head and no full CRC are compared byte by byte at once (one reading
    // of each instead of two).
    for (size_t s = 0; s < order.size();) {
        size_t e = s + 1;
        while (e < order.size() && items[order[e]].head == items[order[s]].head)
            ++e;
        const bool shared = e - s >= 2;
        const bool pair_unread = mode == MODE_FULL_ALIAS && e - s == 2 &&
                                 !items[order[s]].full_valid && !items[order[s + 1]].full_valid;
        if (shared && !pair_unread) {
            for (size_t k = s; k < e; ++k) {
                Item& item = items[order[k]];
                if (!item.full_valid) compute_crc(item, false, size, temp_a);
                update_progress();
                if (g_state.abort_requested) return groups;
            }
        }
        s = e;
    }
    // Files known only by their head meet the files known only by their
    // full CRC through their own full CRC.
    if (full_only > 0) {
        for (uint32_t k = 0; k < n; ++k) {
            Item& item = items[k];
            if (item.unreadable || item.full_valid) continue;
            compute_crc(item, false, size, temp_a);
            update_progress();
            if (g_state.abort_requested) return groups;
        }
    }

    // Blocks: files of one full CRC, and files of one head CRC that have
    // no full CRC; within a block, files are in index order.
    std::vector<uint32_t> keyed;
    keyed.reserve(n);
    for (uint32_t k = 0; k < n; ++k)
        if (!items[k].unreadable && (items[k].full_valid || items[k].head_valid))
            keyed.push_back(k);
    auto key = [&](uint32_t k) {
        return items[k].full_valid ? (uint64_t(1) << 32) | items[k].full : uint64_t(items[k].head);
    };
    std::sort(keyed.begin(), keyed.end(), [&](uint32_t a, uint32_t b) {
        const uint64_t ka = key(a);
        const uint64_t kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<uint32_t> block;
    for (size_t s = 0; s < keyed.size();) {
        size_t e = s + 1;
        while (e < keyed.size() && key(keyed[e]) == key(keyed[s]))
            ++e;
        if (e - s >= 2) {
            block.assign(keyed.begin() + long(s), keyed.begin() + long(e));
            group_block(mode, items, block, &groups, temp_a, temp_b);
            if (g_state.abort_requested) break;
        }
        s = e;
    }
    // Groups in the order of their bases.
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.front() < b.front(); });
    return groups;
}

void emit_group(const std::vector<Item>& items, const Group& group) {
    if (dup_entry_count != 0) append_dup(0);
    for (uint32_t k : group) {
        append_dup(items[k].address);
        count_group_file(items[k].address);
    }
    show_dup_files();
    refresh_dup_totals();
}

} // namespace

void find_equal_contents(int16_t mode) {
    dup_entry_count = 0;
    vm_reset(dup_store);
    if (file_count < 2) return;

    show_message("Identifying duplicates by file contents");
    start_progress();
    progress_total = file_count;
    progress_done = 0;
    g_state.abort_requested = 0;

    // The index is in size order: take it one size class at a time.
    std::vector<Item> items;
    uint32_t i = 0;
    while (i < file_count && !g_state.abort_requested) {
        items.clear();
        uint32_t size = 0;
        for (; i < file_count; ++i) {
            const uint32_t address = entry_at(index_store, i);
            if (address == 0) continue;
            FileRecord* record = map_file(address);
            if (record == nullptr) continue;
            if (!items.empty() && record->size != size) break;
            size = record->size;
            Item item;
            item.address = address;
            load_item(item, *record);
            // A file marked by a pass cut short is not taken as a base; the
            // mark is cleared as the pass meets it.
            if (record->consumed()) {
                item.consumed = true;
                record->set_consumed(false);
                vm_mark_changed(file_store, address);
            }
            items.push_back(item);
        }
        if (items.size() < 2) {
            progress_done += uint32_t(items.size());
            update_progress();
            continue;
        }
        progress_message("Comparing %s byte files...", format_count(size));
        if (size == 0) {
            // Empty files are equal unread: the first one that may be a base
            // takes all that follow it.
            uint32_t first = 0;
            while (first < items.size() && items[first].consumed)
                ++first;
            Group all;
            for (uint32_t k = first; k < items.size(); ++k)
                all.push_back(k);
            if (all.size() >= 2) emit_group(items, all);
            progress_done += uint32_t(items.size());
            update_progress();
            continue;
        }
        const std::vector<Group> groups = group_class(mode, items, size);
        for (const Group& group : groups)
            emit_group(items, group);
        progress_done += uint32_t(items.size());
        update_progress();
    }

    g_state.abort_requested = 0;
    end_progress();
    show_message();
}
