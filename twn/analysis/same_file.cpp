// One host file is never its own duplicate: records of the same device and
// inode (hard links, or one file reached twice) never share a group.
#include <unordered_set>
#include <vector>

#include "platform/dos/dos.h"
#include "twn/analysis/analysis.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

namespace {

struct IdHash {
    size_t operator()(const DosHostId& id) const {
        return std::hash<uint64_t>()(id.dev * 0x9E3779B97F4A7C15ull ^ id.ino);
    }
};

bool known(const DosHostId& id) {
    return id.dev != 0 || id.ino != 0;
}

} // namespace

void drop_same_host_files() {
    const uint32_t entries = g_dup_entry_count;
    if (entries == 0) return;
    std::unordered_set<DosHostId, IdHash> seen; // identities of the current group
    std::vector<uint32_t> kept;                 // its files, the first of each identity
    uint32_t written = 0;
    bool changed = false;
    uint32_t files = 0;
    uint64_t bytes = 0;
    uint64_t by_drive[26] = {};

    // Writes the group kept so far; a group left with one file is no group.
    auto close_group = [&](uint32_t group_size) {
        if (kept.size() != group_size) changed = true;
        if (kept.size() >= 2) {
            if (written != 0) {
                if (changed) set_entry_at(g_dup_store, written, 0);
                ++written;
            }
            for (uint32_t address : kept) {
                if (changed) set_entry_at(g_dup_store, written, address);
                ++written;
                if (const FileRecord* f = map_file(address)) {
                    ++files;
                    bytes += f->size;
                    by_drive[f->drive() % 26] += f->size;
                }
            }
        }
        kept.clear();
        seen.clear();
    };

    uint32_t group_size = 0;
    for (uint32_t k = 0; k <= entries; ++k) {
        const uint32_t address = k < entries ? entry_at(g_dup_store, k) : 0;
        if (address == 0) {
            if (group_size != 0) close_group(group_size);
            group_size = 0;
            continue;
        }
        ++group_size;
        const DosHostId id = host_id_of(address);
        if (!known(id) || seen.insert(id).second) kept.push_back(address);
    }
    if (!changed) return;
    g_dup_entry_count = written;
    g_dup_file_count = files;
    g_dup_bytes = bytes;
    for (int d = 0; d < 26; ++d)
        g_dup_bytes_by_drive[d] = by_drive[d];
}
