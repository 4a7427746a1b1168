#include "viewer/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

// The viewer reads keys as the installer does: Ctrl keys give their scan
// codes (Ctrl-PgUp 8400h), not the main program's Ctrl flag.
uint16_t read_viewer_key() {
    return key_code_of(pc_read_key(), false);
}

// ------------------------------------------------------------- windows

constexpr uint8_t CH_BAR = 0xC4;
constexpr uint8_t CH_BAR_END = 0xB4;
constexpr uint8_t CH_DOT = 0xFA;

std::array<uint8_t, 32 * 3 * 2> progress_image;
std::array<uint8_t, 43 * 19 * 2> help_image;
std::array<uint8_t, 62 * 5 * 2> error_image;
std::array<uint8_t, 62 * 5 * 2> prompt_image;
std::array<uint8_t, 80 * 25 * 2> screen_image;

int progress_win = -1;
int help_win = -1;
int error_win = -1;
int prompt_win = -1;
int screen_win = -1;

void build_progress_image() {
    uint8_t* im = progress_image.data();
    image_fill(im, 32, 3, ' ', ATTR_BRIGHT_ON_RED);
    image_frame(im, 32, 3, 0, 0, 32, 3, 1, ATTR_BRIGHT_ON_RED);
    image_text(im, 32, 3, 10, 0, "[ Progress ]");
    im[(1 * 32 + 1) * 2] = CH_BAR_END;
    im[(1 * 32 + 1) * 2 + 1] = ATTR_MAGENTA_ON_RED;
    for (int c = 2; c <= 30; ++c) {
        im[(1 * 32 + c) * 2] = CH_DOT;
        im[(1 * 32 + c) * 2 + 1] = ATTR_MAGENTA_ON_RED;
    }
}

// The columns of the help box: one blank inside the frame on either side,
// two between the longest key ("Ctrl Right/Left") and its function, so
// that the longest function ("Toggle 0/4/8 tab width", 22 characters) ends
// one blank before the right frame (column 42).
constexpr int HELP_KEY_COLUMN = 2;
constexpr int HELP_FUNCTION_COLUMN = 19;

void build_help_image() {
    static constexpr const char* rows[][2] = {
        {"Esc", "Exit Viewer"},
        {"F1", "This screen"},
        {"F2", "Print this file"},
        {"Home", "Goto top of file"},
        {"End", "Goto bottom of file"},
        {"PgUp", "Page up one screen"},
        {"PgDn", "Page down one screen"},
        {"Arrow Keys", "Scroll one char"},
        {"Ctrl Home", "Jump to column 1"},
        {"Ctrl Right/Left", "Animated scroll"},
        {"Ctrl PgUp/PgDn", "Animated scroll"},
        {"W key", "Toggle bit 8"},
        {"T key", "Toggle 0/4/8 tab width"},
    };
    // Every row stays inside the frame, with a blank between key and
    // function and before the frame.
    static_assert(std::ranges::all_of(rows, [](const auto& r) {
        return HELP_KEY_COLUMN + std::string_view(r[0]).size() < size_t(HELP_FUNCTION_COLUMN) &&
               HELP_FUNCTION_COLUMN + std::string_view(r[1]).size() < 42;
    }));
    uint8_t* im = help_image.data();
    image_fill(im, 43, 19, ' ', ATTR_BLACK_ON_GREY);
    image_frame(im, 43, 19, 0, 0, 43, 19, 2, ATTR_BLACK_ON_GREY);
    image_text(im, 43, 19, 19, 0, " Help ", ATTR_RED_ON_GREY);
    image_text(im, 43, 19, HELP_KEY_COLUMN, 1, "Keys", ATTR_RED_ON_GREY);
    image_text(im, 43, 19, HELP_FUNCTION_COLUMN, 1, "Function", ATTR_RED_ON_GREY);
    image_text(im, 43, 19, 1, 2,
               "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
               "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
               "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
               "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
               "\u2500");
    for (int i = 0; i < 13; ++i) {
        image_text(im, 43, 19, HELP_KEY_COLUMN, 3 + i, rows[i][0], ATTR_RED_ON_GREY);
        image_text(im, 43, 19, HELP_FUNCTION_COLUMN, 3 + i, rows[i][1]);
    }
    image_text(im, 43, 19, 4, 16, "W in UTF-8 text: show the raw bytes");
    image_text(im, 43, 19, 4, 17, "Lines over 256 characters are split");
}

