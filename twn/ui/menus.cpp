// The menu bar, the five pull-down menus and the scan mode list.
#include <cstring>

#include "twn/analysis/analysis.h"
#include "twn/help/help.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "winlib/screen_image.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "twn/ui/ui_internal.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

using namespace ui_image;

// Draws the menu bar, the pull-down menus and the scan mode list from the tables below, and runs
// the keyboard loop that works them. The create functions hand the pictures to create_window and
// keep the handles in g_windows, so they must succeed before run_menus or scan_mode_list is
// called. run_menus carries out no command itself apart from help and the disk pick: it returns a
// key code for its caller to act on. g_menu keeps the open menu and item between calls, which lets
// a menu reopen where it was left.
MenuState g_menu;

namespace {

// The inside of a 20 column menu, without its two frame columns.
constexpr int HIGHLIGHT_CELLS = 18;
constexpr int ITEM_COLUMN = 2;

// A null text marks a separator: make_menu draws a rule for it and next_item steps over it.
constexpr MenuItem SEPARATOR = {nullptr, 0, 0, 0};

// Each item holds its text, the key code Enter returns, the help topic for F1 (negative for the
// full help) and the letter to paint red, 0 for none.
constexpr MenuItem HELP_ITEMS[] = {
    {"Full Help     F1", MENU_KEY_FULL_HELP, -1, 0},
    {"Topics    Shf-F1", MENU_KEY_HELP_TOPICS, 37, 0},
};
// The lower case 'w' is there for the text search: it finds the w of "Snow" at index 3, while the
// key returned is still 'W'.
constexpr MenuItem SETUP_ITEMS[] = {
    {"Select Disks  F2", KEY_F2, 1, 0},
    {"Scan Mask     F3", KEY_F3, 2, 0},
    {"Scan Mode     F4", KEY_F4, 3, 0},
    SEPARATOR,
    {"Archive Laws", 'A', 4, 'A'},
    {"FC.EXE Laws", 'C', 40, 'C'},
    SEPARATOR,
    {"Noise Toggle", 'N', 36, 'N'},
    {"Snow Removal", 'W', 44, 'w'},
};
constexpr MenuItem RUN_ITEMS[] = {
    {"Begin Scan    F5", KEY_F5, 6, 0},
    {"Resort    Shf-F5", KEY_SHIFT_F5, 38, 0},
};
constexpr MenuItem ANALYZE_ITEMS[] = {
    {"Mark          F6", KEY_F6, 5, 0},
    {"Tag file", 'T', 10, 'T'},
    {"Untag ALL", 'U', 11, 'U'},
    {"Keep One", 'K', HELP_KEEP_ONE, 'K'},
    SEPARATOR,
    {"Bin Compare   F7", KEY_F7, 16, 0},
    {"FC.EXE Compare", 'F', 12, 'F'},
    {"Delete        F8", KEY_F8, 7, 0},
    {"Link Tagged", 'L', HELP_LINK, 'L'},
    {"Output List   F9", KEY_F9, 8, 0},
    {"View         F10", KEY_F10, 9, 0},
    SEPARATOR,
    {"Disk Stats  ^C-Z", MENU_KEY_DISK_STATS, 14, 0},
    {"See Results", 'R', 17, 'R'},
};
constexpr MenuItem EXIT_ITEMS[] = {
    {"Exit TWN   Alt-X", KEY_ALT_X, 15, 0},
    {"Dos Shell", 'S', 13, 'S'},
};

template <size_t N> constexpr int16_t count_of(const MenuItem (&)[N]) {
    return int16_t(N);
}

// Needs a real string; make_menu therefore deals with separators before it calls this.
constexpr std::string_view view_of(const char* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return std::string_view(s, n);
}

// Menu bar titles: the word starts one column after its highlighted title.
constexpr const char* BAR_WORDS[MENU_COUNT] = {"Help", "Setup", "Run", "Analyze", "Exit"};

// H must be N + 2, since item i is drawn on row i + 1 between the two frame rows. The rest of the
// code relies on that same offset.
template <int W, int H, size_t N> constexpr auto make_menu(const MenuItem (&items)[N]) {
    Image<W, H> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    for (size_t i = 0; i < N; ++i) {
        const int row = int(i) + 1;
        if (!items[i].text) {
            im.separator(row, Frame::SINGLE, ATTR_BLACK_ON_GREY);
            continue;
        }
        const std::string_view text = view_of(items[i].text);
        im.text(ITEM_COLUMN, row, text, ATTR_BLACK_ON_GREY);
        if (items[i].letter) {
            // The command letter: its first occurrence, upper case preferred.
            size_t at = text.find(items[i].letter);
            // A letter missing from the text falls back to the first character. When found, 'C' in
            // "FC.EXE Laws" is at index 1, so column 3 turns red.
            if (at == std::string_view::npos) at = 0;
            im.attr(ITEM_COLUMN + int(at), row, 1, ATTR_RED_ON_GREY);
        }
    }
    return im;
}

constexpr auto make_menu_bar() {
    Image<80, 1> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    // These must equal the title columns in MENUS. The bright title " Help " starts at 8 with a
    // blank, so its H falls on the H drawn here at 9.
    constexpr int cols[MENU_COUNT] = {8, 21, 37, 50, 66};
    for (int i = 0; i < MENU_COUNT; ++i) {
        im.text(cols[i] + 1, 0, view_of(BAR_WORDS[i]), ATTR_BLACK_ON_GREY);
        im.attr(cols[i] + 1, 0, 1, ATTR_RED_ON_GREY);
    }
    return im;
}

// Rows 1 to 7 stay blank for the list that scan_mode_list draws there; row 8 holds the key hint.
constexpr auto make_scan_modes() {
    Image<23, 10> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(0, " Scan Modes ", ATTR_RED_ON_GREY);
    im.centred(8, "Ret-Select  Esc-Quit", ATTR_BLACK_ON_GREY);
    return im;
}

// Each height is the item count plus two frame rows, so adding an item means changing it here and
// in MENUS: Setup has 9 entries and needs 11.
Image<20, 4> help_menu_image = make_menu<20, 4>(HELP_ITEMS);
Image<20, 11> setup_menu_image = make_menu<20, 11>(SETUP_ITEMS);
Image<20, 4> run_menu_image = make_menu<20, 4>(RUN_ITEMS);
Image<20, 16> analyze_menu_image = make_menu<20, 16>(ANALYZE_ITEMS);
Image<20, 4> exit_menu_image = make_menu<20, 4>(EXIT_ITEMS);
Image<80, 1> menu_bar_image = make_menu_bar();
Image<23, 10> scan_modes_image = make_scan_modes();

// The order of the cases must follow MENUS and menu_window_handle.
uint8_t* menu_image(int menu) {
    switch (menu) {
    case 0:
        return help_menu_image.data();
    case 1:
        return setup_menu_image.data();
    case 2:
        return run_menu_image.data();
    case 3:
        return analyze_menu_image.data();
    default:
        return exit_menu_image.data();
    }
}

bool is_separator(const MenuDef& m, int item) {
    return !m.items[item].text;
}

} // namespace

