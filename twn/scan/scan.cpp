// The drive scan: every selected drive, directory by directory, into the
// records of the file store.
#include <cstring>
#include <string>
#include <unordered_set>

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

// One host object is scanned once. The host identities (device and
// inode) of every directory entered in this scan, so that a directory
// reached a second time (two drives on one directory, a drive inside
// another drive's tree, a bind mount) is passed over: the first drive that
// reaches it keeps it. Sixteen bytes and a hash node per directory, freed
// when the scan ends.
struct IdHash {
    size_t operator()(const DosHostId& id) const {
        return std::hash<uint64_t>()(id.dev * 0x9E3779B97F4A7C15ull ^ id.ino);
    }
};
using IdSet = std::unordered_set<DosHostId, IdHash>;
IdSet g_visited_dirs;

// The program's own objects: the capture file, the swap files and the two
// temporary directories, by identity (however they are reached), and the
// directory they lie in, where another TWN working on the same disk keeps
// its own too.
IdSet g_own_objects;
DosHostId g_own_dir{};

bool known(const DosHostId& id) {
    return id.dev != 0 || id.ino != 0;
}

// True the first time a directory is met in this scan.
bool first_visit(const DosHostId& id) {
    return !known(id) || g_visited_dirs.insert(id).second;
}

void note_own(const char* dos_path, DosHostId* dir_id = nullptr) {
    if (dos_path == nullptr || dos_path[0] == 0) return;
    std::string host;
    DosHostStat st{};
    if (dos_to_host(dos_path, &host) != 0 || dos_host_stat(host.c_str(), &st) != 0) return;
    g_own_objects.insert(st.id);
    if (dir_id == nullptr) return;
    const size_t slash = host.find_last_of('/');
    const std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    DosHostStat dst{};
    if (slash != std::string::npos && dos_host_stat(dir.c_str(), &dst) == 0) *dir_id = dst.id;
}

void note_own_objects() {
    g_own_objects.clear();
    g_own_dir = DosHostId{};
    note_own(g_state.capture_path, &g_own_dir);
    note_own(g_state.temp_dir_1);
    note_own(g_state.temp_dir_2);
    for (int store : {g_file_store, g_dir_store, g_dup_store, g_index_store, g_name_store})
        if (vm_exists(store)) note_own(vm_swap_path(store));
}

// A name TWN gives its own files ("VIRT3.TWN", "REDIR0.TWN") or temporary
// directories ("1TMP0.TWN", "2TMP12.TWN").
bool twn_pattern(std::string_view name, bool directory) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || !same_name(name.substr(dot), ".TWN")) return false;
    std::string_view base = name.substr(0, dot);
    size_t digits = base.size();
    while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9')
        --digits;
    if (digits == base.size()) return false;
    base = base.substr(0, digits);
    if (directory) return same_name(base, "1TMP") || same_name(base, "2TMP");
    return same_name(base, "VIRT") || same_name(base, "REDIR") || same_name(base, "KEEP");
}

// Whether an entry of a directory is TWN's own and never listed: this
// program's own objects wherever they are met, and objects named as TWN
// names its own in the directory where this program keeps them (the
// current directory of the working disk at start) and at the root of a
// drive, where another TWN keeps them when that drive is its working disk.
bool own_entry(const DosFind& dta, std::string_view name, bool directory, bool at_root,
               const DosHostId& dir_id) {
    if (is_own_object(dta)) return true;
    if (!twn_pattern(name, directory)) return false;
    return at_root || (known(dir_id) && dir_id == g_own_dir);
}

// Directories the scan met but could not enter or list (no read or search
// right for this user): nothing below them is seen.
uint32_t g_unreadable_dirs = 0;

uint32_t clusters_of(uint64_t size) {
    const uint64_t n = (size + bytes_per_cluster - 1) / bytes_per_cluster;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

} // namespace

bool is_own_object(const DosFind& found) {
    return known(found.id) && g_own_objects.count(found.id) != 0;
}

