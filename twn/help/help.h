// Help: the 47 context help pages, the topic list and the full help text.
// Callers pass only a help context (0..46); everything else is here.
#pragma once

#include <cstdint>

constexpr int HELP_PAGES = 47;
constexpr int HELP_PAGE_LINES = 10; // text lines under the title
constexpr int HELP_LINE_WIDTH = 59; // characters of a page line
constexpr int FULL_HELP_WIDTH = 78; // characters of a full-help line
constexpr int FULL_HELP_ROWS = 23;  // text rows of the full-help window

// Contexts named by their callers.
enum : int {
    HELP_DUPE_WINDOW_1 = 0,
    HELP_CHOOSE_DISKS = 1,
    HELP_SCAN_MASK = 2,
    HELP_SCAN_MODE = 3,
    HELP_ARCHIVE_LAWS = 4,
    HELP_MARK = 5,
    HELP_BEGIN_SCAN = 6,
    HELP_DELETE = 7,
    HELP_WRITE_LIST = 8,
    HELP_VIEW = 9,
    HELP_TAG = 10,
    HELP_UNTAG_ALL = 11,
    HELP_ASCII_COMPARE = 12,
    HELP_SHELL = 13,
    HELP_DISK_STATS = 14,
    HELP_EXIT = 15,
    HELP_BINARY_COMPARE = 16,
    HELP_SEE_RESULTS = 17,
    HELP_ARCHIVE_TITLE = 18,
    HELP_ARCHIVE_EXTENSION = 19,
    HELP_ARCHIVE_ENABLE = 20,
    HELP_ARCHIVE_SCREEN_SAVE = 21,
    HELP_ARCHIVE_LISTER = 22, // 22..29: program and parameters of the four slots
    HELP_DONE_DEFINING = 30,
    HELP_TEST_RUN = 31,
    HELP_MOVE_OVER_FIELD = 32,
    HELP_JUSTIFICATION = 33,
    HELP_EXTENSION_CONNECTED = 34,
    HELP_PICK_DEFINITION = 35,
    HELP_SOUND = 36,
    HELP_CHOOSE_TOPIC = 37,
    HELP_RESORT = 38,
    HELP_DUPE_WINDOW_2 = 39,
    HELP_FC_LAWS = 40,
    HELP_COMPARE_SCREEN_SAVE = 41,
    HELP_COMPARE_PROGRAM = 42,
    HELP_COMPARE_PARAMS = 43,
    HELP_SNOW = 44,
    HELP_KEEP_ONE = 45,
    HELP_LINK = 46,
};

// One context help page: the title ("[ Scan Mask ]") and ten lines.
struct HelpPage {
    const char* title;
    const char* lines[HELP_PAGE_LINES];
};

// The page of a context (the map is the identity); nullptr outside 0..46.
const HelpPage* help_page(int context);
// The full help text: line i, nullptr past the last one.
const char* full_help_line(int index);
// Number of full-help lines (counted once).
int full_help_line_count();
// The remembered first line of the full-help window (kept for the run).
int full_help_position();

// Creates the context help box, the topic list and the full-help window.
// 0, or -1 when one cannot be made. Called once at start-up.
int help_init();
// Shows the page of the context in the help box until Esc. PgDn on page 0
// turns to page 39 and PgUp there back; F1 opens the full help.
void show_help(int context);
// The topic list until Esc; Enter shows the chosen page, F1 page 37.
void pick_help_topic();
// The full help window until Esc; it reopens where it was left.
void show_full_help();