void build_box_image(uint8_t* im, uint8_t frame_attr, const char* bottom) {
    image_fill(im, 62, 5, ' ', ATTR_BRIGHT);
    image_frame(im, 62, 5, 0, 0, 62, 5, 1, frame_attr);
    if (bottom) {
        int len = static_cast<int>(std::strlen(bottom));
        image_text(im, 62, 5, (62 - len) / 2, 4, bottom, frame_attr);
    }
}

void build_screen_image() {
    uint8_t* im = screen_image.data();
    image_fill(im, 80, 25, ' ', ATTR_YELLOW_ON_BLUE);
    image_attr(im, 80, 25, 0, 0, 80, ATTR_BLACK_ON_GREY);
    image_text(im, 80, 25, 2, 0, "Line :", ATTR_RED_ON_GREY);
    image_text(im, 80, 25, 18, 0, "Col :", ATTR_RED_ON_GREY);
    image_text(im, 80, 25, 31, 0, "File :", ATTR_RED_ON_GREY);
    image_attr(im, 80, 25, 0, 24, 80, ATTR_BLACK_ON_GREY);
    // The key bar: keys in 74h, the separators between them in 70h.
    static constexpr const char* keys[] = {
        "F1", "F2",   "\u2191\u2193\u2190\u2192", "PgUp", "PgDn", "Home", "End", "Esc", "T",
        "W",  nullptr};
    int col = 15;
    for (int i = 0; keys[i]; ++i) {
        col += image_text(im, 80, 25, col, 24, keys[i], ATTR_RED_ON_GREY);
        col += image_text(im, 80, 25, col, 24, " ", ATTR_BLACK_ON_GREY);
    }
    col += image_text(im, 80, 25, col, 24, "Ctrl -", ATTR_BLACK_ON_GREY);
    static constexpr const char* ctrl_keys[] = {"PgUp", "PgDn", "\u2190\u2192", "Home"};
    for (const char* k : ctrl_keys) {
        col += image_text(im, 80, 25, col, 24, " ", ATTR_BLACK_ON_GREY);
        col += image_text(im, 80, 25, col, 24, k, ATTR_RED_ON_GREY);
    }
}

// ------------------------------------------------------------- state

struct ViewerState {
    uint8_t* chunk = nullptr;
    int handle = -1;
    uint64_t file_length = 0; // the host's length: files of any size are shown whole
    uint64_t chunk_offset = 0;
    uint16_t chunk_length = 0;
    bool last_chunk = false;
    std::array<ViewLine, VIEW_MAX_LINES> index{};
    int line_count = 0;
    int index_end = 0; // chunk position where indexing stopped
    int top = 0;
    uint32_t line_number = 1;
    int column_offset = 0;
    int tab_mode = 2;
    bool eight_bit = false;
    bool utf8_file = false; // the file was found to be UTF-8 text
    bool utf8 = false;      // shown decoded as UTF-8 (W switches to the bytes)
    bool status_changed = true;
    bool end_known = false;
    uint64_t end_chunk_offset = 0;
    uint32_t end_line_number = 0;
    int end_top = 0;
    bool end_search = false; // an End with the progress box is running
    uint8_t text_attr = ATTR_YELLOW_ON_BLUE;
    const char* path = nullptr;
};

ViewerState v;

// Every walk through the file (the end search, printing) reads chunk by
// chunk, so a SIGTERM or SIGHUP is looked for here.
void read_chunk() {
    dos_check_signal();
    uint32_t got = 0;
    if (dos_read_at(v.handle, v.chunk_offset, v.chunk, VIEW_CHUNK, &got) != 0) got = 0;
    v.chunk_length = static_cast<uint16_t>(got);
    v.last_chunk = got < static_cast<uint32_t>(VIEW_CHUNK);
    int end = 0;
    v.line_count = viewer_build_index(v.chunk, v.chunk_length, v.last_chunk, v.index.data(), &end);
    v.index_end = end;
    // A short last chunk whose lines do not all fit the index is slid
    // through like a full one, so the end of the file stays reachable.
    if (v.last_chunk && end < v.chunk_length) v.last_chunk = false;
}

