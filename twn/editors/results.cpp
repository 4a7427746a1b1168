// The results browser: a text file shown five lines at a time in the
// sample window. It reads only the lines it shows, so output of any size
// can be browsed; lines may end with CR LF, LF or CR.
#include <array>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/archive/archive.h"
#include "twn/editors/shell.h"
#include "twn/help/help.h"
#include "twn/core/services.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

constexpr int SAMPLE_W = 60, SAMPLE_H = 8;

std::array<uint8_t, SAMPLE_W * SAMPLE_H * 2> sample_image;
int sample_window = -1;

} // namespace

// ------------------------------------------------------------ the browser

int results_window() {
    if (sample_window >= 0) return sample_window;
    uint8_t* im = sample_image.data();
    image_fill(im, SAMPLE_W, SAMPLE_H, ' ', ATTR_BLACK_ON_GREY);
    // Double top and bottom lines, single sides.
    for (int c = 1; c < SAMPLE_W - 1; ++c) {
        im[c * 2] = 0xCD;
        im[((SAMPLE_H - 2) * SAMPLE_W + c) * 2] = 0xCD;
    }
    for (int r = 1; r < SAMPLE_H - 2; ++r) {
        im[(r * SAMPLE_W) * 2] = 0xB3;
        im[(r * SAMPLE_W + SAMPLE_W - 1) * 2] = 0xB3;
    }
    im[0] = 0xD5;
    im[(SAMPLE_W - 1) * 2] = 0xB8;
    im[((SAMPLE_H - 2) * SAMPLE_W) * 2] = 0xD4;
    im[((SAMPLE_H - 2) * SAMPLE_W + SAMPLE_W - 1) * 2] = 0xBE;
    int col = 8;
    auto key = [&](const char* k, const char* rest) {
        col += image_text(im, SAMPLE_W, SAMPLE_H, col, SAMPLE_H - 1, k, ATTR_RED_ON_GREY);
        col += image_text(im, SAMPLE_W, SAMPLE_H, col, SAMPLE_H - 1, rest, ATTR_BLACK_ON_GREY);
    };
    key("F1", "-Help    ");
    key("Esc", "-Exit    ");
    key("\u2190\u2192\u2191\u2193", "-Move");
    sample_window = create_window(10, 8, SAMPLE_W, SAMPLE_H, WINDOW_HAS_SHADOW, SHADOW_ATTR, im);
    return sample_window;
}

const char* results_line(int slot) {
    return reinterpret_cast<const char*>(g_screen_copy) + slot * (RESULTS_LINE_MAX + 1);
}

// Reads up to five lines from b.first and shows them. The line buffer is
// the program's screen copy area (5 slots of 257 bytes).
void results_show_lines(ResultsView& b) {
    char* slots = reinterpret_cast<char*>(g_screen_copy);
    uint8_t buf[RESULTS_ROWS * (RESULTS_LINE_MAX + 2)];
    uint32_t pos = 0, got = 0;
    dos_seek(b.handle, static_cast<int32_t>(b.first), DOS_SEEK_SET, &pos);
    if (dos_read(b.handle, buf, sizeof buf, &got) != 0) got = 0;
    uint32_t p = 0;
    b.shown = 0;
    while (b.shown < RESULTS_ROWS && p < got) {
        uint32_t start = p;
        while (p < got && p - start < RESULTS_LINE_MAX && buf[p] != '\r' && buf[p] != '\n')
            ++p;
        uint32_t len = p - start;
        if (len == 0 && !b.whole) break; // an empty line ends what is shown
        // The line end is CR LF, LF or CR.
        if (p < got && buf[p] == '\r') ++p;
        if (p < got && buf[p] == '\n') ++p;
        char* slot = slots + b.shown * (RESULTS_LINE_MAX + 1);
        std::memset(slot, ' ', RESULTS_LINE_MAX);
        std::memcpy(slot, buf + start, len);
        slot[RESULTS_LINE_MAX] = 0;
        b.starts[b.shown] = b.first + start;
        ++b.shown;
    }
    for (int r = 0; r < RESULTS_ROWS; ++r) {
        char row[RESULTS_COLS + 1];
        if (r < b.shown)
            std::memcpy(row, slots + r * (RESULTS_LINE_MAX + 1) + b.offset, RESULTS_COLS);
        else
            std::memset(row, ' ', RESULTS_COLS);
        row[RESULTS_COLS] = 0;
        print_at(sample_window, 1, 1 + r, row);
    }
}

// The start of the line before the one at b.first.
uint32_t results_previous_line(const ResultsView& b) {
    uint32_t from = b.first > 258 ? b.first - 258 : 0;
    uint8_t buf[258];
    uint32_t pos = 0, got = 0;
    dos_seek(b.handle, static_cast<int32_t>(from), DOS_SEEK_SET, &pos);
    if (dos_read(b.handle, buf, b.first - from, &got) != 0) got = 0;
    // Skip the previous line's own end (CR LF, LF or CR), then look back
    // for the end of the line before it.
    int i = static_cast<int>(got) - 1;
    if (i >= 0 && buf[i] == '\n') --i;
    if (i >= 0 && buf[i] == '\r') --i;
    for (; i >= 0; --i)
        if (buf[i] == '\r' || buf[i] == '\n') return from + static_cast<uint32_t>(i) + 1;
    return from;
}

int show_results(const char* path, const char* text) {
    if (!path || !*path) return -1;
    ResultsView b;
    uint32_t length = 0;
    DosHandle file;
    if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, file.out()) != 0) return -1;
    b.handle = file.get();
    if (dos_file_size(b.handle, &length) != 0 || length == 0) return -2;
    if (results_window() < 0) return -1;
    show_window(sample_window);
    show_message(text);
    results_show_lines(b);
    for (;;) {
        uint16_t key = read_key();
        switch (key) {
        case KEY_ESC:
            file.close();
            show_message();
            hide_window(sample_window);
            return 0;
        case KEY_F1:
            show_help(HELP_SEE_RESULTS);
            continue;
        case KEY_LEFT:
            if (b.offset > 0) --b.offset;
            break;
        case KEY_RIGHT:
            if (b.offset < RESULTS_MAX_OFFSET) ++b.offset;
            break;
        case KEY_DOWN:
            if (b.shown == RESULTS_ROWS) b.first = b.starts[1];
            break;
        case KEY_UP:
            if (b.shown > 0 && b.starts[0] > 0) b.first = results_previous_line(b);
            break;
        default:
            continue;
        }
        results_show_lines(b);
    }
}
