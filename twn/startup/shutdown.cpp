// Leaving the program: the fatal-exit helpers, the usage text, the exit
// screen and the shutdown routine that runs at every exit.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/pc.h"
#include "twn/startup/startup.h"
#include "twn/core/drives.h"
#include "twn/store/store.h"
#include "twn/ui/ui.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

// A failed or short write goes unreported: the result and the count in done are both dropped. The
// callers go straight on to dos_exit, so nothing is left to react to it.
void write_text(int handle, const std::string& text) {
    uint32_t done = 0;
    dos_write(handle, text.data(), uint32_t(text.size()), &done);
}

// A negative init_window means there is no such window, so the exit helpers can call this both
// before and after the main screen has replaced it. The window is only hidden here; shutdown
// destroys it.
void hide_init_window() {
    if (g_state.init_window >= 0) hide_window(g_state.init_window);
}

// Removes every window of the program, so that the screen is the one the
// program started on, and makes the cursor visible.
void remove_windows() {
    destroy_windows();
    // The "Initializing" window is handled apart from destroy_windows. Setting the handle to -1
    // keeps a second pass, such as the one shutdown makes after usage_exit, from destroying it
    // twice.
    if (g_state.init_window >= 0) {
        destroy_window(g_state.init_window);
        g_state.init_window = -1;
    }
}

// Undoes both ways the cursor can be invisible: outstanding hide calls, and a shape that has the
// cursor switched off.
void restore_visible_cursor() {
    // Hides are counted, so one show_cursor is not enough after nested hides; the loop relies on
    // each call lowering the count.
    while (g_winlib.cursor_hide_count > 0)
        show_cursor();
    uint8_t start = 0, end = 0;
    get_cursor_shape(&start, &end);
    if (start & 0x20) set_cursor_shape(6, 7);
}

// The entries carry no newline of their own; usage_text adds one after each, so an empty entry
// prints as a blank line.
constexpr const char* USAGE_LINES[] = {
    " Usage: TWN [options]",
    " Options must be separated by spaces and are interpreted as follows:",
    "   /mono - Use monochrome colors. Default - Autodetected.",
    "   /d=   - Drive list.            Default - Current.",
    "   /w=   - Working disk.          Default - Current.",
    "   /f=   - Scan Mask.             Default - *.*",
    "   /m=   - Scan Mode.             Default - Name mode.",
    "",
    "           Mode        Parameter                      Comment",
    "          ---------------------------------------------------------------",
    "          Name         /m=name              Find equal file names",
    "          Length       /m=length            Find equal file lengths",
    "          Fast Alias   /m=fastalias         Find equal file CRCs",
    "          Full Alias   /m=fullalias         Find equal file contents",
    "          Dos Path     /m=path              Find exectuables on the path",
    "          Name 1-11    /m=n1 ... n11        Find 1st 'n' equal name letters",
    "",
    "   /link     - Keep each group's first file, replace the other copies by",
    "               links to it (clones where the disk shares space).",
    "   /l(a/w)=  - List output file & flag to Append/Write over if it exists.",
    "   /j=       - JSON list output file, written over (alone: no text list).",
    "   /s=       - Shell list output file: host paths, one a line (the same).",
    "",
    "          When  this  option  is used, TWN will scan the  disk(s),  find  the",
    "          dupes, write the list and return to DOS automatically.",
    "",
    "EXAMPLE : TWN /mono /d=cd /w=e /m=n4 /f=*.exe /lw=list.twn",
};

} // namespace

// The minor number is padded to two digits, so a minor of 5 prints as "05". No newline is added:
// usage_text and "--version" append their own.
std::string version_line() {
    char title[80];
    std::snprintf(title, sizeof title, "TWN - Geminator V%d.%02d%c - Duplicate File Finder",
                  TWN_VERSION_MAJOR, TWN_VERSION_MINOR, TWN_VERSION_LETTER);
    return title;
}

// A null or empty message leaves the text ending with the option lines, which is how "--help"
// calls it. Otherwise the message follows after a blank line.
std::string usage_text(const char* message) {
    std::string text = version_line();
    text += "\n\n";
    for (const char* line : USAGE_LINES) {
        text += line;
        text += '\n';
    }
    if (message && *message) {
        text += '\n';
        text += message;
        text += '\n';
    }
    return text;
}

// The raw string starts with a newline, which makes the blank line between the usage text and this
// one when "--help" joins them.
std::string host_help_text() {
    return R"(
On this host:
  twn [options] [DIR ...]
          Each DIR names a host directory that becomes a drive (C:, D:, ...
          in the order given, after the drives of TWNDRIVES) and is
          selected for the scan; "twn /m=fullalias /j=- ~/Photos" is a
          batch run. TWN's working files then go to $TMPDIR (else /tmp).
  TWNDRIVES='C=/home/ann/photos;D=/mnt/usb'
          The whole drive table; without it C: is the start directory and
          Z: the host root.
  /la= /lw= /j= /s=
          A DOS path (C:\LIST.TWN), a host path (dups.json, ../x,
          /tmp/list) or - for standard output. /j= writes the list as JSON,
          /s= as host paths, one a line, an empty line between groups.
          Standard output holds nothing but a list when it is no terminal.
  Exit codes: 0 done, 1 usage or a list file that cannot be written,
          2 no drive to scan, a disk or the settings file, 3 memory,
          4 swap file, 5 a list not written whole, 6 /link left a copy,
          9 key script ended.
  Settings: TWN.SAV in $TWNCFG, the current directory, the PATH or the
          program's directory when one is there; else
          $XDG_CONFIG_HOME/twn/TWN.SAV (~/.config/twn), made from the
          distribution's ready archive definitions.
)";
}

