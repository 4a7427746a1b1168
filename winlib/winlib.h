// The window library: screen, cursor, speaker and timer access; windows
// drawn from screen images; key codes, the one-line field editor and the
// pick list. Both programs (TWN and install) carry it.
//
// How the PC maps onto this host (platform/pc/pc.h):
// - Video memory is pc_video(), 4000 bytes, 80 x 25 cells of (character,
//   attribute). The segment choice B000h (MONO) / B800h (all others) selects
//   the same array here; the segment value is still kept and reported
//   (video_segment) for whoever shows or logs it. The file viewer writes its
//   text page straight into video_memory().
// - detect_adapter: MONO when bits 4-5 of the equipment word
//   (pc_bda_read(0x10)) are 11b, else VGA. The backend sets those bits for a
//   terminal without colours.
// - Snow removal: the flag and the wrapping of screen updates exist;
//   wait_retrace / video_off / video_on are cheap no-ops on a terminal.
// - tone: timed on the host clock (pc_delay_ms). 100 Hz or more with sound on
//   rings pc_bell(); every tone lasts about 5 ms.
// - The timer-tick handler counts on the host clock: elapsed_ticks() is
//   derived from pc_ticks() (18.2 a second) and read and reset by the caller.
// - key_waiting() is pc_key_waiting().
// - The scroll guard: a child program cannot reach our screen on this host
//   (its output is captured or it runs on the suspended terminal), so the
//   guard is the flag alone plus the decision rule scroll_guard_swallows().
//
// Coordinates: block copies take 1-based inclusive screen coordinates
// (columns 1..80, rows 1..25); scroll_rect_* take 0-based ones; window output
// takes window-relative 0-based (column, row), (0, 0) being the frame corner.
// Nothing clips: callers stay inside the screen and the window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/pc/pc.h"
#include "winlib/palette.h"

// =========================================================== screen access

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int ROW_STRIDE = 160; // bytes per screen row

constexpr uint16_t MONO_SEGMENT = 0xB000;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;

enum class AdapterClass : int16_t { MONO = 1, CGA = 2, EGA = 3, VGA = 4 };

// Library-wide state: one instance, g_winlib. The main program sets
// mono_attributes (from "/mono", before the first window is created) and
// toggles snow_removal; the rest belongs to the library.
struct WinlibState {
    AdapterClass adapter = AdapterClass::CGA; // settled by the first create_window
    int16_t mono_attributes = 0;              // 1: every attribute passes through mono_attr()
    int16_t snow_removal = 0; // 1: screen updates wrapped in retrace wait + video off/on
    int16_t cursor_hide_count = 0;
    uint16_t saved_cursor_shape = 0xFFFF; // start << 8 | end; 0xFFFF = not captured yet
    uint8_t saved_cursor_row = 0;
    uint8_t saved_cursor_col = 0;
    int16_t scroll_guard_active = 0; // used when no program flag is bound
    int16_t scroll_guard_installed = 0;
    uint16_t tick_count = 0;                    // 16-bit tick count of the calibration
    uint32_t loops_per_ms = 1;                  // kept for the record; timing uses the host clock
    int16_t calibrated = 0;                     // set by the first tone of 100 Hz or more
    uint64_t tone_end_us = 0;                   // end of a tone still sounding (pc_clock_us)
    int16_t sound_enabled = 1;                  // used when no program flag is bound
    const int16_t* sounds_on = nullptr;         // bound program flag (g_state.sounds_on)
    const int16_t* scroll_guard_flag = nullptr; // bound program flag (g_state.scroll_guard_active)
};
extern WinlibState g_winlib;

// The main program keeps its own sound and scroll-guard flags (g_state); bind
// them once at start-up so tone() and the guard read them directly:
//   bind_program_flags(&g_state.sounds_on, &g_state.scroll_guard_active);
// Either pointer may be null: the library's own field is used instead.
void bind_program_flags(const int16_t* sounds_on, const int16_t* scroll_guard_active);
// True when tones are audible (the bound flag, else g_winlib.sound_enabled).
bool sound_enabled();

