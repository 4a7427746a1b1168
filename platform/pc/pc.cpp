#include "platform/pc/pc.h"

#include "platform/dos/dos.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

// Size of the part of the BIOS data area (and the DOS byte at 50:04h) that
// the program can read and write.
constexpr size_t BDA_SIZE = 0x110;

// Cursor shapes as the BIOS sets them after a mode set.
constexpr uint8_t COLOUR_CURSOR_START = 0x06, COLOUR_CURSOR_END = 0x07;
constexpr uint8_t MONO_CURSOR_START = 0x0B, MONO_CURSOR_END = 0x0C;

struct PcState {
    bool initialised = false;
    bool headless = true;
    bool colour = true;
    uint64_t start_ns = 0;
    uint64_t last_bell_ns = 0;
    bool bell_rung = false;
    std::array<uint8_t, PC_VIDEO_BYTES> video{};
    std::array<uint8_t, BDA_SIZE> bda{};
    uint8_t cursor_start = COLOUR_CURSOR_START, cursor_end = COLOUR_CURSOR_END;
    uint8_t cursor_row = 0, cursor_col = 0;
    uint8_t shift = 0;
    std::string extra_line;
    uint8_t extra_attr = 0x07;
};
PcState g_pc;

// The backends' records, filled by their start-up before main (so they are
// constant-initialised, not members of g_pc), and the one pc_init chose.
constinit const PcBackend* g_backends[2] = {nullptr, nullptr};
const PcBackend* g_backend = nullptr;

uint64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void clear_video() {
    for (size_t i = 0; i < g_pc.video.size(); i += 2) {
        g_pc.video[i] = ' ';
        g_pc.video[i + 1] = 0x07;
    }
}

void reset_cursor() {
    g_pc.cursor_start = g_pc.colour ? COLOUR_CURSOR_START : MONO_CURSOR_START;
    g_pc.cursor_end = g_pc.colour ? COLOUR_CURSOR_END : MONO_CURSOR_END;
    g_pc.cursor_row = g_pc.cursor_col = 0;
}

// The BIOS data area as a PC in 80 x 25 text mode 3 holds it.
void init_bda() {
    g_pc.bda.fill(0);
    // Equipment word: bits 4-5 initial video mode (10b 80 x 25 colour, 11b
    // 80 x 25 monochrome); bit 0 and bits 6-7 diskettes: none on this host.
    g_pc.bda[0x10] = g_pc.colour ? 0x20 : 0x30;
    g_pc.bda[0x11] = 0x00;
    g_pc.bda[0x49] = 3;                     // video mode
    g_pc.bda[0x4A] = PC_COLS;               // columns
    g_pc.bda[0x4C] = PC_VIDEO_BYTES & 0xFF; // page size 4096 on a PC; the screen bytes here
    g_pc.bda[0x4D] = PC_VIDEO_BYTES >> 8;
    g_pc.bda[0x60] = g_pc.cursor_end;
    g_pc.bda[0x61] = g_pc.cursor_start;
    g_pc.bda[0x63] = g_pc.colour ? 0xD4 : 0xB4; // CRTC port 3D4h / 3B4h
    g_pc.bda[0x64] = 0x03;
    g_pc.bda[0x65] = 0x29; // mode control: 80 columns, text, video on, blink
    g_pc.bda[0x84] = PC_ROWS - 1;
    g_pc.bda[0x85] = 16; // character height
    g_pc.bda[0x104] = 0; // single-diskette drive: A:
}

void shutdown_handler() {
    pc_shutdown();
}
void crash_handler() {
    if (g_backend && g_backend->crash_restore) g_backend->crash_restore();
}

void ensure_init() {
    if (!g_pc.initialised) pc_init();
}

} // namespace

int pc_init() {
    if (g_pc.initialised) return 0;
    g_pc.initialised = true;
    g_pc.start_ns = now_ns();
    const char* h = std::getenv("TWN_HEADLESS");
    g_pc.headless = !isatty(0) || (h && std::strcmp(h, "1") == 0);
    g_backend =
        g_backends[size_t(g_pc.headless ? PcBackendKind::HEADLESS : PcBackendKind::TERMINAL)];
    if (!g_backend) {
        std::fprintf(stderr, "No %s backend in this program.\n",
                     g_pc.headless ? "headless" : "terminal");
        std::exit(9);
    }
    if (!g_pc.headless && g_backend->probe) g_pc.colour = g_backend->probe() > 0;
    clear_video();
    reset_cursor();
    init_bda();
    dos_at_exit(shutdown_handler);
    dos_at_crash(crash_handler);
    dos_set_handover(pc_suspend, pc_resume);
    return 0;
}

bool pc_is_headless() {
    ensure_init();
    return g_pc.headless;
}

