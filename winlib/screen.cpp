// Screen, cursor, speaker and timer access: the hardware layer under the
// windows. Every access to video memory, the video mode, the cursor, the
// keyboard test, the speaker and the tick count goes through here.
#include "winlib/winlib.h"

#include <cstring>

WinlibState g_winlib;

namespace {

// Tick count at the last reset of elapsed_ticks (host clock, 18.2 a second).
uint32_t g_tick_base = 0;

// One tone or pause lasts this long once the timing is calibrated.
constexpr uint32_t TONE_MS = 5;

// Copies one screen row segment between video memory and a buffer, leaving
// out cells that fall outside the screen so that a window placed partly off
// the screen cannot write past video memory. The buffer layout stays the
// same: skipped cells keep their place in it.
void copy_row(int left, int right, int row, uint8_t* cells, bool to_screen) {
    if (row < 1 || row > SCREEN_ROWS) return;
    int first = left < 1 ? 1 : left;
    int last = right > SCREEN_COLS ? SCREEN_COLS : right;
    if (first > last) return;
    uint8_t* video = video_memory() + (row - 1) * ROW_STRIDE + (first - 1) * 2;
    uint8_t* buffer = cells + (first - left) * 2;
    size_t bytes = static_cast<size_t>(last - first + 1) * 2;
    if (to_screen)
        std::memcpy(video, buffer, bytes);
    else
        std::memcpy(buffer, video, bytes);
}

// Copies screen row `from` onto row `to` (0-based), width cells from column.
void move_row(int column, int from, int to, int width) {
    if (from < 0 || from >= SCREEN_ROWS || to < 0 || to >= SCREEN_ROWS) return;
    int first = column < 0 ? 0 : column;
    int last = column + width - 1;
    if (last >= SCREEN_COLS) last = SCREEN_COLS - 1;
    if (first > last) return;
    uint8_t* video = video_memory();
    std::memmove(video + to * ROW_STRIDE + first * 2, video + from * ROW_STRIDE + first * 2,
                 static_cast<size_t>(last - first + 1) * 2);
}

} // namespace

void bind_program_flags(const int16_t* sounds_on, const int16_t* scroll_guard_active) {
    g_winlib.sounds_on = sounds_on;
    g_winlib.scroll_guard_flag = scroll_guard_active;
}

bool sound_enabled() {
    return (g_winlib.sounds_on ? *g_winlib.sounds_on : g_winlib.sound_enabled) != 0;
}

uint8_t* video_memory() {
    return pc_video();
}

uint16_t video_segment() {
    return g_winlib.adapter == AdapterClass::MONO ? MONO_SEGMENT : COLOUR_SEGMENT;
}

void get_block(int left, int top, int right, int bottom, uint8_t* cells) {
    int row_bytes = (right - left + 1) * 2;
    if (row_bytes <= 0 || cells == nullptr) return;
    for (int row = top; row <= bottom; ++row, cells += row_bytes)
        copy_row(left, right, row, cells, false);
}

void put_block(int left, int top, int right, int bottom, const uint8_t* cells) {
    int row_bytes = (right - left + 1) * 2;
    if (row_bytes <= 0 || cells == nullptr) return;
    for (int row = top; row <= bottom; ++row, cells += row_bytes)
        copy_row(left, right, row, const_cast<uint8_t*>(cells), true);
}

void scroll_rect_up(int column, int row, int width, int height) {
    for (int r = row + 1; r <= row + height - 1; ++r)
        move_row(column, r, r - 1, width);
}

void scroll_rect_down(int column, int row, int width, int height) {
    for (int r = row + height - 2; r >= row; --r)
        move_row(column, r, r + 1, width);
}

// The equipment word says monochrome when bits 4-5 are both set; a display
// without colours counts as monochrome too. Every colour display of this
// host answers the display-combination enquiry, so it is VGA.
AdapterClass detect_adapter() {
    uint8_t equipment = pc_bda_read(0x10);
    if ((equipment & 0x30) == 0x30 || !pc_has_colour()) return AdapterClass::MONO;
    return AdapterClass::VGA;
}

int screen_rows() {
    int rows = 25;
    if (g_winlib.adapter == AdapterClass::EGA || g_winlib.adapter == AdapterClass::VGA)
        rows = pc_bda_read(0x84) + 1;
    return rows < 12 ? 25 : rows;
}

VideoMode get_video_mode() {
    PcVideoMode mode = pc_get_video_mode();
    return VideoMode{mode.mode, mode.columns, mode.page, static_cast<uint8_t>(screen_rows())};
}

void set_video_mode(uint8_t mode) {
    pc_set_video_mode(mode);
}

// A terminal has no retrace to wait for and no snow: these keep the shape
// of the update sequence and cost nothing.
void wait_retrace() {}
void video_off() {}
void video_on() {}

// ----------------------------------------------------------------- cursor

