// The content pass as a base-and-candidates walk: every base visits every
// later file of its size class. It is slow (quadratic in the size of a
// class) but plainly what the modes mean, so the tests hold the linear pass
// of the program against it on tricky fixtures.
#include "reference_pass.h"

#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

#include <cstring>

namespace {

// One side of the pair being compared: its record copy and its contents.
struct Side {
    uint32_t address = 0;
    FileRecord copy{};
    bool located = false;
    bool extracted = false;
    bool unreadable = false; // its contents could not be opened
    char path[DOS_PATH_FIELD] = "";
    const char* temp_dir = "";
};

const char* contents_path(Side& side) {
    if (!side.located) {
        locate_contents(side.copy, side.temp_dir, side.path, &side.extracted);
        side.located = true;
    }
    return side.path;
}

void release_contents(Side& side) {
    if (side.extracted) remove_file(side.path);
    side.extracted = false;
    side.located = false;
}

// Writes the CRC fields of the copy back to the stored record.
void store_crcs(const Side& side) {
    FileRecord* record = map_file(side.address);
    if (record == nullptr) return;
    record->full_crc = side.copy.full_crc;
    record->head_crc = side.copy.head_crc;
    const uint16_t crc_bits = FR_FULL_CRC_VALID | FR_HEAD_CRC_VALID;
    record->flags = uint16_t((record->flags & ~crc_bits) | (side.copy.flags & crc_bits));
    vm_mark_changed(g_file_store, side.address);
}

// A file whose contents cannot be opened gets no CRC: its CRC would be 0
// like that of every other unreadable file of its size, and two files never
// read must not be reported as equal. It is tried again by the next pass.
void compute_head(Side& side) {
    if (side.unreadable) return;
    uint32_t crc = 0;
    if (!read_crc(contents_path(side), true, &crc)) {
        side.unreadable = true;
        return;
    }
    side.copy.head_crc = crc;
    side.copy.set_head_crc_valid(true);
    // A file that fits in the head is read whole: its head CRC is its CRC.
    if (side.copy.size <= HEAD_CRC_BYTES) {
        side.copy.full_crc = side.copy.head_crc;
        side.copy.set_full_crc_valid(true);
    }
    store_crcs(side);
}

void compute_full(Side& side) {
    if (side.unreadable) return;
    uint32_t crc = 0;
    if (!read_crc(contents_path(side), false, &crc)) {
        side.unreadable = true;
        return;
    }
    side.copy.full_crc = crc;
    side.copy.set_full_crc_valid(true);
    store_crcs(side);
}

void fill_crcs(Side& base, Side& candidate) {
    switch (CRC_FILL_TABLE[known_crc_set(base.copy, candidate.copy)]) {
    case CrcWork::NONE:
        break;
    case CrcWork::BOTH_HEAD:
        compute_head(candidate);
        compute_head(base);
        break;
    case CrcWork::BASE_HEAD:
        compute_head(base);
        break;
    case CrcWork::BASE_FULL:
        compute_full(base);
        break;
    case CrcWork::CAND_HEAD:
        compute_head(candidate);
        break;
    case CrcWork::CAND_FULL:
        compute_full(candidate);
        break;
    case CrcWork::BASE_FULL_OR_CAND_HEAD:
        if (!base.copy.is_member())
            compute_full(base);
        else
            compute_head(candidate);
        break;
    case CrcWork::BASE_HEAD_OR_CAND_FULL:
        if (!base.copy.is_member())
            compute_head(base);
        else
            compute_full(candidate);
        break;
    }
}

bool pair_equal(int16_t mode, Side& base, Side& candidate) {
    if (base.copy.size == 0) return true; // empty files are equal unread
    if (crcs_reject(base.copy, candidate.copy)) return false;
    if (base.unreadable) return false;
    fill_crcs(base, candidate);
    if (base.unreadable || candidate.unreadable) return false;
    if (crcs_reject(base.copy, candidate.copy)) return false;
    if (mode == MODE_FULL_ALIAS) return files_equal(contents_path(base), contents_path(candidate));
    if (!base.copy.full_crc_valid()) compute_full(base);
    if (!candidate.copy.full_crc_valid()) compute_full(candidate);
    if (base.unreadable || candidate.unreadable) return false;
    return base.copy.full_crc == candidate.copy.full_crc;
}

void append_dup(uint32_t value) {
    append_entry(g_dup_store, value);
    ++g_dup_entry_count;
}

void count_group_file(const FileRecord& record) {
    g_dup_bytes += record.size;
    g_dup_bytes_by_drive[record.drive() % 26] += record.size;
    ++g_dup_file_count;
}

void set_consumed(uint32_t address, bool on) {
    FileRecord* record = map_file(address);
    if (record == nullptr) return;
    record->set_consumed(on);
    vm_mark_changed(g_file_store, address);
}

} // namespace

void reference_equal_contents(int16_t mode) {
    g_dup_entry_count = 0;
    vm_reset(g_dup_store);
    if (g_file_count < 2) return;

    g_state.abort_requested = 0;

    Side base;
    Side candidate;
    base.temp_dir = g_state.temp_dir_1;
    candidate.temp_dir = g_state.temp_dir_2;

    for (uint32_t i = 0; i < g_file_count; ++i) {
        if (g_state.abort_requested) {
            g_state.abort_requested = 0;
            break;
        }
        // Files already placed in a group are never bases; their mark is
        // cleared as the base search passes them.
        const FileRecord* record = nullptr;
        uint32_t address = 0;
        for (; i < g_file_count; ++i) {
            address = entry_at(g_index_store, i);
            if (address == 0) continue;
            record = map_file(address);
            if (record == nullptr) continue;
            if (!record->consumed()) break;
            set_consumed(address, false);
            record = nullptr;
        }
        if (record == nullptr) break;
        base.address = address;
        std::memcpy(&base.copy, record, sizeof base.copy);
        base.located = base.extracted = base.unreadable = false;
        bool group_open = false;

        for (uint32_t j = i + 1; j < g_file_count; ++j) {
            const uint32_t cand_address = entry_at(g_index_store, j);
            if (cand_address == 0) continue;
            const FileRecord* cand_record = map_file(cand_address);
            if (cand_record == nullptr) continue;
            if (cand_record->size != base.copy.size) break; // the index is in size order
            candidate.address = cand_address;
            std::memcpy(&candidate.copy, cand_record, sizeof candidate.copy);
            candidate.located = candidate.extracted = candidate.unreadable = false;

            const bool equal = pair_equal(mode, base, candidate);
            release_contents(candidate);

            if (equal) {
                {
                    if (!group_open) {
                        if (g_dup_entry_count != 0) append_dup(0);
                        append_dup(base.address);
                        count_group_file(base.copy);
                        group_open = true;
                    }
                    append_dup(candidate.address);
                    count_group_file(candidate.copy);
                }
                set_consumed(candidate.address, true);
            }
        }
        release_contents(base);
    }
}
