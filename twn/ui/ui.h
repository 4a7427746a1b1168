// The main screen of TWN: building and destroying its windows, the
// Duplicate Window, the menus and the command loop, tagging and marking.
// The services every module uses to talk to the user (messages, alerts,
// progress, keys, formatting, status fields) are in twn/core/services.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "twn/core/services.h"
#include "winlib/palette.h"

// ---------------------------------------------------------------------------
// Windows of the main program (their handles: twn/core/services.h).
// Creates the windows above; 0 on success, non-zero when one cannot be made
// (the caller reports "Need more memory.").
int build_windows();
// Hides every shown main-screen window and destroys all windows made by
// build_windows (shutdown).
void destroy_windows();

// Sets the colour table, clears the screen, shows the title row, the menu
// bar, the Duplicate Window and the three status windows, then refresh_status.
void setup_main_screen();

// ---------------------------------------------------------------------------
// Duplicate Window.
constexpr int DUP_ROWS = 14; // interior rows showing list entries
constexpr int32_t NO_MARK = -1;

struct DupView {
    uint32_t list_top = 0;          // entry on interior row 1
    uint16_t cursor_row = 0;        // 0..13
    uint32_t cursor_index = 0;      // list_top + cursor_row
    int32_t marked_index = NO_MARK; // entry marked with F6, or NO_MARK
    uint16_t path_offset = 0;       // first shown character of a long path
    uint32_t scale_index = 0;       // cursor_index where the position mark was last drawn
};
extern DupView g_dup_view;

// Row colours.
constexpr uint8_t ATTR_DUP_NORMAL = ATTR_WHITE_ON_MAGENTA;
constexpr uint8_t ATTR_DUP_CURSOR = ATTR_YELLOW_ON_BLUE;
constexpr uint8_t ATTR_DUP_MARKED = ATTR_YELLOW_ON_BRIGHT_MAGENTA;
constexpr uint8_t ATTR_DUP_CURSOR_MARKED = ATTR_YELLOW_ON_BRIGHT_BLUE;

// The 78-character text of entry `index` (lowers path_offset to fit the
// entry's path).
std::string format_row(uint32_t index);
// Draws interior rows 1..14 from list_top in the normal or marked colour.
void draw_rows();
// Draws entry `index` on interior row `row` (0..13) in full or only its
// colour; used by the file commands after changing an entry.
void draw_entry(uint32_t index, int row, uint8_t attr, bool full_text);
// Draws the entry `index` in its normal (or marked) colour when visible.
void redraw_entry(uint32_t index);
// Cursor bar and position mark after a change of the view; full_text draws
// the cursor row's text as well as its colour.
void draw_cursor_bar(bool full_text);
void draw_position_mark();
int move_cursor(uint16_t key); // Up or Down; 1 when the view changed
int page(uint16_t key);        // PgUp or PgDn; 1 when list_top changed
int go_home();
int go_end();
// Left (-1) or Right (+1): path_offset down to 0 or up to 67; the caller
// then draws the cursor row in full.
void scroll_path(int step);
// Re-shows the Duplicate Window at the top of the list (start of the loop).
void reset_dup_view();

// ---------------------------------------------------------------------------
// Host paths in view (host_line.cpp). What a row stands for on the host is
// shown on the line under the 80 x 25 screen (pc_set_extra_line) when the
// terminal has one, and in the message box on the H key.

// The host text of list entry index: the host path of its file; for an
// archive member the host path of its archive, " -> " and the member's
// name as stored. "" for a separator or past the list.
std::string entry_host_text(uint32_t index);
// Host text (UTF-8) for a DOS window: characters code page 437 has become
// those codes, any other one '?'; cut at the left behind "..." to width.
std::string host_text_for_box(std::string_view utf8, size_t width);
// The line under the screen shows the entry under the cursor bar (nothing
// when the list is empty).
void show_bar_host_line();
// The H key: the host text in the message box, which the next key removes
// (an empty text shows "No host path").
void show_host_message(std::string_view utf8);

// ---------------------------------------------------------------------------
// Command loop and menus.
struct MenuState {
    int16_t menu_mode = 0;
    int16_t menu_index = 0; // 0 Help, 1 Setup, 2 Run, 3 Analyze, 4 Exit
    int16_t item_index = 0;
    int16_t first_entry = 1;
};
extern MenuState g_menu;

// Runs until a scan, a resort or the exit is chosen; the caller reads
// g_state.keep_running and g_state.rescan_needed.
void command_loop();
// Returns a command key, or 0 when the menus were left with Esc.
uint16_t run_menus();
// Runs the command of one key as the command loop does. Returns 1 when the
// command loop must return to the main loop (scan, resort, exit).
int dispatch_key(uint16_t key);

// ---------------------------------------------------------------------------
// Tagging and marking.
extern uint32_t g_tagged_count; // tagged files in the duplicate list

int mark_current();   // 1 when the cursor row must be redrawn
int toggle_tag();     // 1 when the row must be redrawn
int clear_all_tags(); // always 1

// ---------------------------------------------------------------------------
// Dialogs of the command loop.

// The Set Scan Mask dialog (F3). 1 when a new mask was accepted, 0 when
// the user cancelled.
int set_scan_mask_dialog();

// The Write File List command (F9): the name dialog with its checks and
// messages, then the report. Runs in batch mode on queued keys as well.
void write_list_command();