// Chunk slides are 6144 bytes, except where a chunk holds more lines than
// its index (lines of a few bytes): there a slide of 6144 would pass over
// lines that were never indexed, so the chunk moves by whole 256-byte steps
// that keep the top line inside it. Steps of 256 keep the cut points of
// long lines at the same file offsets.
uint32_t forward_slide(int top_pos) {
    if (top_pos >= VIEW_SLIDE) return VIEW_SLIDE;
    uint32_t slide = static_cast<uint32_t>(top_pos / VIEW_LINE_CUT * VIEW_LINE_CUT);
    return slide ? slide : static_cast<uint32_t>(VIEW_LINE_CUT);
}

// The last entry whose start is at or before pos.
int entry_holding(int pos) {
    int found = 0;
    for (int i = 0; i < v.line_count; ++i) {
        if (v.index[i].start <= pos)
            found = i;
        else
            break;
    }
    return found;
}

void draw_bar(uint64_t done, uint64_t total) {
    uint32_t n = total ? static_cast<uint32_t>(done * 30 / total) : 30;
    if (n > 29) n = 29; // the bar's end stays inside the frame
    for (uint32_t c = 1; c <= n; ++c)
        put_cell_at(progress_win, static_cast<int>(c), 1, ATTR_MAGENTA_ON_RED, CH_BAR);
    put_cell_at(progress_win, static_cast<int>(n + 1), 1, ATTR_MAGENTA_ON_RED, CH_BAR_END);
    pc_present(); // the bar moves in a terminal while the file is read
}

// A normal redraw is wrapped in the snow guard; the step-by-step redraws of
// the animated moves are not, as blanking the screen at every step would
// make them flicker.
void draw_page(bool animated = false) {
    bool snow = !animated && g_winlib.snow_removal != 0;
    if (snow) {
        wait_retrace();
        video_off();
    }
    uint8_t* vm = video_memory() + ROW_STRIDE;
    uint8_t cells[80];
    for (int row = 0; row < VIEW_TEXT_ROWS; ++row) {
        int line = v.top + row;
        if (line < v.line_count && v.utf8) {
            // A piece that does not follow a line break continues a line cut
            // at 256 bytes: the bytes around it may finish a character. (The
            // last piece of a full chunk, the only one that could end at the
            // chunk's end, is never on the screen: the chunk slides first.)
            const ViewLine& l = v.index[line];
            const uint8_t prev = l.start > 0 ? v.chunk[l.start - 1] : '\n';
            int before = prev == '\r' || prev == '\n' ? 0 : std::min<int>(3, l.start);
            int after = std::min(3, v.chunk_length - (l.start + l.length));
            viewer_expand_utf8(v.chunk + l.start, l.length, before, after, v.column_offset,
                               v.tab_mode, cells);
        } else if (line < v.line_count) {
            const ViewLine& l = v.index[line];
            viewer_expand_line(v.chunk + l.start, l.length, v.column_offset, v.tab_mode,
                               v.eight_bit, cells);
        } else {
            std::memset(cells, ' ', sizeof cells);
        }
        uint8_t* p = vm + row * ROW_STRIDE;
        for (int c = 0; c < 80; ++c) {
            p[c * 2] = cells[c];
            p[c * 2 + 1] = v.text_attr;
        }
    }
    printf_at(screen_win, 9, 0, "%-7lu", static_cast<unsigned long>(v.line_number));
    printf_at(screen_win, 24, 0, "%-5u", static_cast<unsigned>(v.column_offset + 1));
    if (v.status_changed) {
        print_at(screen_win, 1, 24, v.utf8 ? "UTF-8 " : v.eight_bit ? "      " : "NoHigh");
        print_at(screen_win, 8, 24,
                 v.tab_mode == 2   ? "NoTabs"
                 : v.tab_mode == 4 ? "Tab 4 "
                                   : "Tab 8 ");
        v.status_changed = false;
    }
    if (snow) video_on();
}

