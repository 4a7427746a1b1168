// Start-up and shutdown of TWN: the program entry and main loop, the drive
// table and log_disk, the scan mask and its dialog, shutdown and the exit
// screen, the fatal-exit helpers, the command line with its usage text and
// batch mode, and the 512-entry key queue that read_key drains first.
#pragma once

#include <cstdint>
#include <string>

#include "twn/startup/state.h"

// ------------------------------------------------------------------ version

constexpr int TWN_VERSION_MAJOR = 3;
constexpr int TWN_VERSION_MINOR = 11;
constexpr char TWN_VERSION_LETTER = 's';

// --------------------------------------------------------------- the entry

// The whole program: start-up in its fixed order, then the main loop.
// Returns only through dos_exit (0 after a confirmed exit).
int twn_main(int argc, char** argv);

// The main loop: command loop, then scan and analysis in turn, until the
// exit is confirmed (then the exit screen and exit code 0).
[[noreturn]] void main_loop();

// ------------------------------------------------------------ fatal exits

// Prints message (which carries its own line end, e.g. "Need more
// memory.\n") on standard output and ends the program with code. The
// "Initializing" window is hidden first when it exists.
[[noreturn]] void fatal_exit(int code, const char* message);
// The standard error form: "message: system text" on the error output,
// the system text being that of the last failed DOS call, then exit code.
[[noreturn]] void fatal_error_exit(int code, const char* message);

// ---------------------------------------------------------- settings path

// The settings path rules without the environment, for start-up and tests:
// twncfg is the TWNCFG value (nullptr when unset); found_dir the directory
// (with its trailing backslash) where a search of the current directory and
// the PATH found TWN.SAV (nullptr when not found); dos_ver the DOS version
// (major * 256 + minor); cwd the full current directory ("C:\WORK");
// program_path the program file's DOS path. Writes the full, upper-case
// path of TWN.SAV to out. Returns 0, or 1 when the result would not fit 67
// characters (out then holds the program directory's form when that fits,
// else just "TWN.SAV" in the current directory).
int make_settings_path(const char* twncfg, const char* found_dir, uint16_t dos_ver, const char* cwd,
                       const char* program_path, char out[DOS_PATH_FIELD]);
// Start-up step: fills g_state.settings_path from the environment.
void build_settings_path();
// Searches the current directory, then each PATH directory, for TWN.SAV;
// on success writes the directory (full DOS path with trailing backslash).
bool find_settings_on_path(char dir_out[DOS_PATH_FIELD]);
// Start-up step: the working disk from TWNDISK (default start_disk).
void choose_working_disk();

// ------------------------------------------------------------ drive table

enum : uint16_t {
    DRIVE_AVAILABLE = 0x0001, // the drive exists and answered
    DRIVE_SELECTED = 0x0002,  // the drive is to be scanned
};
// A drive is scanned only when its flags are exactly this.
constexpr uint16_t DRIVE_SCANNABLE = DRIVE_AVAILABLE | DRIVE_SELECTED;

struct DriveTable {
    uint16_t flags[26] = {};
    char saved_dir[26][DOS_PATH_FIELD] = {}; // full path with drive ("D:\PHOTOS")
    uint32_t total_bytes[26] = {};
    int16_t available_list[27] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t iterator = -1;                      // selected-drive walk; -1 before the first drive
    int16_t logged_drive = -1;                  // drive last made current by log_disk, or -1
    char logged_saved_dir[DOS_PATH_FIELD] = {}; // its directory before log_disk
    uint8_t log_target = 0;                     // the drive the next log_disk makes current
};
// The one drive table.
extern DriveTable g_drives;