// For failures that need no DOS error text. Once twn_main has registered the shutdown handler,
// dos_exit also runs the cleanup, so callers need not undo anything first.
void fatal_exit(int code, const char* message) {
    hide_init_window();
    if (dos_is_terminal(DOS_STDOUT)) {
        write_text(DOS_STDOUT, message);
        report_unattended(message);
    } else {
        // With standard output redirected, the message goes to standard error to keep it out of a
        // list written there. Only this branch supplies a missing newline.
        std::string text = message;
        if (text.empty() || text.back() != '\n') text += '\n';
        write_text(DOS_STDERR, text);
    }
    dos_exit(code);
}

void no_drive_exit() {
    fatal_exit(2, "A disk drive must be selected to begin processing\n");
}

void fatal_error_exit(int code, const char* message) {
    // The error is fetched first, because hiding the window or writing text could replace it. The
    // message comes without punctuation or newline: "Can't log disk" becomes "Can't log disk: "
    // plus the error text.
    const int error = dos_last_error();
    hide_init_window();
    std::string text = message;
    text += ": ";
    text += dos_error_text(error);
    text += '\n';
    write_text(DOS_STDERR, text);
    dos_exit(code);
}

void usage_exit(const char* message) {
    // The windows go before the text is written; one removed later, at shutdown, would put its old
    // background over it.
    remove_windows();
    restore_visible_cursor();
    write_text(DOS_STDERR, usage_text(message));
    dos_exit(1);
}

// Like usage_exit, with exit code 1, but without the option list. The message must not bring its
// own newline.
void message_exit(const char* message) {
    remove_windows();
    restore_visible_cursor();
    std::string text = message;
    text += '\n';
    write_text(DOS_STDERR, text);
    dos_exit(1);
}

void show_exit_screen() {
    // Every window goes, not only the five of the main screen: a window
    // still shown (the message box of the exit question) would otherwise
    // put its old background back over the exit screen at shutdown.
    remove_windows();
    restore_visible_cursor();

    uint8_t* video = video_memory();
    // Each cell is two bytes, the character and then its attribute.
    for (int i = 0; i < PC_COLS * PC_ROWS; ++i) {
        video[i * 2] = ' ';
        video[i * 2 + 1] = ATTR_PLAIN;
    }
    char title[80];
    std::snprintf(title, sizeof title, " Geminator - TWN duplicate file finder v%d.%02d%c ",
                  TWN_VERSION_MAJOR, TWN_VERSION_MINOR, TWN_VERSION_LETTER);
    const int len = int(std::strlen(title));
    // With 80 columns and a 45-character title, first is 17: columns 17 to 61 of the top row are
    // filled, leaving 17 blank on the left and 18 on the right.
    const int first = (PC_COLS - len) / 2; // 1-based (80 - len) / 2 + 1
    for (int i = 0; i < len; ++i) {
        video[(first + i) * 2] = uint8_t(title[i]);
        video[(first + i) * 2 + 1] = ATTR_BRIGHT_ON_BLUE;
    }
    set_cursor_pos(2, 0);
    pc_refresh();
}

void shutdown() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so an exit raised by one of the steps below returns at once
    // instead of running the cleanup again.
    done = true;
    g_quiet_log = true;

    remove_windows();
    restore_drive_dirs();
    // Puts back the byte that twn_main read from the same address at start-up.
    pc_bda_write(0x104, g_state.single_drive_letter);
    if (log_disk(g_state.start_disk)) {
        char dir[DOS_PATH_FIELD + 4];
        // start_dir has neither drive nor leading backslash, so disk 2 with "TOOLS" gives
        // "C:\TOOLS", and an empty start_dir gives the root.
        std::snprintf(dir, sizeof dir, "%c:\\%s", 'A' + g_state.start_disk, g_state.start_dir);
        dos_chdir(dir);
    }
    critical_flag_clear();

    // Destroying a store deletes its swap file.
    for (int store : {g_file_store, g_dir_store, g_index_store, g_dup_store})
        if (store >= 0) vm_destroy(store);
    destroy_record_stores(); // forgets the store numbers

    // The handle is closed before the file is deleted below.
    if (g_state.capture_handle >= 0) {
        dos_close_kept(&g_state.capture_handle);
    }
    // Tested apart from the handle, because make_temporary_files records the path before it
    // creates the file. The path is a full one, so it still holds after the change back to the
    // start disk.
    if (g_state.capture_path[0]) {
        if (dos_delete(g_state.capture_path) != 0) {
            uint8_t attr = 0;
            // A second delete is tried only when the file still exists and is read-only; other
            // failures are let go, since the program is ending anyway.
            if (dos_get_attr(g_state.capture_path, &attr) == 0 && (attr & DOS_ATTR_READONLY)) {
                dos_set_attr(g_state.capture_path, attr & ~DOS_ATTR_READONLY);
                dos_delete(g_state.capture_path);
            }
        }
    }
    // Whatever an interrupted command left in them goes with them.
    if (g_state.temp_dir_1[0]) dos_remove_temp_dir(g_state.temp_dir_1);
    // An empty path means start-up ended before this directory was given a name.
    if (g_state.temp_dir_2[0]) dos_remove_temp_dir(g_state.temp_dir_2);
    critical_flag_clear();

    remove_scroll_guard();
    restore_visible_cursor();
}