// One line down; false when nothing moved (the last line is the top line).
bool move_down() {
    if (v.last_chunk) {
        if (v.top >= v.line_count - 1) return false;
        ++v.top;
        ++v.line_number;
        return true;
    }
    if (v.top + VIEW_TEXT_ROWS < v.line_count) {
        ++v.top;
        ++v.line_number;
        return true;
    }
    int old_pos = v.index[v.top].start;
    const uint32_t slide = forward_slide(old_pos);
    v.chunk_offset += slide;
    read_chunk();
    int target = old_pos - static_cast<int>(slide);
    v.top = target >= 0 ? entry_holding(target) + 1 : 0;
    if (v.top >= v.line_count) v.top = v.line_count > 0 ? v.line_count - 1 : 0;
    ++v.line_number;
    if (v.end_search) draw_bar(v.chunk_offset, v.file_length);
    return true;
}

bool move_up() {
    if (v.chunk_offset == 0) {
        if (v.top == 0) return false;
        --v.top;
        --v.line_number;
        return true;
    }
    if (v.top > 1) {
        --v.top;
        --v.line_number;
        return true;
    }
    int old_pos = v.index[v.top].start;
    const uint64_t from = v.chunk_offset;
    uint32_t slide =
        from < static_cast<uint64_t>(VIEW_CHUNK) ? static_cast<uint32_t>(from) : VIEW_SLIDE;
    // The old top line must lie within the lines the earlier chunk indexes;
    // with lines of a few bytes the slide back is made smaller until it does
    // (256 bytes always do: they hold fewer lines than the index).
    for (;;) {
        v.chunk_offset = from - slide;
        read_chunk();
        if (old_pos + static_cast<int>(slide) < v.index_end || slide <= VIEW_LINE_CUT) break;
        uint32_t half = slide / 2 / VIEW_LINE_CUT * VIEW_LINE_CUT;
        slide = half < static_cast<uint32_t>(VIEW_LINE_CUT) ? VIEW_LINE_CUT : half;
    }
    v.top = entry_holding(old_pos + static_cast<int>(slide));
    if (v.top > 0) --v.top;
    if (v.line_number > 1) --v.line_number;
    return true;
}

void go_home() {
    v.chunk_offset = 0;
    read_chunk();
    v.top = 0;
    v.line_number = 1;
}

void go_end() {
    if (v.end_known && v.end_chunk_offset != v.chunk_offset) {
        v.chunk_offset = v.end_chunk_offset;
        read_chunk();
        v.line_number = v.end_line_number;
        v.top = v.end_top;
        return;
    }
    bool first = !v.end_known;
    if (first) {
        show_window(progress_win);
        v.end_search = true;
        draw_bar(v.chunk_offset, v.file_length);
    }
    while (move_down()) {
    }
    v.end_search = false;
    if (v.line_count >= VIEW_TEXT_ROWS) {
        v.top -= VIEW_TEXT_ROWS - 1;
        v.line_number -= VIEW_TEXT_ROWS - 1;
    } else {
        v.line_number -= static_cast<uint32_t>(v.top);
        v.top = 0;
    }
    if (first) {
        v.end_known = true;
        v.end_chunk_offset = v.chunk_offset;
        v.end_line_number = v.line_number;
        v.end_top = v.top;
        hide_window(progress_win);
    }
}

// The error box: blip, the message (its last 60 characters) centred on row
// 2, one key, hidden again.
void error_box(const char* text) {
    error_blip();
    show_window(error_win);
    size_t len = std::strlen(text);
    if (len > 60) {
        text += len - 60;
        len = 60;
    }
    print_at(error_win, static_cast<int>((62 - len) / 2), 2, text);
    read_viewer_key();
    hide_window(error_win);
}

// The prompt box: the same placement without a wait; no text hides it.
void prompt_box(const char* text) {
    if (window_is_shown(prompt_win)) hide_window(prompt_win);
    if (!text || !*text) return;
    show_window(prompt_win);
    size_t len = std::strlen(text);
    if (len > 60) {
        text += len - 60;
        len = 60;
    }
    print_at(prompt_win, static_cast<int>((62 - len) / 2), 2, text);
}