namespace {

void walk_drives() {
    reset_drive_iterator();
    g_visited_dirs.clear();
    for (int drive = next_selected_drive(); drive != 0; drive = next_selected_drive()) {
        const uint8_t previous = g_drives.log_target;
        g_drives.log_target = uint8_t(drive);
        if (!log_disk()) {
            g_drives.log_target = previous;
            continue;
        }
        g_scan_drive = drive;
        // The measure is the drive's used space in its file system's blocks
        // (whole multiples of them, so that it fits 32 bits however large
        // the disk is).
        DosDiskSpace space{};
        uint32_t used_clusters = 0;
        bytes_per_cluster = 512;
        if (dos_disk_space(drive, &space) == 0) {
            uint64_t unit = space.block_bytes != 0 ? space.block_bytes : 512;
            const uint64_t used = space.total_bytes - space.free_bytes;
            while (used / unit > 0xFFFFFFFEu)
                unit *= 2;
            bytes_per_cluster = uint32_t(unit);
            used_clusters = uint32_t(used / unit);
        }

        start_progress();
        // A drive whose figures show no used clusters (an empty drive, or a
        // large one whose counts are both held at their 16-bit ceiling) still
        // gets a measure: the progress window polls Esc only while there is
        // work to measure, and a scan must always be stoppable.
        g_progress_total = used_clusters != 0 ? used_clusters : 0xFFFFFFFFu;
        g_progress_done = 0;
        char root_name[3] = {char('A' + drive), ':', '\0'};
        const std::string host_root = dos_drive_host_root(drive);
        DosHostStat root_stat{};
        dos_host_stat(host_root.c_str(), &root_stat);
        // A drive whose root an earlier drive has already scanned (two
        // letters on one directory, a drive inside another's tree) adds
        // nothing: each file is recorded and counted once.
        if (first_visit(root_stat.id)) {
            uint32_t root = new_dir_record(0, root_name, host_root.c_str(), root_stat.id);
            if (!g_state.abort_requested) scan_directory(root, "", root_stat.id);
        }
        end_progress();
        if (g_state.abort_requested) {
            g_state.abort_requested = 0;
            break;
        }
    }
}

} // namespace

void scan_drives() {
    // Directories that cannot be read are told once, at the scan's end,
    // since every file below them is missing from the list.
    g_unreadable_dirs = 0;
    g_passed_over = PassedOver{};
    batch_status_phase("Scanning");
    note_own_objects();
    if (g_state.scan_mode == 4)
        scan_path();
    else
        walk_drives();
    g_passed_over.unreadable_directories = g_unreadable_dirs;
    if (g_unreadable_dirs != 0)
        alert_f("%s director%s that could not be read passed over",
                format_count(g_unreadable_dirs).c_str(), g_unreadable_dirs == 1 ? "y" : "ies");
}

void scan_directory(uint32_t dir_record, const char* parent_path, DosHostId dir_id) {
    const std::string parent(parent_path != nullptr ? parent_path : "");
    // Every directory is entered, however long its DOS path: the records
    // keep one name a level, and the DOS view takes paths of any length.
    std::string path = parent + dir_name(dir_record);
    // A directory that cannot be made current is skipped: listing after a
    // failed change would list the parent a second time.
    if (!change_to(path)) {
        if (!g_state.abort_requested) ++g_unreadable_dirs;
        return;
    }
    if (dir_record != 0) path += '\\';
    const bool at_root = parent.empty();

    DosSearch search;
    DosFind& dta = search.find;
    CriticalErrorWatch watch;
    int rc = dos_find_first("*.*", LIST_ATTRIBUTES, &dta);
    if (rc != 0 && rc != DOS_E_NO_MORE_FILES && rc != DOS_E_FILE_NOT_FOUND && !watch.hit())
        ++g_unreadable_dirs;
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
            if (name[0] != '.' && !own_entry(dta, name, true, at_root, dir_id) &&
                first_visit(dta.id)) {
                uint32_t sub =
                    new_dir_record(dir_record, found.name, dta.host_name.c_str(), dta.id);
                if (g_state.abort_requested) return;
                scan_directory(sub, path.c_str(), dta.id);
            }
        } else if (!own_entry(dta, name, false, at_root, dir_id)) {
            bool members = false;
            if (g_any_archive_enabled) {
                int def = find_archive_definition(found.name, dta.host_name);
                if (def >= 0)
                    members = scan_archive(dir_record, found.name, def, dta.host_name.c_str(),
                                           dta.id, dta.stamp);
            }
            if (!members && (g_state.mask_matches_all ||
                             name_matches(name, g_state.mask_name, g_state.mask_ext)))
                new_file_record(dir_record, dta);
            g_progress_done += clusters_of(dos_found_size(dta));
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
