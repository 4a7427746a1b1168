// The PC under the program: text video memory, video mode, cursor,
// keyboard, BIOS data bytes, timer ticks and the speaker.
//
// Video memory is the truth: the program writes cells into one array of
// 80 x 25 (character, attribute) byte pairs, code page 437, and the active
// backend (terminal or headless) shows it. Nothing here is drawn cell by
// cell: the terminal backend compares the array with what it last drew and
// sends only the changed cells, at once when the program reads a key or
// pauses, and at most every 1/30 s while it works: long work calls
// pc_present (or polls pc_key_waiting) where it updates its window.
//
// Host decisions of this layer:
// - The terminal switches into full-screen mode at the first key read or
//   pc_refresh, or at a pc_key_waiting poll once the program has run for a
//   quarter of a second (a batch run that works long enough shows its
//   progress; a usage error never switches the screen).
// - A lone Esc is the Esc key after 100 ms without a further byte (ESCDELAY
//   in milliseconds overrides, as for ncurses).
// - Bright foregrounds use colours 8-15 when the terminal has 16 colours and
//   128 colour pairs, else bold; attribute bit 7 blinks. A terminal with
//   fewer than 8 colours or 64 pairs is monochrome: background 7 with
//   foreground 0 is reverse, foreground 1 on black underlined, black on
//   black invisible, bit 3 bold.
// - Cursor: start line bit 5 hides it; a shape of three or more scan lines
//   is a block (through the terminal's cursor-style capability when it has
//   one), a thinner one an underline.
// - A terminal taller than 25 rows keeps one line of host text under the
//   DOS screen (pc_set_extra_line): video memory has no cells there, so the
//   program can show what has no DOS form, such as the host path of a
//   file, without changing the 80 x 25 screen.
// - At exit the rows of the last screen that hold text (blank rows before
//   the first and after the last dropped, trailing blanks cut) are printed
//   on the normal screen; nothing is printed when the terminal was never
//   switched, and nothing in headless mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int PC_COLS = 80;
constexpr int PC_ROWS = 25;
constexpr int PC_VIDEO_BYTES = PC_COLS * PC_ROWS * 2; // 4000

// Chooses the backend record (pc_set_backend): headless when standard
// input is not a terminal or TWN_HEADLESS=1, else the terminal. The
// terminal is not switched into its full-screen mode until the first key
// read or refresh needs it, so a program that ends before that never
// changes the screen. Registers the backend's restore with dos_at_exit and
// dos_at_crash, and pc_suspend/pc_resume as the hand-over around a child
// program (dos_set_handover). Returns 0.
int pc_init();
bool pc_is_headless();

// The 4000 bytes of video memory: cell (row, col) at (row * 80 + col) * 2,
// character first, attribute second.
uint8_t* pc_video();

// Shows changed cells now (force: redraw everything). Starts the terminal's
// full-screen mode if needed; no-op headless. Key reads draw by themselves,
// so callers need this only to show a change before a long pause.
void pc_refresh(bool force = false);

// Long work calls this after it updated its window (a progress bar, the
// directory being searched): the changed cells are shown when 1/30 s has
// passed since the screen was last drawn or a key was read, so the window
// moves in a terminal while the work goes on. Otherwise it costs a read of
// a coarse clock, cheap enough for every step of a loop. It never starts
// the terminal's full-screen mode; no-op headless (and before pc_init).
void pc_present();

// Video mode: always mode 3, 80 columns, page 0, 25 rows.
struct PcVideoMode {
    uint8_t mode, columns, page, rows;
};
PcVideoMode pc_get_video_mode();
void pc_set_video_mode(uint8_t mode);

// True when the display can show colours (a terminal without colours makes
// the adapter class MONO; the headless backend has colours).
bool pc_has_colour();

// BIOS data area bytes the program reads or writes: 0x10/0x11 equipment
// word (bits 4-5 = 11b on a monochrome display, bits 6-7 diskettes - 1, bit 0
// diskettes present: none on this host), 0x65 mode-control value, 0x84 rows
// minus one, 0x104 (segment 50h offset 4) single-diskette drive letter.
uint8_t pc_bda_read(uint16_t offset);
void pc_bda_write(uint16_t offset, uint8_t value);

// Cursor: shape as start and end scan line (start bit 5 set = hidden; the
// shape 0x2000 hides it), position 0-based on page 0. The terminal shows
// hidden, normal (underline) or block.
void pc_set_cursor_shape(uint8_t start, uint8_t end);
void pc_get_cursor_shape(uint8_t* start, uint8_t* end);
void pc_set_cursor_pos(uint8_t row, uint8_t col);
void pc_get_cursor_pos(uint8_t* row, uint8_t* col);

