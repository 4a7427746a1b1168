// The services every part of the program uses to talk to the user without
// knowing the screen layout: the status fields, the message box, the alert
// box, yes/no questions, the progress window, the key reader with the key
// queue it drains first, and the formatting of counts, dates and times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Windows of the main program.
//
// build_windows() (twn/ui/ui.h) creates them once at start-up, in the order below; every
// handle is -1 until then. Windows whose contents belong to another module
// (help window, archive definition windows, time and date type windows, help
// topic list) are created by that module and are not listed here.
struct UiWindows {
    int16_t disk_stats = -1;    // 50,6 26x13 shadow: "Select disk to display"
    int16_t mask_dialog = -1;   // 26,8 28x8 shadow: "[ Enter file name mask ]"
    int16_t choose_disks = -1;  // 20,6 29x13 shadow: "Select disk(s) to process"
    int16_t list_file = -1;     // 9,9 62x6 shadow: "[ Enter drive, path and list file name ]"
    int16_t alert_box = -1;     // 9,10 62x5 shadow, white on red
    int16_t full_help = -1;     // not made here: the help module keeps its own full-help window
    int16_t scanning = -1;      // 14,10 52x5 shadow: "[ Scanning Path ]", "Directory:"
    int16_t progress = -1;      // 14,10 52x5 shadow: "[ Progress ]"
    int16_t message = -1;       // 9,17 62x5 shadow, white on blue
    int16_t menu_bar = -1;      // 0,0 80x1
    int16_t setup_menu = -1;    // 21,1 20x11 shadow
    int16_t analyze_menu = -1;  // 50,1 20x14 shadow
    int16_t scan_stats = -1;    // 0,2 27x6
    int16_t scan_style = -1;    // 30,4 23x4
    int16_t selected_disk = -1; // 56,2 24x6
    int16_t dup_window = -1;    // 0,9 80x16
    int16_t title_row = -1;     // 0,2 80x1
    int16_t help_menu = -1;     // 8,1 20x4 shadow
    int16_t run_menu = -1;      // 37,1 20x4 shadow
    int16_t exit_menu = -1;     // 58,1 20x4 shadow
    int16_t scan_modes = -1;    // 24,7 23x10 shadow: "Scan Modes"
};
extern UiWindows g_windows;

// ---------------------------------------------------------------------------
// Status fields.
void refresh_status();      // refresh_disk_fields, then Directys, Files, DupFiles, Mask, Mode
void refresh_disk_fields(); // Disk, Size, Free of the current drive, then refresh_dup_totals
void refresh_dup_totals();  // DupBytes and Dups

// Single fields, each from its counter (store.h) or setting (g_state).
void show_directys();  // Scan Stats: g_dir_count
void show_files();     // Scan Stats: g_file_count
void show_dup_files(); // Scan Stats: g_dup_file_count
void show_dup_bytes(); // Scan Stats: g_dup_bytes
void show_dups();      // Selected Disk: g_dup_bytes_by_drive of the current drive
void show_mask();      // Scan Style: scan_mask
void show_mode();      // Scan Style: label of scan_mode

// ---------------------------------------------------------------------------
// Messages and questions.

// Hides the message box; a non-empty text is then shown centred in it.
// Returns at once. nullptr or "" only hides the box.
void show_message(const char* text = nullptr);
void show_message_f(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Error blip, the text in the alert box (its last 60 characters when longer),
// one key through read_key unless in batch mode, then the box is hidden. In
// batch mode and headless the text also goes to standard error.
void alert(const char* text);
void alert_f(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Unattended runs (batch mode, or headless: nobody may see the screen) are
// never silent about a failure: the text goes to standard error as one line
// (line ends inside it become blanks). Does nothing in an interactive run
// on the terminal.
void report_unattended(const char* text);
bool unattended_run();

// Shows the question with show_message and reads one key: true only for Y/y.
// The message box stays shown; the caller hides or replaces it.
bool ask_yes_no(const char* question);

// ---------------------------------------------------------------------------
// Progress window. The caller sets g_progress_total (and counts g_progress_done,
// both in store.h) after start_progress and hides the window with
// end_progress when its phase ends.
// The progress window's bar cells (row 1) and where its time is shown.
constexpr int PROGRESS_BAR_CELLS = 50;
constexpr int PROGRESS_TIME_COLUMN = 30;
void start_progress();
// A batch run that draws no screen keeps one line on standard error while
// it works, when that is a terminal: "twn: " and the phase (the share of
// it done, after the scan), the files and bytes recorded; redrawn about
// five times a second from the scan and the progress updates. A message
// for standard error takes the line's place. batch_status_end replaces it
// with summary and a line end, or takes it away (summary null).
void batch_status_phase(const char* phase);
void batch_status_tick();
void batch_status_end(const char* summary);
void update_progress();
void progress_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void end_progress();

// ---------------------------------------------------------------------------
// Keys: the oldest queued key (startup.h key queue) or the next keyboard
// key, as a 16-bit key code (character code; scan code * 256 for a key
// without a character; 0x8000 | character code while Ctrl is held).
uint16_t read_key();
// Discards every key waiting in the keyboard (not the key queue).
void flush_keyboard();

// ---------------------------------------------------------------------------
// Formatting with the host's country data. Each returns its text.
std::string format_count(uint64_t value);
std::string format_count_16(uint16_t value);
// A size or a byte count in at most width characters: its digits (in
// groups of three when grouped) when they fit, otherwise the value in the
// first unit of 1024 that leaves it below 1000, with one decimal ("252.4 GB",
// "5.0 TB"); the field stays as wide as before, so the columns beside it
// stay where they are.
std::string format_size(uint64_t value, size_t width, bool grouped);
std::string format_date(int month, int day, int year_field); // year_field: years since 1980
std::string format_time(int hour, int minute, int second, bool seconds_wanted);

// The country data used by the formatting operations, read once from DOS by
// load_country_data (start-up) and settable by tests.
struct UiCountry {
    int16_t date_format = 0;  // 0 m-d-y, 1 d-m-y, 2 y-m-d
    char thousands_sep = ','; // 0 when the country gives none
    char decimal_sep = '.';
    char date_sep = '/';
    char time_sep = ':';     // 0 when the country gives none
    uint8_t time_format = 0; // bit 0 set: 24-hour clock
};
extern UiCountry g_country;
void load_country_data();

// ---------------------------------------------------------------------------
// Key queue: the keys read_key returns before the keyboard's (batch mode
// fills it at start-up with the keys a user would type).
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