// Fills the table at start-up (C: to Z:; A: and B: are never available)
// and selects the start drive when it is C: or later.
void build_drive_table();
// Applies the value of "/d=" (already upper case).
void select_drives(const char* value);
// Rebuilds available_list: the available drives in letter order, -1 after
// the last. Returns their number.
int build_available_list();
// The selected-drive walk.
void reset_drive_iterator();
// Next drive whose flags are exactly DRIVE_SCANNABLE, in letter order, or
// 0 when none is left.
int next_selected_drive();
// Makes g_drives.log_target current (moving the previously logged drive
// back to its directory, and the new one to its root). 1 on success, 0 on
// failure (the previously current drive stays current).
int log_disk();
// Sets log_target to drive, then log_disk().
int log_disk(int drive);
// At exit: every available drive back to its saved_dir.
void restore_drive_dirs();

// ------------------------------------------------------------- scan mask

// Characters accepted inside a name or extension pattern (53 characters).
constexpr const char MASK_PATTERN_CHARS[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?";
// Characters the mask dialog's input field accepts.
constexpr const char MASK_EDIT_CHARS[] =
    "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?.*\\:";
static_assert(sizeof(MASK_PATTERN_CHARS) - 1 == 53);

bool is_mask_pattern_char(char c);

// Mask validation results.
enum : int { MASK_INVALID = 0, MASK_SELECTIVE = 1, MASK_ALL = 2 };

// Validates mask and expands it into an 8-character name pattern and a
// 3-character (or shorter) extension pattern, wild positions as "?".
// Returns MASK_INVALID, MASK_SELECTIVE or MASK_ALL; the outputs are written
// only for the last two.
int expand_mask(const char* mask, char name_out[9], char ext_out[4]);
// Applies a validation result: for 1 or 2 the mask becomes scan_mask (its
// first 12 characters) and mask_matches_all follows; 0 changes nothing.
void apply_mask_result(const char* mask, int result);
// The Set Scan Mask dialog (F3). 1 when a new mask was accepted, 0 when
// the user cancelled.
int set_scan_mask_dialog();

// ------------------------------------------------- shutdown and exit screen

// Runs at every exit (registered with dos_at_exit): main windows, drives,
// start drive and directory, stores, capture file, temporary directories,
// cursor. Runs once; tolerates anything never made.
void shutdown();
// The exit screen after a confirmed exit.
void show_exit_screen();

// -------------------------------------------------------- command line

// Parses the command line (start-up step 12), applying every option and
// arming batch mode. Any error ends the program through usage_exit.
void parse_options(int argc, char** argv);

// The outcome of parsing, for parse_options and its tests.
enum class OptionStatus : int16_t {
    OK,           // parsed; options applied
    USAGE,        // usage text, then message when not empty, exit 1
    MESSAGE_ONLY, // only the message is printed, exit 1
};
struct OptionOutcome {
    OptionStatus status = OptionStatus::OK;
    char message[160] = "";
};
// The parser without the exit: upper-cases the arguments in place, applies
// them to g_state and g_drives, arms batch mode into the key queue. An
// emptied (empty) argument is skipped.
OptionOutcome check_options(int argc, char** argv);

// Writes the usage text (and "\n%s\n" with the message when it is not
// empty) on standard output after the windows are gone, and exits with 1.
[[noreturn]] void usage_exit(const char* message = nullptr);
// The usage text as usage_exit writes it (title, blank line, the option
// lines, then "\n" message "\n" when message is not empty).
std::string usage_text(const char* message);
// Only the message on standard output (its own line), exit 1.
[[noreturn]] void message_exit(const char* message);

// ---------------------------------------------------------- key queue

constexpr int KEY_QUEUE_SIZE = 512;
struct KeyQueue {
    uint16_t keys[KEY_QUEUE_SIZE] = {};
    int16_t count = 0;
    int16_t read_index = 0;
};
// The one key queue.
extern KeyQueue g_key_queue;

// Appends a key code; codes beyond the 512th are dropped.
void queue_key(uint16_t key);
// Empties the queue.
void clear_key_queue();
// True when a queued key waits.
bool key_queue_waiting();
// Takes the oldest queued key into *key; false when the queue is empty.
// When the last key is taken, count and read index go back to 0.
bool dequeue_key(uint16_t* key);
