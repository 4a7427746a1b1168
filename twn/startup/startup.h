// Start-up and shutdown of TWN: the program entry and main loop, shutdown
// and the exit screen, the fatal-exit helpers, the settings path, and the
// command line with its usage text and batch mode.
#pragma once

#include <cstdint>
#include <string>

#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/core/state.h"

// --------------------------------------------------------------- the entry

// The whole program: start-up in its fixed order, then the main loop.
// Returns only through dos_exit (0 after a confirmed exit).
int twn_main(int argc, char** argv);

// Exit codes besides those of the start-up steps (0 normal end, 1 usage,
// 2 disk or settings file, 3 memory, 4 swap file; 9 is the headless
// backend's end of the key script): a batch run whose list was not written
// completely (full disk, write error, a device that takes nothing, or a
// list file that could not be opened) ends with 5.
constexpr int EXIT_LIST_INCOMPLETE = 5;
// A batch run with "/link" that left a copy unlinked (each one is told on
// standard error: not equal, another file system, changed, ...) ends with 6
// once its lists are written whole.
constexpr int EXIT_LINKS_INCOMPLETE = 6;

// The main loop: command loop, then scan and analysis in turn, until the
// exit is confirmed (then the exit screen and exit code 0).
[[noreturn]] void main_loop();

// ------------------------------------------------------------ fatal exits

// Prints message (which carries its own line end, e.g. "Need more
// memory.\n") on standard output when that is a terminal, else on standard
// error (a redirected standard output holds nothing but a list), and ends
// the program with code. The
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
// Start-up step: fills g_state.settings_path from the environment (the
// rules above), then use_per_user_settings.
void build_settings_path();
// When the settings file cannot be written where the rules put it (an
// installed TWN in a directory the user may not write, a read-only file),
// the per-user file takes its place: TWN.SAV in $XDG_CONFIG_HOME/twn (an
// absolute value only), else in $HOME/.config/twn. The folder is made when
// missing; a missing file starts as a copy of the settings the rules found
// (when that is a settings file of the right length), else of the
// distribution's TWN.SAV (beside the program, PREFIX/lib/twn, dist/), else
// it is created fresh as usual. Nothing changes when the per-user file has
// no DOS path or cannot be written either.
void use_per_user_settings();
// The per-user settings folder as a host path; false without XDG_CONFIG_HOME
// and HOME.
bool per_user_settings_dir(std::string* host_dir);
// Searches the current directory, then each PATH directory, for TWN.SAV;
// on success writes the directory (full DOS path with trailing backslash).
bool find_settings_on_path(char dir_out[DOS_PATH_FIELD]);
// Start-up step: the working disk from TWNDISK (default start_disk).
void choose_working_disk();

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

// The drives made of the directories named as arguments (count of them)
// become the selection: only they are scanned unless "/d=" says otherwise.
void select_directory_drives(int count);
// Whether any drive is available and selected.
bool any_drive_scannable();
// A batch run with no drive to scan: "A disk drive must be selected to
// begin processing" on standard error, exit 2, no list written.
[[noreturn]] void no_drive_exit();
// What "--help" adds after the usage text on this host: directory
// arguments, TWNDRIVES, the lists and standard output, the exit codes and
// where the settings live.
std::string host_help_text();

// Writes the usage text (and "\n%s\n" with the message when it is not
// empty) on standard error after the windows are gone, and exits with 1.
[[noreturn]] void usage_exit(const char* message = nullptr);
// The usage text as usage_exit writes it (title, blank line, the option
// lines, then "\n" message "\n" when message is not empty).
std::string usage_text(const char* message);
// The title line of the usage text ("TWN - Geminator V3.11s - ..."), which
// "--version" prints.
std::string version_line();
// Only the message on standard error (its own line), exit 1.
[[noreturn]] void message_exit(const char* message);