// Title, title column, window column, width, height, items and count. Exit opens at 58 and not
// under its title, because 66 + 20 would run past column 80.
const MenuDef MENUS[MENU_COUNT] = {
    {" Help ", 8, 8, 20, 4, HELP_ITEMS, count_of(HELP_ITEMS)},
    {" Setup ", 21, 21, 20, 11, SETUP_ITEMS, count_of(SETUP_ITEMS)},
    {" Run ", 37, 37, 20, 4, RUN_ITEMS, count_of(RUN_ITEMS)},
    {" Analyze ", 50, 50, 20, 16, ANALYZE_ITEMS, count_of(ANALYZE_ITEMS)},
    {" Exit ", 66, 58, 20, 4, EXIT_ITEMS, count_of(EXIT_ITEMS)},
};

// Returns the address of the handle, so that creation can store through it and run_menus can read
// it.
int16_t* menu_window_handle(int menu) {
    UiWindows& w = g_windows;
    switch (menu) {
    case 0:
        return &w.help_menu;
    case 1:
        return &w.setup_menu;
    case 2:
        return &w.run_menu;
    case 3:
        return &w.analyze_menu;
    default:
        return &w.exit_menu;
    }
}

// The window goes on row 1, just below the bar. On failure the stored handle is left as it was.
bool create_menu_window(int menu) {
    const MenuDef& m = MENUS[menu];
    const int h = create_window(m.x, 1, m.width, m.height, 1, SHADOW_ATTR, menu_image(menu));
    if (h < 0) return false;
    *menu_window_handle(menu) = int16_t(h);
    return true;
}

bool create_menu_bar_window() {
    const int h = create_window(0, 0, 80, 1, 0, SHADOW_ATTR, menu_bar_image.data());
    if (h < 0) return false;
    g_windows.menu_bar = int16_t(h);
    return true;
}

bool create_scan_modes_window() {
    const int h = create_window(24, 7, 23, 10, 1, SHADOW_ATTR, scan_modes_image.data());
    if (h < 0) return false;
    g_windows.scan_modes = int16_t(h);
    return true;
}

// Redrawing the row removes the bright title of whichever menu was open.
void restore_menu_bar() {
    restore_row(g_windows.menu_bar, 0);
}

// ------------------------------------------------------------ run_menus

namespace {

// Wraps at both ends and goes on until it meets a real item, so a menu needs at least one. In
// Setup, down from 2 passes the separator at 3 and stops on 4.
int next_item(const MenuDef& m, int item, int step) {
    do {
        item += step;
        if (item >= m.count) item = 0;
        if (item < 0) item = m.count - 1;
    } while (is_separator(m, item));
    return item;
}

void highlight(int win, int item) {
    set_attr_at(win, 1, item + 1, ATTR_BRIGHT, HIGHLIGHT_CELLS);
}
// Restoring the row, rather than setting one colour, also brings back the red command letter.
void unhighlight(int win, int item) {
    restore_row(win, item + 1);
}

void close_menu(int win) {
    if (window_is_shown(win)) hide_window(win);
    restore_menu_bar();
}

} // namespace