void get_cursor_shape(uint8_t* start, uint8_t* end) {
    pc_get_cursor_shape(start, end);
}
void set_cursor_shape(uint8_t start, uint8_t end) {
    pc_set_cursor_shape(start, end);
}
void set_cursor_pos(uint8_t row, uint8_t col) {
    pc_set_cursor_pos(row, col);
}
void get_cursor_pos(uint8_t* row, uint8_t* col) {
    pc_get_cursor_pos(row, col);
}

CursorState save_cursor() {
    CursorState state{};
    pc_get_cursor_shape(&state.start, &state.end);
    pc_get_cursor_pos(&state.row, &state.col);
    return state;
}

void restore_cursor(const CursorState& state) {
    pc_set_cursor_shape(state.start, state.end);
    pc_set_cursor_pos(state.row, state.col);
}

void hide_cursor() {
    if (++g_winlib.cursor_hide_count != 1) return;
    CursorState now = save_cursor();
    g_winlib.saved_cursor_row = now.row;
    g_winlib.saved_cursor_col = now.col;
    // The visible shape is taken once, at the first hide of the run: later
    // hides would find the hidden shape a child or a field left behind.
    if (g_winlib.saved_cursor_shape == 0xFFFF)
        g_winlib.saved_cursor_shape = static_cast<uint16_t>(now.start << 8 | now.end);
    pc_set_cursor_shape(CURSOR_HIDDEN_SHAPE >> 8, CURSOR_HIDDEN_SHAPE & 0xFF);
}

void show_cursor() {
    if (--g_winlib.cursor_hide_count != 0) return;
    pc_set_cursor_pos(g_winlib.saved_cursor_row, g_winlib.saved_cursor_col);
    if (g_winlib.saved_cursor_shape != 0xFFFF)
        pc_set_cursor_shape(g_winlib.saved_cursor_shape >> 8, g_winlib.saved_cursor_shape & 0xFF);
}

void refresh_cursor() {
    if (g_winlib.cursor_hide_count > 0)
        pc_set_cursor_shape(CURSOR_HIDDEN_SHAPE >> 8, CURSOR_HIDDEN_SHAPE & 0xFF);
    else if (g_winlib.saved_cursor_shape != 0xFFFF)
        pc_set_cursor_shape(g_winlib.saved_cursor_shape >> 8, g_winlib.saved_cursor_shape & 0xFF);
}

// ------------------------------------------------------ keyboard and guard

bool key_waiting() {
    return pc_key_waiting();
}

// A child program cannot draw on this program's screen here (its output is
// captured into a file, or it runs while the terminal is handed over), so
// there is no video interrupt to hook: the guard is its flag and its rule.
void install_scroll_guard() {
    g_winlib.scroll_guard_installed = 1;
}
void remove_scroll_guard() {
    g_winlib.scroll_guard_installed = 0;
}

bool scroll_guard_swallows(uint8_t ah, uint8_t al) {
    if (!g_winlib.scroll_guard_installed) return false;
    int16_t active =
        g_winlib.scroll_guard_flag ? *g_winlib.scroll_guard_flag : g_winlib.scroll_guard_active;
    return active != 0 && (ah == 0x06 || ah == 0x07) && al != 0;
}

// ------------------------------------------------------------ sound, ticks

// The first audible-range tone settles the timing (on hardware a busy loop
// counted against 18 ticks; here the host clock needs no calibration). The
// tick counter runs on the host clock from the start, so elapsed_ticks
// needs no handler to be hooked. That first tone goes on sounding while the
// program works; a later tone waits for its end, so tones never overlap.
void tone(uint16_t frequency) {
    if (g_winlib.tone_end_us != 0) {
        uint64_t now = pc_clock_us();
        if (now < g_winlib.tone_end_us)
            pc_delay_ms(uint32_t((g_winlib.tone_end_us - now + 999) / 1000));
        g_winlib.tone_end_us = 0;
    }
    if (frequency >= 100) {
        if (sound_enabled()) pc_bell();
        if (!g_winlib.calibrated) {
            g_winlib.calibrated = 1;
            g_winlib.tick_count = 0;
            g_winlib.tone_end_us = pc_clock_us() + TONE_MS * 1000;
            return;
        }
        pc_delay_ms(TONE_MS);
        return;
    }
    // Below 100 Hz: a silent pause; before calibration it is as short as
    // five rounds of the uncalibrated loop, that is, nothing to speak of.
    if (g_winlib.calibrated) pc_delay_ms(TONE_MS);
}

uint32_t elapsed_ticks() {
    return pc_ticks() - g_tick_base;
}
void reset_elapsed_ticks() {
    g_tick_base = pc_ticks();
}
void set_elapsed_ticks(uint32_t value) {
    g_tick_base = pc_ticks() - value;
}

// ---------------------------------------------------------------- key codes

uint16_t key_code_of(const PcKey& key, bool ctrl_flag) {
    // 0xE0 is how enhanced keyboards mark the grey cursor keys.
    uint8_t ch = (key.ch == 0xE0 && key.scan != 0) ? 0 : key.ch;
    if (ctrl_flag && (key.shift & PC_SHIFT_CTRL)) return static_cast<uint16_t>(KEY_CTRL | ch);
    if (ch != 0) return ch;
    return static_cast<uint16_t>(key.scan << 8);
}