// Video memory (pc_video()) and the segment chosen for the adapter class.
uint8_t* video_memory();
uint16_t video_segment();

// Copies between a cell buffer ((right-left+1) cells per row, row-major, no
// gap) and a screen rectangle, 1-based inclusive.
void get_block(int left, int top, int right, int bottom, uint8_t* cells);
void put_block(int left, int top, int right, int bottom, const uint8_t* cells);
// 0-based top-left (column, row): rows row+1..row+height-1 move one row up
// (the last row keeps its old content) / rows row..row+height-2 move one row
// down (the first row keeps its old content).
void scroll_rect_up(int column, int row, int width, int height);
void scroll_rect_down(int column, int row, int width, int height);

AdapterClass detect_adapter();

struct VideoMode {
    uint8_t mode;    // BIOS mode number
    uint8_t columns; // text columns
    uint8_t page;    // active display page
    uint8_t rows;    // text rows (screen_rows())
};
VideoMode get_video_mode();
void set_video_mode(uint8_t mode);
// EGA/VGA: BIOS byte 84h + 1; other classes 25; below 12 gives 25.
int screen_rows();

// Snow removal pieces (no-ops on the host, see above).
void wait_retrace();
void video_off();
void video_on();

// ================================================================= cursor

struct CursorState {
    uint8_t start; // start scan line (bit 5 set = hidden)
    uint8_t end;   // end scan line
    uint8_t row;   // 0-based, page 0
    uint8_t col;
};
constexpr uint16_t CURSOR_HIDDEN_SHAPE = 0x2000;

void get_cursor_shape(uint8_t* start, uint8_t* end);
void set_cursor_shape(uint8_t start, uint8_t end);
// 0-based screen position of the cursor.
void set_cursor_pos(uint8_t row, uint8_t col);
void get_cursor_pos(uint8_t* row, uint8_t* col);
CursorState save_cursor();
void restore_cursor(const CursorState& state); // shape first, then position
// Nesting hide/show: visible again only at the outermost show_cursor, at the
// position of the outermost hide_cursor.
void hide_cursor();
void show_cursor();
// Re-applies the hidden or saved shape the count calls for (after a child).
void refresh_cursor();

// ================================================== keyboard, guard, sound

// True when a keystroke waits; it is not consumed.
bool key_waiting();

// The guard on the video services. install/remove are balanced by the main
// program (start-up and every exit path).
void install_scroll_guard();
void remove_scroll_guard();
// The guard's rule for one video request: true when it is discarded (guard
// installed and active, AH = 06h or 07h, AL != 0).
bool scroll_guard_swallows(uint8_t ah, uint8_t al);

// One short tone (about 5 ms), or a silent pause of the same length below
// 100 Hz or with sound off. Below 100 Hz before the first calibrated tone the
// pause is next to nothing, as the uncalibrated busy loop would be.
// The first tone of 100 Hz or more (the start-up tone) sounds while the
// program goes on, as a PC speaker does once its gate is open: the host
// clock needs no calibrating loop, so nothing waits for it but the next
// tone, which begins only once it has ended. Every other tone returns when
// it has ended.
void tone(uint16_t frequency);
// The error blip, the one reaction to every refused key and every error.
constexpr uint16_t ERROR_BLIP = 2000;
inline void error_blip() {
    tone(ERROR_BLIP);
}

// Timer ticks (18.2 a second) counted since the last reset.
uint32_t elapsed_ticks();
void reset_elapsed_ticks();
void set_elapsed_ticks(uint32_t value);

// ================================================= windows, screen images

constexpr int MAX_WINDOWS = 50;
constexpr uint8_t SHADOW_ATTR = ATTR_DARK_GREY; // every shadowed window uses dark grey on black

// Window record flags.
enum : uint8_t {
    WINDOW_HAS_SHADOW = 0x01,
    WINDOW_SHOWN = 0x02,
};