uint8_t* pc_video() {
    ensure_init();
    return g_pc.video.data();
}

void pc_refresh(bool force) {
    ensure_init();
    if (g_backend->flush) g_backend->flush(force);
}

void pc_present() {
    if (g_backend && g_backend->flush_if_due) g_backend->flush_if_due();
}

PcVideoMode pc_get_video_mode() {
    return {3, PC_COLS, 0, PC_ROWS};
}

// Any mode request leaves mode 3 (the only one a terminal has); like the
// BIOS it clears the screen unless bit 7 of the mode asks to keep it, and
// resets the cursor.
void pc_set_video_mode(uint8_t mode) {
    ensure_init();
    if (!(mode & 0x80)) clear_video();
    reset_cursor();
    g_pc.bda[0x49] = 3;
}

bool pc_has_colour() {
    ensure_init();
    return g_pc.colour;
}

uint8_t pc_bda_read(uint16_t offset) {
    ensure_init();
    return offset < BDA_SIZE ? g_pc.bda[offset] : 0;
}

void pc_bda_write(uint16_t offset, uint8_t value) {
    ensure_init();
    if (offset < BDA_SIZE) g_pc.bda[offset] = value;
}

void pc_set_cursor_shape(uint8_t start, uint8_t end) {
    ensure_init();
    g_pc.cursor_start = start;
    g_pc.cursor_end = end;
    g_pc.bda[0x60] = end;
    g_pc.bda[0x61] = start;
}

void pc_get_cursor_shape(uint8_t* start, uint8_t* end) {
    ensure_init();
    *start = g_pc.cursor_start;
    *end = g_pc.cursor_end;
}

void pc_set_cursor_pos(uint8_t row, uint8_t col) {
    ensure_init();
    g_pc.cursor_row = row;
    g_pc.cursor_col = col;
    g_pc.bda[0x50] = col;
    g_pc.bda[0x51] = row;
}

void pc_get_cursor_pos(uint8_t* row, uint8_t* col) {
    ensure_init();
    *row = g_pc.cursor_row;
    *col = g_pc.cursor_col;
}

PcKey pc_read_key() {
    ensure_init();
    dos_check_signal();
    PcKey k = g_backend->read_key();
    g_pc.shift = k.shift;
    return k;
}

bool pc_key_waiting() {
    ensure_init();
    dos_check_signal();
    PcKey next{};
    bool waiting = g_backend->key_waiting(&next);
    if (waiting) g_pc.shift = next.shift;
    return waiting;
}

uint8_t pc_shift_state() {
    return g_pc.shift;
}

uint32_t pc_ticks() {
    ensure_init();
    // 1193180 / 65536 = 18.2065 ticks a second, as the PC timer counts.
    uint64_t ns = now_ns() - g_pc.start_ns;
    return uint32_t(ns / 1000 * 1193180 / 65536 / 1000000);
}

uint64_t pc_clock_us() {
    ensure_init();
    return (now_ns() - g_pc.start_ns) / 1000;
}

void pc_delay_ms(uint32_t ms) {
    ensure_init();
    // A pause shows what was drawn before it.
    if (g_backend->flush_if_started) g_backend->flush_if_started();
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    dos_check_signal();
    while (nanosleep(&ts, &ts) != 0)
        dos_check_signal(); // a signal cuts the sleep short
}

void pc_bell() {
    ensure_init();
    if (!g_backend->bell) return;
    uint64_t now = now_ns();
    if (g_pc.bell_rung && now - g_pc.last_bell_ns < 100000000ull) return;
    g_pc.bell_rung = true;
    g_pc.last_bell_ns = now;
    g_backend->bell();
}

void pc_suspend() {
    ensure_init();
    if (g_backend->suspend) g_backend->suspend();
}

void pc_resume() {
    ensure_init();
    if (g_backend->resume) g_backend->resume();
}

void pc_shutdown() {
    if (!g_pc.initialised || !g_backend->shutdown) return;
    g_backend->shutdown();
}

void pc_set_extra_line(std::string_view utf8, uint8_t attr) {
    ensure_init();
    g_pc.extra_line.assign(utf8);
    g_pc.extra_attr = attr;
}

std::string pc_extra_line() {
    return g_pc.extra_line;
}

uint8_t pc_extra_line_attr() {
    return g_pc.extra_attr;
}

int pc_extra_line_width() {
    ensure_init();
    int cols = 0, rows = 0;
    g_backend->size(&cols, &rows);
    return cols >= PC_COLS && rows > PC_ROWS ? cols : 0;
}

bool pc_set_backend(PcBackendKind kind, const PcBackend* backend) {
    g_backends[size_t(kind)] = backend;
    return true;
}
