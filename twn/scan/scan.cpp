// The drive scan: every selected drive, directory by directory, into the
// records of the file store.
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "twn/scan/scan.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"

namespace {

// Bytes per cluster of the drive being scanned, for the progress measure.
uint32_t bytes_per_cluster = 512;

constexpr uint8_t LIST_ATTRIBUTES = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The last component of a DOS path ("C:\WORK\1TMP0.TWN" -> "1TMP0.TWN").
std::string_view last_component(const char* path) {
    std::string_view p(path != nullptr ? path : "");
    size_t cut = p.find_last_of("\\/:");
    return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

// Makes a directory current. "C:" alone names the drive's root here: the
// walk always starts a drive at its root.
bool change_to(const std::string& path) {
    std::string target = path;
    if (target.size() == 2 && target[1] == ':') target += '\\';
    const CriticalErrorWatch watch;
    int rc = dos_chdir(target.c_str());
    if (watch.hit()) {
        g_state.abort_requested = 1;
        return false;
    }
    return rc == 0;
}

uint32_t clusters_of(uint32_t size) {
    return uint32_t((uint64_t(size) + bytes_per_cluster - 1) / bytes_per_cluster);
}

} // namespace

bool is_own_root_file(std::string_view name) {
    if (same_name(name, last_component(g_state.capture_path))) return true;
    for (int store : {file_store, dir_store, dup_store, index_store, name_store}) {
        if (vm_exists(store) && same_name(name, last_component(vm_swap_path(store)))) return true;
    }
    return false;
}

bool is_own_root_dir(std::string_view name) {
    return same_name(name, last_component(g_state.temp_dir_1)) ||
           same_name(name, last_component(g_state.temp_dir_2));
}

void scan_drives() {
    if (g_state.scan_mode == 4) {
        scan_path();
        return;
    }
    reset_drive_iterator();
    for (int drive = next_selected_drive(); drive != 0; drive = next_selected_drive()) {
        const uint8_t previous = g_drives.log_target;
        g_drives.log_target = uint8_t(drive);
        if (!log_disk()) {
            g_drives.log_target = previous;
            continue;
        }
        scan_drive = drive;
        DosFreeSpace space{};
        uint32_t used_clusters = 0;
        bytes_per_cluster = 512;
        if (dos_free_space(drive, &space) == 0) {
            bytes_per_cluster = uint32_t(space.sectors_per_cluster) * space.bytes_per_sector;
            if (bytes_per_cluster == 0) bytes_per_cluster = 512;
            if (space.total_clusters > space.free_clusters)
                used_clusters = uint32_t(space.total_clusters - space.free_clusters);
        }

        start_progress();
        // A drive whose figures show no used clusters (an empty drive, or a
        // large one whose counts are both held at their 16-bit ceiling) still
        // gets a measure: the progress window polls Esc only while there is
        // work to measure, and a scan must always be stoppable.
        progress_total = used_clusters != 0 ? used_clusters : 0xFFFFFFFFu;
        progress_done = 0;
        char root_name[3] = {char('A' + drive), ':', '\0'};
        const std::string host_root = dos_drive_host_root(drive);
        DosHostStat root_stat{};
        dos_host_stat(host_root.c_str(), &root_stat);
        uint32_t root = new_dir_record(0, root_name, host_root.c_str(), root_stat.id);
        if (!g_state.abort_requested) scan_directory(root, "");
        end_progress();
        if (g_state.abort_requested) {
            g_state.abort_requested = 0;
            break;
        }
    }
}

void scan_directory(uint32_t dir_record, const char* parent_path) {
    const std::string parent(parent_path != nullptr ? parent_path : "");
    std::string path = parent + dir_name(dir_record);
    if (path.size() > size_t(SCAN_MAX_DIR_PATH)) return;
    // A directory that cannot be made current is skipped: listing after a
    // failed change would list the parent a second time.
    if (!change_to(path)) return;
    if (dir_record != 0) path += '\\';
    const bool at_root = parent.empty();

    DosSearch search;
    DosFind& dta = search.find;
    CriticalErrorWatch watch;
    int rc = dos_find_first("*.*", LIST_ATTRIBUTES, &dta);
    while (rc == 0) {
        dos_check_signal();
        if (watch.hit()) {
            g_state.abort_requested = 1;
            return;
        }
        const DosFindBlock found = dta.found;
        const size_t name_length = strnlen(found.name, sizeof found.name);
        const std::string_view name(found.name, name_length);
        if (name_length == 0 || name_length > size_t(DOS_NAME_LEN)) {
            // A name that does not fit its field is never stored.
        } else if (found.attrib & DOS_ATTR_DIRECTORY) {
            if (name[0] != '.' && !(at_root && is_own_root_dir(name))) {
                uint32_t sub =
                    new_dir_record(dir_record, found.name, dta.host_name.c_str(), dta.id);
                if (g_state.abort_requested) return;
                scan_directory(sub, path.c_str());
            }
        } else if (!(at_root && is_own_root_file(name))) {
            bool members = false;
            if (any_archive_enabled) {
                int def = find_archive_definition(found.name);
                if (def >= 0)
                    members =
                        scan_archive(dir_record, found.name, def, dta.host_name.c_str(), dta.id);
            }
            if (!members && (g_state.mask_matches_all ||
                             name_matches(name, g_state.mask_name, g_state.mask_ext)))
                new_file_record(dir_record, dta);
            progress_done += clusters_of(found.size);
            update_progress();
        }
        if (g_state.abort_requested) return;
        watch.restart();
        rc = dos_find_next(&dta);
    }
    if (watch.hit()) {
        g_state.abort_requested = 1;
        return;
    }

    // Back to the parent: its path without the trailing backslash, unless
    // it is a drive root ("C:\").
    if (!parent.empty()) {
        std::string up = parent;
        if (up.size() >= 2 && up.back() == '\\' && up[up.size() - 2] != ':') up.pop_back();
        watch.restart();
        dos_chdir(up.c_str());
        if (watch.hit()) g_state.abort_requested = 1;
    }
}