// Returns the key of the chosen command, or 0 after Esc. Only Esc clears menu_mode; after a
// command it stays 1, which tells the caller that the menus are still in use.
uint16_t run_menus() {
    g_menu.menu_mode = 1;
    if (g_menu.menu_index > 4) g_menu.menu_index = 0;
    if (g_menu.menu_index < 0) g_menu.menu_index = 4;

    for (;;) {
        const MenuDef& m = MENUS[g_menu.menu_index];
        const int win = *menu_window_handle(g_menu.menu_index);
        restore_menu_bar();
        print_attr_at(g_windows.menu_bar, m.title_col, 0, ATTR_BRIGHT, m.title);
        if (!window_is_shown(win)) show_window(win);
        // The item index is shared by all menus: moving from item 13 of Analyze to Run, which has
        // two items, gives 1.
        if (g_menu.item_index > m.count - 1) g_menu.item_index = int16_t(m.count - 1);
        if (g_menu.item_index < 0) g_menu.item_index = 0;
        // The shared index may rest on a separator of this menu.
        if (is_separator(m, g_menu.item_index))
            g_menu.item_index = int16_t(next_item(m, g_menu.item_index, 1));
        highlight(win, g_menu.item_index);

        bool reopen = false;
        while (!reopen) {
            const uint16_t key = read_key();
            const MenuItem& item = m.items[g_menu.item_index];
            switch (key) {
            case KEY_DOWN:
            case KEY_UP:
                // Must come before the index changes, or the old row would stay bright.
                unhighlight(win, g_menu.item_index);
                g_menu.item_index =
                    int16_t(next_item(m, g_menu.item_index, key == KEY_DOWN ? 1 : -1));
                highlight(win, g_menu.item_index);
                break;
            case KEY_LEFT:
            case KEY_RIGHT:
                hide_window(win);
                // Adding 4 modulo 5 is one step left without going negative: from 0 it gives 4,
                // the Exit menu.
                g_menu.menu_index = int16_t((g_menu.menu_index + (key == KEY_RIGHT ? 1 : 4)) % 5);
                reopen = true;
                break;
            case KEY_F1:
                if (item.help < 0)
                    show_full_help();
                else
                    show_help(item.help);
                break;
            case KEY_ENTER:
                // The menu is taken down first, so the command starts on a screen without it.
                close_menu(win);
                if (item.key == MENU_KEY_FULL_HELP || item.key == MENU_KEY_HELP_TOPICS) {
                    if (item.key == MENU_KEY_FULL_HELP)
                        show_full_help();
                    else
                        pick_help_topic();
                    // Help is handled here and returns to the same menu and item.
                    reopen = true;
                    break;
                }
                if (item.key == MENU_KEY_DISK_STATS) {
                    const uint16_t drive_key = pick_stats_disk();
                    // menu_mode is still 1, so this Esc is what closes the menus when they next
                    // read a key. It is queued after the pick so that the pick does not receive
                    // it.
                    queue_key(KEY_ESC);
                    return drive_key;
                }
                return item.key;
            case KEY_ESC:
                close_menu(win);
                g_menu.menu_mode = 0;
                return 0;
            // Any other key closes the menu and is passed on, so hot keys and command letters work
            // from inside a menu too.
            default:
                close_menu(win);
                return key;
            }
        }
    }
}

// ------------------------------------------------------------ scan mode list

// The F4 list: Enter takes the highlighted mode, Esc keeps the current one.
void scan_mode_list() {
    const int win = g_windows.scan_modes;
    show_window(win);
    const char* items[SCAN_MODE_COUNT];
    for (int i = 0; i < SCAN_MODE_COUNT; ++i)
        items[i] = scan_mode_title(i);
    // A working copy: leaving by Esc or an error writes the old mode back unchanged.
    int16_t mode = g_state.scan_mode;
    for (;;) {
        int32_t chosen = 0;
        // The 21 by 7 area at 1, 1 is the blank part of the picture. Keys other than Enter and Esc
        // come back here and the list is entered again.
        const int key =
            pick_list(win, 1, 1, 21, 7, SCAN_MODE_COUNT, 0x6E, &chosen, {}, ui_read_key_fn, items);
        if (key < 0 || key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            if (chosen >= 0 && chosen < SCAN_MODE_COUNT) mode = int16_t(chosen);
            break;
        }
        if (key == KEY_F1)
            show_help(HELP_SCAN_MODE);
        else
            error_blip();
    }
    hide_window(win);
    g_state.scan_mode = mode;
    show_mode();
}
