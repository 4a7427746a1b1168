// The drive table: which drives exist and which are chosen for scanning,
// each drive's directory at start-up, and log_disk, the one way the program
// makes a drive current.
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "twn/core/drives.h"
#include "twn/core/services.h"

// Probes the drives from C: on, then moves the process between them while keeping a way back.
// build_drive_table has to run first, as the selection walk, the available list and
// restore_drive_dirs work from the flags and directories it leaves in g_drives. Logging keeps its
// own directory record, so a logged drive sits at its root until the next log_disk call puts it
// back.
DriveTable g_drives;

namespace {

// "X:\" followed by the DOS-style current directory of the drive.
bool read_full_cwd(int drive, char out[DOS_PATH_FIELD]) {
    char dir[DOS_PATH_FIELD];
    if (dos_getcwd(drive, dir) != 0) return false;
    char full[DOS_PATH_FIELD + 8];
    std::snprintf(full, sizeof full, "%c:\\%s", 'A' + drive, dir);
    // A path that is too long is refused, not cut, and out stays untouched.
    if (std::strlen(full) > DOS_MAX_PATH) return false;
    std::strcpy(out, full);
    return true;
}

} // namespace

void build_drive_table() {
    const int remembered = dos_get_drive();
    // The host has no diskette drives: A: and B: are never probed. Any other
    // drive is probed as DOS would be: made current, asked for its free
    // space and its current directory.
    CriticalErrorWatch watch;
    for (int d = 2; d < 26; ++d) {
        watch.restart();
        if (!dos_drive_mapped(d)) continue;
        if (dos_set_drive(d) != 0 || dos_get_drive() != d) continue;
        DosFreeSpace fs{};
        if (dos_free_space(d, &fs) != 0 || fs.sectors_per_cluster == 0xFFFF) continue;
        // DRIVE_AVAILABLE is set only after this test, so a directory stored before a critical
        // error showed up is ignored by restore_drive_dirs.
        if (!read_full_cwd(d, g_drives.saved_dir[d]) || watch.hit()) continue;
        g_drives.flags[d] |= DRIVE_AVAILABLE;
        DosDiskSpace space{};
        g_drives.total_bytes[d] = dos_disk_space(d, &space) == 0 ? space.total_bytes : 0;
    }
    // The start drive is selected even when its probe failed; without DRIVE_AVAILABLE its flags
    // differ from DRIVE_SCANNABLE and the walk passes it over.
    if (remembered >= 2 && remembered < 26) g_drives.flags[remembered] |= DRIVE_SELECTED;
    if (remembered >= 0) dos_set_drive(remembered);
    watch.restart();
}

void select_drives(const char* value) {
    bool cleared = false;
    for (const char* p = value; *p; ++p) {
        if (*p < 'A' || *p > 'Z') continue;
        // The first letter drops the earlier selection, so "DE" leaves just D: and E: selected,
        // while a value without letters keeps the selection as it was.
        if (!cleared) {
            for (auto& f : g_drives.flags)
                f &= uint16_t(~DRIVE_SELECTED);
            cleared = true;
        }
        g_drives.flags[*p - 'A'] |= DRIVE_SELECTED;
    }
}

int build_available_list() {
    int n = 0;
    for (int d = 0; d < 26; ++d)
        if (g_drives.flags[d] & DRIVE_AVAILABLE) g_drives.available_list[n++] = int16_t(d);
    // The list has one entry more than there are letters, so a -1 ends it even with 26 drives.
    for (int i = n; i < 27; ++i)
        g_drives.available_list[i] = -1;
    return n;
}

void reset_drive_iterator() {
    g_drives.iterator = -1;
}

int next_selected_drive() {
    ++g_drives.iterator;
    if (g_drives.iterator >= 26) {
        // Parked here, the walk keeps answering 0 until it is reset. 0 is also the index of A:,
        // which the probe never marks available.
        g_drives.iterator = 26;
        return 0;
    }
    for (; g_drives.iterator < 26; ++g_drives.iterator)
        if (g_drives.flags[g_drives.iterator] == DRIVE_SCANNABLE) return g_drives.iterator;
    return 0;
}

int log_disk(int drive) {
    g_drives.log_target = uint8_t(drive);
    return log_disk();
}

bool g_quiet_log = false;

int log_disk() {
    CriticalErrorWatch watch;
    int previous = -1;
    if (g_drives.logged_drive != -1) {
        previous = dos_get_drive();
        dos_set_drive(g_drives.logged_drive);
        // Has to come before read_full_cwd overwrites logged_saved_dir. When the same drive is
        // logged twice, its own directory is thus back in place before it is read again, and the
        // root is not recorded instead.
        dos_chdir(g_drives.logged_saved_dir);
        dos_set_drive(previous);
        g_drives.logged_drive = -1;
    }
    const int target = g_drives.log_target;
    dos_set_drive(target);
    const int now = dos_get_drive();
    g_drives.logged_drive = int16_t(now);
    bool ok = now == target && read_full_cwd(now, g_drives.logged_saved_dir);
    if (!ok || watch.hit()) {
        if (previous != -1) dos_set_drive(previous);
        watch.restart();
        g_drives.logged_drive = -1;
        return 0;
    }
    char root[4] = {char('A' + target), ':', '\\', 0};
    dos_chdir(root);
    watch.restart();
    if (!g_quiet_log) refresh_disk_fields();
    return 1;
}

void restore_drive_dirs() {
    CriticalErrorWatch watch;
    const int remembered = dos_get_drive();
    for (int d = 2; d < 26; ++d) {
        if (!(g_drives.flags[d] & DRIVE_AVAILABLE)) continue;
        if (dos_set_drive(d) == 0 && dos_get_drive() == d) dos_chdir(g_drives.saved_dir[d]);
    }
    if (remembered >= 0) dos_set_drive(remembered);
    watch.restart();
}