struct WindowRecord {
    int16_t x;              // 0-based screen column of the top-left cell
    int16_t y;              // 0-based screen row of the top-left cell
    int16_t width;          // cells per row
    int16_t height;         // rows
    uint8_t* image;         // width x height cells, owned by the caller
    uint8_t* saved;         // the screen under the window while shown; null = free slot
    uint8_t* shadow_bottom; // width cells
    uint8_t* shadow_right;  // 2 x (height - 1) cells
    uint8_t flags;
    uint8_t shadow_attr;
};
extern std::array<WindowRecord, MAX_WINDOWS> g_window_table;

// Common results of the window operations.
enum : int {
    WIN_OK = 0,
    WIN_WRONG_STATE = -1, // not shown (output), already shown / not shown (show / hide)
    WIN_INVALID = -2,     // handle outside 0..49 or a free slot
    WIN_NOTHING = -3,     // empty text, zero count
    WIN_NO_SLOT = -1,     // create_window: all 50 slots used
    WIN_NO_MEMORY = -2,   // create_window: a buffer could not be allocated
};

// Monochrome mapping: background bits 4-6 of 4 or more -> 70h, else 07h;
// bit 7 (blink) kept. map_attr applies it only when the mono flag is set.
constexpr uint8_t mono_attr(uint8_t attr) {
    return static_cast<uint8_t>((attr & 0x80) |
                                (((attr >> 4) & 7) >= 4 ? ATTR_BLACK_ON_GREY : ATTR_PLAIN));
}
uint8_t map_attr(uint8_t attr);

// Creates a hidden window over an image of width x height cells. The image
// is not copied: the window keeps the pointer, and with the mono flag its
// attributes are converted in place once (so images are writable arrays).
// The first call of the run detects the adapter and fixes the video mode.
// shadow: bit 0 = drop shadow (2 columns right, 1 row below), painted with
// shadow_attr. Result: handle 0..49, -1 no free slot, -2 out of memory.
int create_window(int x, int y, int width, int height, uint8_t shadow, uint8_t shadow_attr,
                  uint8_t* image);
// 0; -1 for an invalid handle or free slot. A shown window is hidden first.
int destroy_window(int handle);
// 0; -1 already shown (nothing saved); -2 invalid.
int show_window(int handle);
// 0; -1 not shown; -2 invalid.
int hide_window(int handle);
bool window_is_shown(int handle);
// The record of a created window, null for an invalid handle or free slot.
const WindowRecord* window_record(int handle);

