// The command loop: reads one key at a time, runs the command of every hot
// key and every menu item, and returns to the main loop for a scan, a
// resort or the exit.
#include "platform/pc/pc.h"
#include "twn/editors/editors.h"
#include "twn/editors/shell.h"
#include "twn/help/help.h"
#include "twn/report/report.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "twn/ui/ui_internal.h"
#include "winlib/winlib.h"

namespace {

constexpr const char* EMPTY_LIST = "No duplicate files in list.  Function cancelled.";

// What the next pass draws: nothing, the cursor bar's colour, or its text.
enum class Redraw { NONE, BAR, FULL };
Redraw g_redraw = Redraw::NONE;

void request(Redraw r) {
    if (r > g_redraw) g_redraw = r;
}

// Keys typed ahead are kept, so that a quick burst of Down Down Down moves
// three rows and a key typed during a redraw is never lost. Only a command
// that kept the user waiting (a scan, a compare, a view: about a quarter
// of a second, 5 ticks, or more) has its waiting keys thrown away, so that
// a key held down through it does not run on afterwards.
constexpr uint32_t WAITED_TICKS = 5;
uint32_t g_command_start = 0; // pc_ticks when the running command's key came
bool g_command_running = false;

void flush_after_long_command() {
    if (g_command_running && pc_ticks() - g_command_start >= WAITED_TICKS) flush_keyboard();
    g_command_running = false;
}

void command_started() {
    g_command_start = pc_ticks();
    g_command_running = true;
}

// Alt-X. Returns 1 when the exit is confirmed.
int exit_question() {
    if (g_state.batch_mode) queue_key('Y');
    for (;;) {
        show_message("Are you sure you want to EXIT TWN (y/N) ?");
        const uint16_t key = read_key();
        if (key == 'Y' || key == 'y') {
            show_message();
            g_state.rescan_needed = 0;
            g_state.keep_running = 0;
            return 1;
        }
        if (key == KEY_F1) {
            show_help(HELP_EXIT);
            continue;
        }
        show_message();
        return 0;
    }
}

// F5. Returns 1 when a scan is to start.
int begin_scan() {
    g_dup_view.path_offset = 0;
    reset_drive_iterator();
    if (next_selected_drive() == 0) {
        alert("A disk drive must be selected to begin processing");
        return 0;
    }
    reset_drive_iterator();
    g_state.rescan_needed = 1;
    return 1;
}

// Shift-F5: a new grouping of the scanned files, or a scan when there are none.
int resort() {
    g_dup_view.path_offset = 0;
    reset_drive_iterator();
    if (g_state.rescan_needed) return begin_scan();
    clear_all_tags();
    return 1;
}

void report_compare(const char* text) {
    if (text) alert(text);
}

void untag_all() {
    if (g_dup_entry_count == 0) {
        alert(EMPTY_LIST);
        return;
    }
    if (g_tagged_count == 0) {
        alert("No files have been tagged.  Function cancelled.");
        return;
    }
    g_dup_view.path_offset = 0;
    clear_all_tags();
    draw_rows();
}

int move_bar(uint16_t key) {
    if (move_cursor(key)) request(Redraw::BAR);
    return 0;
}

int page_bar(uint16_t key) {
    if (page(key)) request(Redraw::BAR);
    return 0;
}

int scroll_bar_path(uint16_t key) {
    scroll_path(key == KEY_LEFT ? -1 : 1);
    request(Redraw::FULL);
    return 0;
}

void delete_command() {
    const int tagged = delete_tagged();
    if (tagged == 2) return; // the deletion was called off: nothing changed
    if (tagged == 0) {
        g_dup_view.list_top = 0;
        g_dup_view.cursor_row = 0;
        g_dup_view.path_offset = 0;
        reset_dup_view();
    } else {
        g_dup_view.path_offset = 0;
        delete_current();
    }
    refresh_status();
}

} // namespace