void print_file() {
    DosHandle in;
    if (dos_open(v.path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, in.out()) != 0) {
        error_box("Can't re-open this file. May be out of handles.");
        return;
    }
    DosHandle prn;
    if (dos_open("PRN", DOS_OPEN_WRITE, prn.out()) != 0) {
        in.close();
        error_box("Can't open PRN. Make sure printer is on-line.");
        return;
    }
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[256]);
    if (!buf) {
        in.close();
        prn.close();
        error_box("Out of memory.");
        return;
    }
    show_window(progress_win);
    print_at(progress_win, 9, 2, "[ ESC aborts ]");
    uint64_t done = 0;
    bool stopped = false;
    for (;;) {
        uint32_t got = 0;
        dos_check_signal();
        if (dos_read(in.get(), buf.get(), 256, &got) != 0 || got == 0) break;
        uint32_t off = 0;
        while (off < got) {
            uint32_t wrote = 0;
            if (dos_write(prn.get(), buf.get() + off, got - off, &wrote) != 0) wrote = 0;
            off += wrote;
            if (off >= got) break;
            error_box("Error writing device PRN");
            prompt_box("Retry (y/N) ?");
            uint16_t k = read_viewer_key();
            prompt_box(nullptr);
            if (k != 'y' && k != 'Y') {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
        done += got;
        draw_bar(done, v.file_length);
        if (key_waiting()) {
            if (read_viewer_key() == KEY_ESC) break;
            error_blip();
        }
    }
    if (!stopped) {
        uint8_t ff = 0x0C;
        uint32_t wrote = 0;
        dos_write(prn.get(), &ff, 1, &wrote);
    }
    in.close();
    prn.close();
    hide_window(progress_win);
}

void show_file_name(const char* path) {
    size_t len = std::strlen(path);
    if (len <= 41)
        print_at(screen_win, 38, 0, path);
    else
        printf_at(screen_win, 38, 0, "...%38s", path + len - 38);
}

void animate() {
    pc_refresh();
}

} // namespace

int viewer_build_index(const uint8_t* chunk, int length, bool last_chunk, ViewLine* index,
                       int* end) {
    int count = 0;
    int start = 0;
    int pos = 0;
    while (pos < length && count < VIEW_MAX_LINES) {
        uint8_t c = chunk[pos];
        if (c == '\r' || c == '\n') {
            index[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(pos - start)};
            ++pos;
            if (c == '\r' && pos < length && chunk[pos] == '\n') ++pos;
            start = pos;
            continue;
        }
        ++pos;
        if (pos - start >= VIEW_LINE_CUT) {
            // Cut at the last multiple of 256 after the start, so the cut
            // points are the same file offsets whichever chunk holds them.
            int cut = (pos / VIEW_LINE_CUT) * VIEW_LINE_CUT;
            if (cut <= start) cut = start + VIEW_LINE_CUT;
            index[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(cut - start)};
            pos = cut;
            start = cut;
        }
    }
    if (pos >= length && last_chunk && count < VIEW_MAX_LINES)
        index[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(length - start)};
    if (end) *end = pos;
    return count;
}

void viewer_expand_line(const uint8_t* text, int length, int column_offset, int tab_mode,
                        bool eight_bit, uint8_t out[80]) {
    std::memset(out, ' ', 80);
    auto shown = [eight_bit](uint8_t b) { return eight_bit ? b : static_cast<uint8_t>(b & 0x7F); };
    if (tab_mode == 2) {
        for (int i = 0; i < 80 && column_offset + i < length; ++i)
            out[i] = shown(text[column_offset + i]);
        return;
    }
    int col = 0;
    for (int i = 0; i < length && col < column_offset + 80; ++i) {
        if (text[i] == '\t') {
            col = (col / tab_mode + 1) * tab_mode;
            continue;
        }
        if (col >= column_offset) out[col - column_offset] = shown(text[i]);
        ++col;
    }
}

bool viewer_is_utf8(const uint8_t* data, int length, bool whole_file) {
    bool multi_byte = false;
    int i = 0;
    while (i < length) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        int n = pc_utf8_decode(reinterpret_cast<const char*>(data) + i,
                               static_cast<size_t>(length - i), &cp);
        if (n < 0) return false;
        if (n == 0) return !whole_file; // cut off by the end of the sample
        multi_byte = true;
        i += n;
    }
    return multi_byte;
}