// Shift state bits, as the BIOS keeps them.
enum : uint8_t {
    PC_SHIFT_RIGHT = 0x01,
    PC_SHIFT_LEFT = 0x02,
    PC_SHIFT_CTRL = 0x04,
    PC_SHIFT_ALT = 0x08,
};

// One keystroke: BIOS scan code, character code (0 for keys without one)
// and the shift state at the time of the key.
struct PcKey {
    uint8_t scan;
    uint8_t ch;
    uint8_t shift;
};

// Waits for a key (showing the screen first). In headless mode the next key
// of the key script; when the script has ended, writes "No more keys." to
// standard error and ends through dos_exit(9). The script is read whole from
// standard input at the first key read. Between pc_suspend and pc_resume
// the key is read raw on the normal screen ("Hit any key to return").
PcKey pc_read_key();
// True when a key waits (typed ahead); the key is not consumed. In headless
// mode only "!KEY" tokens are typed ahead, and only once the script has been
// read (a poll never reads standard input, so a batch run never waits).
bool pc_key_waiting();
// Shift state of the last key read (or polled).
uint8_t pc_shift_state();

// Timer ticks: 18.2 per second from the monotonic clock, counted from
// pc_init.
uint32_t pc_ticks();
// Pauses; a pending screen change is drawn first.
void pc_delay_ms(uint32_t ms);
// The monotonic clock in microseconds, counted from pc_init (the end of a
// tone that sounds while the program goes on).
uint64_t pc_clock_us();
// Rings the terminal bell (at most one bell per 100 ms); silent headless,
// before the terminal is in full-screen mode and while a child has it.
void pc_bell();

// Full-screen hand-over for a child program: leave the terminal's screen
// mode, and take it back redrawing everything. Used by program load.
void pc_suspend();
void pc_resume();

// Restores the terminal (leaves full-screen mode, cursor visible) and prints
// the rows of the last screen that hold text on the normal screen. Safe to
// call more than once; also run by the exit handlers.
void pc_shutdown();

// ------------------------------------------------- the line under the screen

// One line of host text (UTF-8) on the terminal row right under the 80 x 25
// screen, from column 0, in the look of attribute attr. It is shown only
// where that row exists (a terminal of 26 rows or more, and a headless
// screen sized so by TWN_HEADLESS_SIZE); everywhere else it is kept but
// not seen. A text wider than the row is cut at the left (an ellipsis,
// then its last characters, see pc_extra_line_fit). An empty text clears
// the row. The line is drawn with the screen, never on its own.
void pc_set_extra_line(std::string_view utf8, uint8_t attr = 0x07);
// The text last set (so a caller can put it back after its own).
std::string pc_extra_line();
uint8_t pc_extra_line_attr();
// Cells of the row under the screen: the terminal's width when it has
// such a row and shows the screen, else 0.
int pc_extra_line_width();

// The line as it is shown in width cells: bytes that are no UTF-8, control
// characters and invisible formatting characters (U+061C, U+200B-U+200F,
// U+2028-U+202E, U+2060-U+2064, U+2066-U+2069, U+FEFF: direction
// overrides, zero-width characters) become U+FFFD; a character counts the cells wcwidth
// gives it in the current locale (1 where it gives none). A text wider than
// width keeps its last width - 1 cells behind an ellipsis (U+2026); a
// character is never split. Empty for width 0 or less.
std::string pc_extra_line_fit(std::string_view utf8, int width);

// ------------------------------------------------- the backend record

// What pc needs of the screen it runs on. The terminal and the headless
// backend each fill one at start-up (pc_set_backend); pc picks one of them
// in pc_init and calls nothing of them by name. A null entry is a backend
// without that part: pc then does nothing there.
struct PcBackend {
    // Looks up the display without touching it (pc_init): its number of
    // colours, 0 for a monochrome one.
    int (*probe)();
    // Draws the changed cells now (force: the whole screen), switching the
    // display into full-screen mode first if needed.
    void (*flush)(bool force);
    // Draws when a frame's time has passed; never switches the display.
    void (*flush_if_due)();
    // Draws the changed cells when the display is in full-screen mode
    // already (before a pause); never switches it.
    void (*flush_if_started)();
    PcKey (*read_key)();
    // True when a key waits; *next gets it without taking it.
    bool (*key_waiting)(PcKey* next);
    void (*suspend)();
    void (*resume)();
    void (*bell)();
    // The display's size in cells.
    void (*size)(int* cols, int* rows);
    // Leaves full-screen mode (pc_shutdown, the exit handlers).
    void (*shutdown)();
    // Crash-time restore: async-signal-safe calls only.
    void (*crash_restore)();
};

enum class PcBackendKind : uint8_t { TERMINAL, HEADLESS };

// Fills the record of one kind (the backends' start-up does it before
// main, so every program linked with them has both). Returns true.
bool pc_set_backend(PcBackendKind kind, const PcBackend* backend);