namespace {

// The menus in their bar order: Help, Setup, Run, Analyze, Exit.
constexpr uint16_t MENU_BAR_KEYS[MENU_COUNT] = {KEY_ALT_H, KEY_ALT_S, KEY_ALT_R, KEY_ALT_A,
                                                KEY_ALT_E};

int open_menu(uint16_t key) {
    int16_t index = 0;
    while (index < MENU_COUNT && MENU_BAR_KEYS[index] != key)
        ++index;
    g_menu.menu_mode = 1;
    if (index < MENU_COUNT) g_menu.menu_index = index;
    return 0;
}

// The Duplicate Window's commands by key, beside the menus' tables (the
// menus give the same keys); a letter stands for both its cases. A command
// returns 1 when the command loop ends (a scan, a resort, the exit).
constexpr CommandKey COMMAND_KEYS[] = {
    {KEY_ESC, open_menu},
    {KEY_ALT_H, open_menu},
    {KEY_ALT_S, open_menu},
    {KEY_ALT_R, open_menu},
    {KEY_ALT_A, open_menu},
    {KEY_ALT_E, open_menu},
    {KEY_ALT_X, [](uint16_t) { return exit_question(); }},
    {KEY_F1,
     [](uint16_t) {
         show_help(HELP_DUPE_WINDOW_1);
         return 0;
     }},
    {KEY_SHIFT_F1,
     [](uint16_t) {
         pick_help_topic();
         return 0;
     }},
    {KEY_F2,
     [](uint16_t) {
         choose_disks();
         return 0;
     }},
    {KEY_F3,
     [](uint16_t) {
         if (set_scan_mask_dialog() == 1) g_dup_view.path_offset = 0;
         refresh_status();
         request(Redraw::FULL);
         return 0;
     }},
    {KEY_F4,
     [](uint16_t) {
         scan_mode_list();
         return 0;
     }},
    {KEY_F5, [](uint16_t) { return begin_scan(); }},
    {KEY_SHIFT_F5, [](uint16_t) { return resort(); }},
    {KEY_F6,
     [](uint16_t) {
         if (mark_current()) request(Redraw::BAR);
         return 0;
     }},
    {KEY_F7,
     [](uint16_t) {
         report_compare(
             byte_compare_message(byte_compare(g_dup_view.marked_index, g_dup_view.cursor_index)));
         return 0;
     }},
    {KEY_F8,
     [](uint16_t) {
         delete_command();
         request(Redraw::FULL);
         return 0;
     }},
    {KEY_F9,
     [](uint16_t) {
         write_list_command();
         return 0;
     }},
    {KEY_F10,
     [](uint16_t) {
         view_current();
         return 0;
     }},
    {'A',
     [](uint16_t) {
         edit_definitions();
         return 0;
     }},
    {'C',
     [](uint16_t) {
         edit_compare_definition();
         return 0;
     }},
    {'F',
     [](uint16_t) {
         report_compare(
             text_compare_message(text_compare(g_dup_view.marked_index, g_dup_view.cursor_index)));
         return 0;
     }},
    // The host path of the row under the bar, for a terminal that has no
    // row under the screen to show it always.
    {'H',
     [](uint16_t) {
         if (g_dup_entry_count == 0)
             alert(EMPTY_LIST);
         else
             show_host_message(entry_host_text(g_dup_view.list_top + g_dup_view.cursor_row));
         return 0;
     }},
    // Keep One and Link Tagged draw the rows before they tell what they
    // did, and the bar is only coloured afterwards, so the message stays
    // readable.
    {'K',
     [](uint16_t) {
         keep_one();
         return 0;
     }},
    {'L',
     [](uint16_t) {
         link_tagged(true);
         refresh_status();
         return 0;
     }},
    {'N',
     [](uint16_t) {
         g_state.sounds_on = int16_t(!g_state.sounds_on);
         alert(g_state.sounds_on ? "Sounds are now ON" : "Sounds are now OFF");
         return 0;
     }},
    {'R',
     [](uint16_t) {
         const int result = show_results(g_state.capture_path, "Output from last spawned program");
         if (result == -1 || result == -2) alert("No output available");
         return 0;
     }},
    {'S',
     [](uint16_t) {
         shell_to_dos();
         return 0;
     }},
    {'T',
     [](uint16_t) {
         if (toggle_tag()) request(Redraw::FULL);
         if (!g_menu.menu_mode) queue_key(KEY_DOWN);
         return 0;
     }},
    {'U',
     [](uint16_t) {
         untag_all();
         request(Redraw::FULL);
         return 0;
     }},
    {'W',
     [](uint16_t) {
         g_winlib.snow_removal = int16_t(!g_winlib.snow_removal);
         alert(g_winlib.snow_removal ? "Snow removal is now ON" : "Snow removal is now OFF");
         return 0;
     }},
    {KEY_UP, move_bar},
    {KEY_DOWN, move_bar},
    {KEY_PGUP, page_bar},
    {KEY_PGDN, page_bar},
    {KEY_HOME,
     [](uint16_t) {
         g_dup_view.path_offset = 0;
         if (go_home()) request(Redraw::BAR);
         return 0;
     }},
    {KEY_END,
     [](uint16_t) {
         g_dup_view.path_offset = 0;
         if (go_end()) request(Redraw::BAR);
         return 0;
     }},
    {KEY_LEFT, scroll_bar_path},
    {KEY_RIGHT, scroll_bar_path},
};

} // namespace

int dispatch_key(uint16_t key) {
    const uint16_t command = key >= 'a' && key <= 'z' ? uint16_t(key - 'a' + 'A') : key;
    for (const CommandKey& c : COMMAND_KEYS)
        if (c.key == command) return c.run(key);
    error_blip();
    return 0;
}

void command_loop() {
    DupView& v = g_dup_view;
    v.marked_index = NO_MARK;
    show_message();
    end_progress();
    // Every entry follows a scan or an analysis, which leave no file tagged.
    g_tagged_count = 0;
    if (window_is_shown(g_windows.dup_window)) hide_window(g_windows.dup_window);
    show_window(g_windows.dup_window);
    refresh_status();

    g_redraw = g_menu.first_entry ? Redraw::NONE : Redraw::FULL;
    g_menu.first_entry = 0;
    refresh_dup_totals();
    v.list_top = 0;
    v.cursor_row = 0;
    draw_rows();

    for (;;) {
        v.cursor_index = v.list_top + v.cursor_row;
        if (g_redraw != Redraw::NONE && g_dup_entry_count > 0)
            draw_cursor_bar(g_redraw == Redraw::FULL);
        g_redraw = Redraw::NONE;
        show_bar_host_line();

        flush_after_long_command();
        uint16_t key;
        if (g_menu.menu_mode) {
            key = run_menus();
            if (key == 0) continue;
        } else {
            key = read_key();
        }
        command_started();
        show_message();

        if ((key & KEY_CTRL) && (key & 0xFF)) {
            const int low = key & 0xFF;
            if (low >= 3 && low <= 26 && !log_disk(low - 1)) alert("Can't log to disk");
            continue;
        }
        if (dispatch_key(key)) {
            // A scan, a resort or the exit: the bar is gone.
            pc_set_extra_line("");
            return;
        }
        // The cursor bar is drawn again after every command: dialogs and
        // messages restore the rows under them, and the bar may have moved.
        request(Redraw::BAR);
    }
}
