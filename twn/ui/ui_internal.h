// Pieces shared by the files of the main-screen module (not for other
// modules): the menu tables and the commands that other modules provide.
#pragma once

#include <cstdint>

// One item of a pull-down menu. A separator has no text.
struct MenuItem {
    const char* text; // as shown, with its hot key
    uint16_t key;     // command key produced by Enter (0: special item)
    int16_t help;     // help context for F1 (-1: the full help)
    char letter;      // command letter drawn highlighted, 0 for none
};

struct MenuDef {
    const char* title; // written over the menu bar when open
    int16_t title_col;
    int16_t x, width, height;
    const MenuItem* items;
    int16_t count;
};

// One command of the Duplicate Window's key table (commands.cpp): its key
// and what it does with it; 1 ends the command loop.
struct CommandKey {
    uint16_t key;
    int (*run)(uint16_t key);
};

constexpr int MENU_COUNT = 5;
extern const MenuDef MENUS[MENU_COUNT];
int16_t* menu_window_handle(int menu);

// Special item keys.
constexpr uint16_t MENU_KEY_FULL_HELP = 0xFFF1;
constexpr uint16_t MENU_KEY_HELP_TOPICS = 0xFFF2;
constexpr uint16_t MENU_KEY_DISK_STATS = 0xFFF3;

// Texts of the compare result codes 0..13 (nullptr: nothing shown).
const char* byte_compare_message(int code);
const char* text_compare_message(int code);

// Line-end-free key reader for the engines of the window library.
uint16_t ui_read_key_fn();

// Creates the pull-down window of one menu (menus.cpp); the handle is kept
// in g_windows. false when it cannot be made.
bool create_menu_window(int menu);
bool create_menu_bar_window();
bool create_scan_modes_window();
// The menu bar redrawn from its image.
void restore_menu_bar();
// The F4 scan mode list (menus.cpp).
void scan_mode_list();