uint8_t viewer_glyph(uint32_t code_point) {
    if (code_point < 0x80) return static_cast<uint8_t>(code_point);
    struct Glyph {
        uint32_t code_point;
        uint8_t code;
    };
    // The glyphs of codes 01h-1Fh and 7Fh-FFh by code point, and the
    // characters that look the same as one of them (Greek beta and mu, the
    // ohm sign).
    static const auto table = [] {
        std::array<Glyph, 31 + 129 + 3> t{};
        size_t n = 0;
        for (int c = 0x01; c <= 0xFF; ++c) {
            if (c >= 0x20 && c < 0x7F) continue;
            t[n++] = {pc_cp437_unicode(static_cast<uint8_t>(c)), static_cast<uint8_t>(c)};
        }
        t[n++] = {0x03B2, 0xE1};
        t[n++] = {0x03BC, 0xE6};
        t[n++] = {0x2126, 0xEA};
        std::stable_sort(t.begin(), t.end(), [](const Glyph& a, const Glyph& b) {
            return a.code_point < b.code_point;
        });
        return t;
    }();
    auto it = std::lower_bound(table.begin(), table.end(), code_point,
                               [](const Glyph& g, uint32_t cp) { return g.code_point < cp; });
    return it != table.end() && it->code_point == code_point ? it->code : VIEW_PLACEHOLDER;
}

void viewer_expand_utf8(const uint8_t* text, int length, int before, int after, int column_offset,
                        int tab_mode, uint8_t out[80]) {
    std::memset(out, ' ', 80);
    const char* s = reinterpret_cast<const char*>(text);
    int i = 0;
    // The first bytes may finish a character that starts before the cut;
    // it was shown at the end of the piece before.
    for (int back = 1; back <= before && back <= 3; ++back) {
        if ((text[-back] & 0xC0) == 0x80) continue;
        uint32_t cp = 0;
        int n = pc_utf8_decode(s - back, static_cast<size_t>(back + length + after), &cp);
        if (n > back) i = std::min(n - back, length);
        break;
    }
    int col = 0;
    while (i < length && col < column_offset + 80) {
        const uint8_t b = text[i];
        uint8_t cell = b;
        if (b == '\t' && tab_mode != 2) {
            col = (col / tab_mode + 1) * tab_mode;
            ++i;
            continue;
        }
        if (b < 0x80) {
            ++i;
        } else {
            uint32_t cp = 0;
            int n = pc_utf8_decode(s + i, static_cast<size_t>(length - i + after), &cp);
            if (n > 0) {
                i += n;
                if (cp == 0xFEFF) continue; // the byte-order mark takes no cell
                cell = viewer_glyph(cp);
            } else {
                // A stray byte is one placeholder; a character cut off by
                // the end of the file is one too.
                cell = VIEW_PLACEHOLDER;
                i = n == 0 ? length : i + 1;
            }
        }
        if (col >= column_offset) out[col - column_offset] = cell;
        ++col;
    }
}

int viewer_init() {
    build_progress_image();
    build_help_image();
    build_box_image(error_image.data(), ATTR_WHITE_ON_RED, "[ Hit any key to continue ]");
    build_box_image(prompt_image.data(), ATTR_WHITE_ON_BLUE, nullptr);
    build_screen_image();
    progress_win =
        create_window(24, 11, 32, 3, WINDOW_HAS_SHADOW, SHADOW_ATTR, progress_image.data());
    help_win = create_window(18, 3, 43, 19, WINDOW_HAS_SHADOW, SHADOW_ATTR, help_image.data());
    error_win = create_window(9, 10, 62, 5, WINDOW_HAS_SHADOW, SHADOW_ATTR, error_image.data());
    prompt_win = create_window(9, 17, 62, 5, WINDOW_HAS_SHADOW, SHADOW_ATTR, prompt_image.data());
    screen_win = create_window(0, 0, 80, 25, 0, 0, screen_image.data());
    if (progress_win < 0 || help_win < 0 || error_win < 0 || prompt_win < 0 || screen_win < 0)
        return -1;
    // The text attribute is the image's, after the monochrome mapping.
    v.text_attr = screen_image[(1 * 80 + 0) * 2 + 1];
    return 0;
}

