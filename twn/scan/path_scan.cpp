// The Dos Path scan: the programs of every PATH directory, for the Dos Path
// grouping (the same program name offered by more than one directory).
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/pc.h"
#include "twn/scan/scan.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"
#include "winlib/winlib.h"

namespace {

// The PATH value is worked on in a buffer of this many characters.
constexpr size_t PATH_BUFFER = 199;

int upper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

bool is_program(const std::string& dir, std::string_view name) {
    for (const char* ext : {"EXE", "COM", "BAT"}) {
        if (name_matches(name, "????????", ext)) return true;
    }
    // Programs on this host carry no extension: such a file counts when the
    // host marks it executable.
    if (name.find('.') == std::string_view::npos)
        return dos_is_program(join_path(dir, name).c_str());
    return false;
}

// Esc typed during the scan ends it (and batch mode); any other key is
// refused. Only the keyboard is polled: the key queue belongs to the
// command loop.
void poll_keyboard() {
    if (!pc_key_waiting()) return;
    PcKey key = pc_read_key();
    if (key.ch == KEY_ESC) {
        g_state.abort_requested = 1;
        clear_key_queue();
        g_state.batch_mode = 0;
    } else {
        error_blip();
    }
}

void list_programs(uint32_t record, const std::string& dir) {
    DosSearch search;
    DosFind& dta = search.find;
    CriticalErrorWatch watch;
    int rc = dos_find_first("*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &dta);
    while (rc == 0) {
        if (watch.hit()) g_state.abort_requested = 1;
        poll_keyboard();
        const DosFindBlock found = dta.found;
        const size_t length = strnlen(found.name, sizeof found.name);
        const std::string_view name(found.name, length);
        if (!g_state.abort_requested && !(found.attrib & DOS_ATTR_DIRECTORY) && length > 0 &&
            length <= size_t(DOS_NAME_LEN) && !is_own_object(dta) && is_program(dir, name)) {
            new_file_record(record, dta);
        }
        if (g_state.abort_requested) return;
        watch.restart();
        rc = dos_find_next(&dta);
    }
    if (watch.hit()) g_state.abort_requested = 1;
}

} // namespace

bool enter_directory(const char* element) {
    if (element == nullptr || element[0] == '\0') return false;
    std::string target(element);
    const int previous = dos_get_drive();
    int drive = previous;
    if (target.size() >= 2 && target[1] == ':') drive = upper(target[0]) - 'A';
    if (drive < 0 || drive > 25) return false;
    // A drive letter and colon alone stands for that drive's current
    // directory.
    if (target.size() == 2 && target[1] == ':') target += '.';

    if (drive < 2 && g_state.floppy_count < 2) pc_bda_write(0x104, uint8_t(drive));

    CriticalErrorWatch watch;
    uint8_t attr = 0;
    int rc = dos_get_attr(target.c_str(), &attr);
    bool is_dir = rc == 0 && !watch.hit() && (attr & DOS_ATTR_DIRECTORY);
    if (!is_dir && rc != 0 && !watch.hit()) {
        // The root of a drive has no directory entry of its own; it is a
        // directory when it can be named by its full path.
        char full[DOS_PATH_FIELD];
        if (dos_truename(target.c_str(), full) == 0 && std::strlen(full) == 3 && full[2] == '\\')
            is_dir = dos_drive_mapped(upper(full[0]) - 'A');
    }
    // A critical error here only means the element is no directory; the
    // flag is left clear after each step.
    watch.restart();
    if (!is_dir) return false;

    dos_set_drive(drive);
    watch.restart();
    if (dos_get_drive() != drive) {
        dos_set_drive(previous);
        watch.restart();
        return false;
    }
    rc = dos_chdir(target.c_str());
    watch.restart();
    if (rc != 0) {
        dos_set_drive(previous);
        watch.restart();
        return false;
    }
    return true;
}

void scan_path() {
    const char* value = dos_getenv("PATH");
    if (value == nullptr) {
        alert("System has no path");
        return;
    }
    show_window(g_windows.scanning);
    std::string buffer(value, strnlen(value, PATH_BUFFER));
    g_state.abort_requested = 0;
    g_progress_total = 0; // no progress bar here: the scanning window shows the directory

    size_t start = 0;
    while (start <= buffer.size()) {
        size_t stop = buffer.find(';', start);
        if (stop == std::string::npos) stop = buffer.size();
        const std::string element = buffer.substr(start, stop - start);
        start = stop + 1;
        if (!enter_directory(element.c_str())) continue;

        char cwd[DOS_PATH_FIELD] = "";
        const int drive = dos_get_drive();
        dos_getcwd(drive, cwd);
        std::string dir;
        dir += char('A' + drive);
        dir += ":\\";
        dir += cwd;
        if (dir.size() > size_t(DOS_MAX_PATH)) dir.resize(DOS_MAX_PATH);
        printf_at(g_windows.scanning, 13, 2, "%-38.38s", dir.c_str());

        const bool root = dir.size() == 3 && dir[2] == '\\';
        std::string name = root ? dir.substr(0, 2) : dir;
        g_scan_drive = drive;
        std::string host;
        dos_to_host(dir.c_str(), &host);
        DosHostStat st{};
        if (!host.empty()) dos_host_stat(host.c_str(), &st);
        uint32_t record =
            new_long_dir_record(0, name.c_str(), host.empty() ? nullptr : host.c_str(), st.id);
        list_programs(record, dir);
        if (g_state.abort_requested) break;
    }
    hide_window(g_windows.scanning);
}
