// The program state: one instance of the flags and settings that many parts
// of the program read, alive for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "common/critical.h"
#include "platform/dos/dos.h"

struct ProgramState {
    int16_t mono = 0;       // monochrome colours forced by "/MONO"
    int16_t batch_mode = 0; // an "/la=" or "/lw=" option was accepted
    int16_t batch_link = 0; // "/link": each group's copies linked to its first file
    int16_t scan_mode =
        0; // 0 Name, 1 Length, 2 FastAlias, 3 FullAlias, 4 Dos Path, 5..15 Name 1..11
    char scan_mask[13] = "*.*";
    char mask_name[9] = "????????";
    char mask_ext[4] = "???";
    int16_t mask_matches_all = 1;
    uint8_t start_disk = 0; // drive restored at shutdown (0 = A:)
    char start_dir[DOS_PATH_FIELD] =
        ""; // its directory, DOS form without drive and leading backslash ("WORK")
    int16_t working_disk = 0; // drive of the swap files, capture file and temporary directories
    int16_t working_disk_explicit = 0;
    char settings_path[DOS_PATH_FIELD] = ""; // full upper-case path of TWN.SAV
    char capture_path[DOS_PATH_FIELD] = "";  // the capture file "REDIR%d.TWN"
    char temp_dir_1[DOS_PATH_FIELD] = "";    // "1TMP%d.TWN"
    char temp_dir_2[DOS_PATH_FIELD] = "";    // "2TMP%d.TWN"
    int capture_handle = -1;                 // the open capture file, -1 when none
    int16_t keep_running = 1;
    int16_t rescan_needed = 1;
    int16_t abort_requested = 0;
    int16_t sounds_on = 1;
    int16_t scroll_guard_active = 0;
    int16_t critical_error = 0;
    int16_t floppy_count = 0;
    uint8_t single_drive_letter = 0;
    int16_t init_window = -1;
};

// The one program state.
extern ProgramState g_state;

// ------------------------------------------------------------------ version

constexpr int TWN_VERSION_MAJOR = 3;
constexpr int TWN_VERSION_MINOR = 11;
constexpr char TWN_VERSION_LETTER = 's';

// ------------------------------------------------------------ figures

// What the scan and the analysis have counted, shown in the status fields.
extern uint32_t g_dir_count; // directory records made by the scan (more than 65,535 on a real disk)
extern uint32_t g_file_count;     // file records made (= index entries)
extern uint32_t g_dup_file_count; // files placed in groups
extern uint64_t g_dup_bytes;      // sum of sizes of files placed in groups
extern uint64_t g_dup_bytes_by_drive[26];
extern uint32_t g_progress_total; // work measure of the running phase
extern uint32_t g_progress_done;
extern uint64_t g_scanned_bytes; // sum of the sizes of the files on disk the scan recorded

// What the last scan passed over and why (none of it has a row), for the
// JSON list and the messages at the scan's end.
struct PassedOver {
    uint32_t unreadable_directories = 0; // could not be entered
    uint32_t unsafe_members = 0;         // names an archiver would misread, or twins
};
extern PassedOver g_passed_over;

// ------------------------------------------------------------ scan modes

enum : int16_t {
    MODE_NAME = 0,
    MODE_LENGTH = 1,
    MODE_FAST_ALIAS = 2,
    MODE_FULL_ALIAS = 3,
    MODE_DOS_PATH = 4,
    MODE_NAME_1 = 5, // Name 1 .. Name 11 are 5 .. 15: the first (mode - 4) bytes of the name
    MODE_NAME_11 = 15,
};
constexpr int SCAN_MODE_COUNT = 16;

// Status label of each mode (12 characters, blank padded), shown in the
// Mode field of Scan Style.
inline constexpr std::array<const char*, SCAN_MODE_COUNT> SCAN_MODE_LABELS = {
    "EQUAL NAMES ", "EQUAL LENGTH", "FAST ALIAS  ", "FULL ALIAS  ", "DOS PATH    ", "NAME 1      ",
    "NAME 2      ", "NAME 3      ", "NAME 4      ", "NAME 5      ", "NAME 6      ", "NAME 7      ",
    "NAME 8      ", "NAME 9      ", "NAME 10     ", "NAME 11     ",
};

// Title of each mode, as the mode pick list shows it.
inline constexpr std::array<const char*, SCAN_MODE_COUNT> SCAN_MODE_TITLES = {
    " Duplicate Names",    " Equal Lengths",      " FastAlias: CRCs",     " FullAlias: Contents",
    " Path Executables",   " 1st Name letter",    " 1st 2 Name letters",  " 1st 3 Name letters",
    " 1st 4 Name letters", " 1st 5 Name letters", " 1st 6 Name letters",  " 1st 7 Name letters",
    " 1st 8 Name letters", " 1st 9 Name letters", " 1st 10 Name letters", " 1st 11 Name letters",
};

// Label and title of a mode; an out-of-range mode gives those of Name mode.
const char* scan_mode_label(int mode);
const char* scan_mode_title(int mode);

// ------------------------------------------------------------ hooks

// What start-up lends the lower layers: a swap-file failure and a damaged
// shell return end the program through the exit screen, which belongs to
// start-up. Unset (nullptr) until start-up installs it.
struct ProgramHooks {
    void (*show_exit_screen)() = nullptr;
};
extern ProgramHooks g_hooks;
// Calls the installed exit screen, if any.
void show_exit_screen_hook();

// ------------------------------------------------------------ start values

// Puts every one-per-program record of this layer back to the value it has
// when the program starts: the program state, the figures, the hooks, the
// drive table, the key queue and the country data. The window handles and
// the progress window stay as they are: they belong to the windows that are
// open.
void reset_program_state();

// ------------------------------------------------------------ critical errors

// The guard of the critical-error flag (CriticalErrorWatch) is common's:
// start-up registers g_state.critical_error as the flag.