// Text output, window-relative; every single output at most 80 characters.
// Results 0, -1 not shown, -2 invalid, -3 nothing to write.
int print_at(int handle, int column, int row, const char* text); // keeps attributes
int printf_at(int handle, int column, int row, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int put_char_at(int handle, int column, int row, uint8_t ch); // keeps the attribute
int print_attr_at(int handle, int column, int row, uint8_t attr, const char* text);
int printf_attr_at(int handle, int column, int row, uint8_t attr, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int put_cell_at(int handle, int column, int row, uint8_t attr, uint8_t ch);
// Gives count cells the attribute, keeping their characters (highlight bars).
int set_attr_at(int handle, int column, int row, uint8_t attr, int count);
// Redraws window row `row` from the image. 0, -1, -2.
int restore_row(int handle, int row);
// Moves the interior (the window less a one-cell frame) one line: direction
// 0 up, nonzero down; the freed line keeps its old content. 0, -2; a hidden
// window is left alone.
int scroll_window(int handle, int direction);

// ---- screen image helpers (building images in code, tests)

// Code page 437 <-> Unicode.
char32_t cp437_to_unicode(uint8_t ch);
// The CP437 code of a Unicode character, '?' when it has none.
uint8_t cp437_from_unicode(char32_t cp);
// Whether two texts are the same but for the case of ASCII letters (an
// option such as "/MONO" as the user typed it).
bool equals_ignoring_case(std::string_view a, std::string_view b);
// Fills a whole image with one cell.
void image_fill(uint8_t* image, int width, int height, uint8_t ch, uint8_t attr);
// Writes UTF-8 text (box characters and the like converted to CP437) into
// an image at (column, row); attr < 0 keeps the attributes. Text past the
// row's end is cut. Returns the number of cells written.
int image_text(uint8_t* image, int width, int height, int column, int row, std::string_view utf8,
               int attr = -1);
// Sets count attributes of row `row` from column on.
void image_attr(uint8_t* image, int width, int height, int column, int row, int count,
                uint8_t attr);
// Draws a frame round the rectangle (column, row, w, h) of the image:
// style 1 single lines, 2 double lines; keeps the inside.
void image_frame(uint8_t* image, int width, int height, int column, int row, int w, int h,
                 int style, uint8_t attr);

// =============================================================== key codes
//
// A character key gives its character code; a key without one its BIOS scan
// code x 256; with Ctrl held the main program's reader gives 8000h OR the
// character code (Ctrl-C 8003h, a Ctrl cursor or function key 8000h).

constexpr uint16_t KEY_CTRL = 0x8000;
constexpr uint16_t KEY_CTRL_C = 0x8003;
constexpr uint16_t KEY_CTRL_Z = 0x801A;

constexpr uint16_t KEY_BACKSPACE = 0x08;
constexpr uint16_t KEY_TAB = 0x09;
constexpr uint16_t KEY_ENTER = 0x0D;
constexpr uint16_t KEY_ESC = 0x1B;
constexpr uint16_t KEY_SPACE = 0x20;

constexpr uint16_t KEY_F1 = 0x3B00;
constexpr uint16_t KEY_F2 = 0x3C00;
constexpr uint16_t KEY_F3 = 0x3D00;
constexpr uint16_t KEY_F4 = 0x3E00;
constexpr uint16_t KEY_F5 = 0x3F00;
constexpr uint16_t KEY_F6 = 0x4000;
constexpr uint16_t KEY_F7 = 0x4100;
constexpr uint16_t KEY_F8 = 0x4200;
constexpr uint16_t KEY_F9 = 0x4300;
constexpr uint16_t KEY_F10 = 0x4400;

constexpr uint16_t KEY_SHIFT_F1 = 0x5400;
constexpr uint16_t KEY_SHIFT_F2 = 0x5500;
constexpr uint16_t KEY_SHIFT_F3 = 0x5600;
constexpr uint16_t KEY_SHIFT_F4 = 0x5700;
constexpr uint16_t KEY_SHIFT_F5 = 0x5800;
constexpr uint16_t KEY_SHIFT_F6 = 0x5900;
constexpr uint16_t KEY_SHIFT_F7 = 0x5A00;
constexpr uint16_t KEY_SHIFT_F8 = 0x5B00;
constexpr uint16_t KEY_SHIFT_F9 = 0x5C00;
constexpr uint16_t KEY_SHIFT_F10 = 0x5D00;

constexpr uint16_t KEY_ALT_Q = 0x1000;
constexpr uint16_t KEY_ALT_W = 0x1100;
constexpr uint16_t KEY_ALT_E = 0x1200;
constexpr uint16_t KEY_ALT_R = 0x1300;
constexpr uint16_t KEY_ALT_T = 0x1400;
constexpr uint16_t KEY_ALT_Y = 0x1500;
constexpr uint16_t KEY_ALT_U = 0x1600;
constexpr uint16_t KEY_ALT_I = 0x1700;
constexpr uint16_t KEY_ALT_O = 0x1800;
constexpr uint16_t KEY_ALT_P = 0x1900;
constexpr uint16_t KEY_ALT_A = 0x1E00;
constexpr uint16_t KEY_ALT_S = 0x1F00;
constexpr uint16_t KEY_ALT_D = 0x2000;
constexpr uint16_t KEY_ALT_F = 0x2100;
constexpr uint16_t KEY_ALT_G = 0x2200;
constexpr uint16_t KEY_ALT_H = 0x2300;
constexpr uint16_t KEY_ALT_J = 0x2400;
constexpr uint16_t KEY_ALT_K = 0x2500;
constexpr uint16_t KEY_ALT_L = 0x2600;
constexpr uint16_t KEY_ALT_Z = 0x2C00;
constexpr uint16_t KEY_ALT_X = 0x2D00;
constexpr uint16_t KEY_ALT_C = 0x2E00;
constexpr uint16_t KEY_ALT_V = 0x2F00;
constexpr uint16_t KEY_ALT_B = 0x3000;
constexpr uint16_t KEY_ALT_N = 0x3100;
constexpr uint16_t KEY_ALT_M = 0x3200;

constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INS = 0x5200;
constexpr uint16_t KEY_DEL = 0x5300;
// Ctrl with a cursor key, as a reader without the Ctrl flag gives them (the
// viewer, the installer): their BIOS scan codes x 256.
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;
constexpr uint16_t KEY_CTRL_PGDN = 0x7600;
constexpr uint16_t KEY_CTRL_HOME = 0x7700;
constexpr uint16_t KEY_CTRL_PGUP = 0x8400;

// The key code of a BIOS keystroke (pc_read_key()): with ctrl_flag (the main
// program's reader) a key with Ctrl held gives 8000h | character; without it
// (the installer) Ctrl keys give their control characters.
uint16_t key_code_of(const PcKey& key, bool ctrl_flag);

// =========================================================== field editor

// Allowed-character sets.
// Paths, file names, masks and program names (use with upper-casing on):
constexpr const char* PATH_CHARS = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?.*\\:";
// Parameters and free text (upper-casing off; begins with a blank):
constexpr const char* TEXT_CHARS = " !#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "abcdefghijklmnopqrstuvwxyz^_`{}~?.*\\/=:";

// Key source of both engines: returns the next key code.
using KeyReader = std::function<uint16_t()>;
// Help callback for F1 (may be empty).
using HelpCallback = std::function<void()>;
// Told about every refused key or action (may be empty): one of the
// EDIT_REJECT_* codes or the raw key code (0..FFFFh). Nonzero = stop.
using RejectCallback = std::function<int(int code)>;

// edit_field results.
enum : int {
    EDIT_ENTER = 1, // buffer trimmed of trailing blanks
    EDIT_ESC = 0,   // buffer keeps the edits, blank-padded to width
    EDIT_NOT_SHOWN = -1,
    EDIT_INVALID_WINDOW = -2,
    EDIT_ZERO_WIDTH = -3,
    EDIT_NO_KEY_SOURCE = -4,
    EDIT_STOPPED = -5, // on_reject answered nonzero
};
// Codes passed to on_reject besides raw key codes.
enum : int {
    EDIT_REJECT_NO_HELP = -1, // F1 without on_help
    EDIT_REJECT_MOVE = -2,    // impossible cursor move, or a character into a full field
    EDIT_REJECT_CTRL = -3,    // Ctrl cursor / function key (8000h) or Ctrl-C (8003h)
};

// One-line editor over `buffer` (at least width + 1 bytes) at window-relative
// (column, row). The first key, if a character at position 0, replaces the
// old text. Ins toggles insert mode (cursor: lower half block). In a field
// whose allowed set has no blank, Right stops at blanks. Every exit restores
// the cursor shape and position of entry.
int edit_field(int handle, char* buffer, int width, int column, int row, const char* allowed,
               int upper_case, const HelpCallback& on_help, const KeyReader& read_key,
               const RejectCallback& on_reject);

// ================================================================ pick list

// Fills buffer (82 bytes) with the text of item `index`; called for every
// visible row, also past the last item (it must blank those itself).
using ItemFormatter = std::function<void(char* buffer, int32_t index)>;

// pick_list results besides the ending key code (0..FFFFh).
enum : int {
    PICK_NOT_SHOWN = -1,
    PICK_INVALID_WINDOW = -2,
    PICK_NO_ITEMS = -3,
    PICK_NO_KEY_SOURCE = -4,
};

// A scrolling list at window-relative (column, row), `rows` visible rows of
// `width` characters over `count` items, the bar in `highlight`. Home, Up,
// PgUp, End, Down and PgDn move; any other key ends it: *result = index of
// the highlighted item, the key code is returned. Items come from `format`
// when given, else from `items`. Reopened on the same window as last time,
// it starts on the item it was left on; another window starts at item 0.
int pick_list(int handle, int column, int row, int width, int rows, int32_t count,
              uint8_t highlight, int32_t* result, const ItemFormatter& format,
              const KeyReader& read_key, const char* const* items);
// Forgets the remembered window and position (next pick_list starts at 0).
void pick_list_forget();