int view_file(const char* path, const char* host_label) {
    v.top = 0;
    v.column_offset = 0;
    v.line_number = 1;
    v.chunk_offset = 0;
    v.end_known = false;
    v.end_search = false;
    v.status_changed = true;
    v.path = path;
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[VIEW_CHUNK]);
    if (!chunk) return VIEW_NO_MEMORY;
    DosHandle h;
    if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, h.out()) != 0) return VIEW_CANT_OPEN;
    uint64_t length = 0;
    if (dos_file_length(h.get(), &length) != 0 || length == 0) return VIEW_EMPTY;
    v.chunk = chunk.get();
    v.handle = h.get();
    v.file_length = length;

    // The first 1000 bytes choose the tab mode and the 8-bit display.
    uint32_t got = 0;
    dos_read(h.get(), v.chunk, 1000, &got);
    v.tab_mode = std::memchr(v.chunk, '\t', got) ? 8 : 2;
    v.eight_bit = true;
    for (uint32_t i = 0; i < got; ++i)
        if (v.chunk[i] & 0x80) v.eight_bit = false;

    tone(2000);
    show_window(screen_win);
    read_chunk();
    // UTF-8 text is told apart by its first chunk; it is shown decoded, and
    // W shows its bytes as they are instead.
    v.utf8_file = viewer_is_utf8(v.chunk, v.chunk_length, v.last_chunk);
    v.utf8 = v.utf8_file;
    if (v.utf8_file) v.eight_bit = true;
    draw_page();
    show_file_name(path);
    // Under the title row, where the terminal has room: the file's host path.
    const std::string saved_line = pc_extra_line();
    std::string host;
    if (host_label)
        host = host_label;
    else if (dos_to_host(path, &host) != 0)
        host.clear();
    pc_set_extra_line(host);

    for (;;) {
        uint16_t key = read_viewer_key();
        switch (key) {
        case KEY_ESC:
            hide_window(screen_win);
            pc_set_extra_line(saved_line);
            h.close();
            v.handle = -1;
            v.chunk = nullptr;
            v.end_known = false;
            return VIEW_OK;
        case KEY_F1:
            show_window(help_win);
            read_viewer_key();
            hide_window(help_win);
            break;
        case KEY_F2:
            print_file();
            break;
        case KEY_HOME:
            go_home();
            break;
        case KEY_END:
            go_end();
            break;
        case KEY_UP:
            move_up();
            break;
        case KEY_DOWN:
            move_down();
            break;
        case KEY_PGUP:
            for (int i = 0; i < VIEW_TEXT_ROWS; ++i)
                move_up();
            break;
        case KEY_PGDN:
            for (int i = 0; i < VIEW_TEXT_ROWS; ++i)
                move_down();
            break;
        case KEY_CTRL_PGUP:
            for (int i = 0; i < VIEW_TEXT_ROWS - 1; ++i) {
                move_up();
                draw_page(true);
                animate();
            }
            break;
        case KEY_CTRL_PGDN:
            for (int i = 0; i < VIEW_TEXT_ROWS - 1; ++i) {
                move_down();
                draw_page(true);
                animate();
            }
            break;
        case KEY_LEFT:
            if (v.column_offset > 0) --v.column_offset;
            break;
        case KEY_RIGHT:
            if (v.column_offset < VIEW_MAX_COLUMN) ++v.column_offset;
            break;
        case KEY_CTRL_LEFT:
        case KEY_CTRL_RIGHT:
            for (int i = 0; i < 40; ++i) {
                if (key == KEY_CTRL_LEFT && v.column_offset > 0) --v.column_offset;
                if (key == KEY_CTRL_RIGHT && v.column_offset < VIEW_MAX_COLUMN) ++v.column_offset;
                draw_page(true);
                animate();
            }
            break;
        case KEY_CTRL_HOME:
            v.column_offset = 0;
            break;
        case 'T':
        case 't':
            v.tab_mode = v.tab_mode == 8 ? 2 : v.tab_mode * 2;
            v.status_changed = true;
            break;
        case 'W':
        case 'w':
            if (v.utf8_file)
                v.utf8 = !v.utf8;
            else
                v.eight_bit = !v.eight_bit;
            v.status_changed = true;
            break;
        default:
            error_blip();
            continue;
        }
        draw_page();
    }
}
