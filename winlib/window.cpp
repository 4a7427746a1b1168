// Windows drawn from screen images: the window table, show and hide with
// the saved background and the drop shadow, and the text output operations.
#include "winlib/winlib.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Keeps a fixed table of text windows and draws them straight into video memory. A handle indexes
// the table; creating a window allocates buffers for the screen cells it will cover, showing it
// fills those buffers and copies the caller's image over them, and hiding it copies them back.
// Text output goes only to the screen, never into the image, so it is lost when the window is
// hidden. Output calls need a shown window, take window-relative positions counted from 0 and are
// clipped at the screen edges, not at the window's.
std::array<WindowRecord, MAX_WINDOWS> g_window_table{};

namespace {

// Live windows. It rises only when create_window succeeds and falls in destroy_window; at zero the
// next create wipes the whole table.
int g_window_count = 0;
bool g_first_create_done = false;

// Shared output buffers: one formatted output is at most 80 characters.
char g_format[81];
// Scratch row shared by the output calls and the shadow painting. Each user limits itself to 80
// cells per pass, and the contents mean nothing between calls.
uint8_t g_cells[81 * 2];

// A slot is in use exactly while its saved buffer is non-null, so a destroyed handle is refused
// just like one out of range. Callers get a pointer into the table itself, not a copy.
WindowRecord* lookup(int handle) {
    if (handle < 0 || handle >= MAX_WINDOWS) return nullptr;
    WindowRecord& w = g_window_table[handle];
    return w.saved ? &w : nullptr;
}

// Deleting null is harmless, so this also suits a record whose allocation stopped halfway. The
// image is left alone because the record only borrows it.
void free_buffers(WindowRecord& w) {
    delete[] w.saved;
    delete[] w.shadow_bottom;
    delete[] w.shadow_right;
    w.saved = w.shadow_bottom = w.shadow_right = nullptr;
}

// Snow removal around an update, applied when the flag is on and the
// update is big enough to be worth a retrace wait.
struct SnowGuard {
    bool on;
    explicit SnowGuard(bool wanted) : on(wanted && g_winlib.snow_removal) {
        if (on) {
            wait_retrace();
            video_off();
        }
    }
    // Runs on every return path, so the display comes back on even after an early exit from the
    // guarded scope.
    ~SnowGuard() {
        if (on) video_on();
    }
};

// 1-based screen column and row of a window-relative position.
int screen_col(const WindowRecord& w, int column) {
    return w.x + column + 1;
}
int screen_row(const WindowRecord& w, int row) {
    return w.y + row + 1;
}

// Checks shared by the output operations: the handle, then the shown state.
int check_output(int handle, WindowRecord** out) {
    WindowRecord* w = lookup(handle);
    if (!w) return WIN_INVALID;
    if (!(w->flags & WINDOW_SHOWN)) return WIN_WRONG_STATE;
    *out = w;
    return WIN_OK;
}

// Writes characters over the cells on screen, keeping their attributes.
int write_chars(int handle, int column, int row, const char* text, size_t length) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    if (text == nullptr || length == 0) return WIN_NOTHING;
    int n = static_cast<int>(std::min<size_t>(length, 80));
    int left = screen_col(*w, column), top = screen_row(*w, row);
    SnowGuard snow(n > 10);
    // Reading first is what preserves the attributes. Cells beyond the screen edge keep stale
    // bytes in the buffer, but put_block skips the same cells, so these never show.
    get_block(left, top, left + n - 1, top, g_cells);
    for (int i = 0; i < n; ++i)
        g_cells[i * 2] = static_cast<uint8_t>(text[i]);
    put_block(left, top, left + n - 1, top, g_cells);
    return WIN_OK;
}

// Writes cells built from the text and one attribute, without reading.
int write_cells(int handle, int column, int row, uint8_t attr, const char* text, size_t length) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    if (text == nullptr || length == 0) return WIN_NOTHING;
    int n = static_cast<int>(std::min<size_t>(length, 80));
    uint8_t a = map_attr(attr);
    for (int i = 0; i < n; ++i) {
        g_cells[i * 2] = static_cast<uint8_t>(text[i]);
        g_cells[i * 2 + 1] = a;
    }
    int left = screen_col(*w, column), top = screen_row(*w, row);
    SnowGuard snow(n > 10);
    put_block(left, top, left + n - 1, top, g_cells);
    return WIN_OK;
}

// vsnprintf returns the length the full text would have had, so it is cut to what the buffer
// holds: a 120-character result gives 80. A null format or a formatting error gives 0, which the
// writers turn into WIN_NOTHING.
size_t format_into(const char* format, va_list args) {
    if (format == nullptr) return 0;
    int n = std::vsnprintf(g_format, sizeof g_format, format, args);
    if (n < 0) return 0;
    return std::min<size_t>(static_cast<size_t>(n), sizeof g_format - 1);
}

} // namespace

uint8_t map_attr(uint8_t attr) {
    return g_winlib.mono_attributes ? mono_attr(attr) : attr;
}

// Returns a handle, or an error code if nothing was created. The image is kept by pointer, so it
// must outlive the window and be writable, since monochrome conversion changes it in place.
int create_window(int x, int y, int width, int height, uint8_t shadow, uint8_t shadow_attr,
                  uint8_t* image) {
    if (!g_first_create_done) {
        g_first_create_done = true;
        // Must come before get_video_mode, whose row count depends on the adapter stored here.
        g_winlib.adapter = detect_adapter();
        if (g_winlib.adapter == AdapterClass::MONO) g_winlib.mono_attributes = 1;
        VideoMode mode = get_video_mode();
        if (mode.columns != 80 || mode.rows < 25 || mode.page != 0) set_video_mode(3);
    }
    if (g_window_count == 0) {
        for (WindowRecord& w : g_window_table)
            free_buffers(w);
        g_window_table.fill(WindowRecord{});
    }
    // A window without cells or without an image could not be drawn.
    if (width <= 0 || height <= 0 || image == nullptr) return WIN_NOTHING;

    int handle = -1;
    // The lowest free slot wins, so a handle is reused after its window is destroyed; callers
    // should drop old handles.
    for (int i = 0; i < MAX_WINDOWS && handle < 0; ++i)
        if (!g_window_table[i].saved) handle = i;
    if (handle < 0) return WIN_NO_SLOT;

    WindowRecord& w = g_window_table[handle];
    w = WindowRecord{};
    w.x = static_cast<int16_t>(x);
    w.y = static_cast<int16_t>(y);
    w.width = static_cast<int16_t>(width);
    w.height = static_cast<int16_t>(height);
    // Only the shadow flag is taken from the argument, so a new window starts hidden.
    w.flags = shadow & WINDOW_HAS_SHADOW;
    w.shadow_attr = shadow_attr;
    w.image = image;

    // Two bytes a cell: a 20 x 5 window has 100 cells and needs 200 bytes for its background.
    size_t cells = static_cast<size_t>(width) * height;
    w.saved = new (std::nothrow) uint8_t[cells * 2];
    bool ok = w.saved != nullptr;
    if (ok && (w.flags & WINDOW_HAS_SHADOW)) {
        w.shadow_bottom = new (std::nothrow) uint8_t[static_cast<size_t>(width) * 2];
        // One extra cell pair keeps a one-row window's strip buffer non-empty.
        w.shadow_right = new (std::nothrow) uint8_t[static_cast<size_t>(height) * 4];
        ok = w.shadow_bottom && w.shadow_right;
    }
    // A partial allocation is undone and the slot cleared, so lookup still sees it as free and the
    // count stays untouched.
    if (!ok) {
        free_buffers(w);
        w = WindowRecord{};
        return WIN_NO_MEMORY;
    }
    // Converting once here lets show_window and restore_row copy the image without mapping
    // attributes.
    if (g_winlib.mono_attributes)
        for (size_t i = 0; i < cells; ++i)
            image[i * 2 + 1] = mono_attr(image[i * 2 + 1]);
    ++g_window_count;
    return handle;
}

int destroy_window(int handle) {
    WindowRecord* w = lookup(handle);
    if (!w) return -1;
    // Hiding comes before freeing because it puts back the background from those buffers. For a
    // window already hidden it just returns an error, which is ignored.
    hide_window(handle);
    free_buffers(*w);
    *w = WindowRecord{};
    --g_window_count;
    return WIN_OK;
}

namespace {

// The shadow strips in 1-based screen coordinates: the bottom strip under
// the window shifted two columns right, the right strip two columns wide
// from the window's second row down to its last.
void bottom_strip(const WindowRecord& w, int* left, int* top, int* right, int* bottom) {
    *left = w.x + 3;
    *right = w.x + w.width + 2;
    *top = *bottom = w.y + w.height + 1;
}
// A 20 x 4 window at x = 10, y = 5 covers columns 11-30 and rows 6-9; its right strip is columns
// 31-32, rows 7-9, and its bottom strip columns 13-32, row 10. The strips never overlap, so
// neither saves the other's shading as background.
void right_strip(const WindowRecord& w, int* left, int* top, int* right, int* bottom) {
    *left = w.x + w.width + 1;
    *right = w.x + w.width + 2;
    *top = w.y + 2;
    *bottom = w.y + w.height;
}

// Saves a strip and paints it: characters and the blink bit stay, the rest
// of the attribute becomes the shadow attribute.
void shade_strip(const WindowRecord& w, uint8_t* saved, int left, int top, int right, int bottom) {
    int cells = (right - left + 1) * (bottom - top + 1);
    // The right strip of a one-row window has no rows and ends here.
    if (cells <= 0) return;
    get_block(left, top, right, bottom, saved);
    // Paint row by row, 80 cells at a time, through the shared cell buffer.
    int width = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
        const uint8_t* src = saved + (row - top) * width * 2;
        // A strip wider than the shared buffer goes out in pieces: 100 cells as 80 and then 20.
        for (int from = 0; from < width; from += 80) {
            int n = std::min(80, width - from);
            for (int i = 0; i < n; ++i) {
                const uint8_t* cell = src + (from + i) * 2;
                g_cells[i * 2] = cell[0];
                // For example, 9Eh under a shadow attribute of 08h becomes 88h.
                g_cells[i * 2 + 1] = static_cast<uint8_t>((cell[1] & 0x80) | w.shadow_attr);
            }
            put_block(left + from, row, left + from + n - 1, row, g_cells);
        }
    }
}

} // namespace

int show_window(int handle) {
    WindowRecord* w = lookup(handle);
    if (!w) return WIN_INVALID;
    if (w->flags & WINDOW_SHOWN) return WIN_WRONG_STATE;
    w->flags |= WINDOW_SHOWN;
    int left = w->x + 1, top = w->y + 1, right = w->x + w->width, bottom = w->y + w->height;
    // The background must be saved before the image covers it, or hide_window would put back the
    // window itself.
    get_block(left, top, right, bottom, w->saved);
    SnowGuard snow(true);
    put_block(left, top, right, bottom, w->image);
    if (w->flags & WINDOW_HAS_SHADOW) {
        int l, t, r, b;
        bottom_strip(*w, &l, &t, &r, &b);
        shade_strip(*w, w->shadow_bottom, l, t, r, b);
        right_strip(*w, &l, &t, &r, &b);
        shade_strip(*w, w->shadow_right, l, t, r, b);
    }
    return WIN_OK;
}

// Puts back what was on screen at the time of show_window, so overlapping windows have to be
// hidden in the reverse order of showing; otherwise an outdated background overwrites the one
// still open.
int hide_window(int handle) {
    WindowRecord* w = lookup(handle);
    if (!w) return WIN_INVALID;
    if (!(w->flags & WINDOW_SHOWN)) return WIN_WRONG_STATE;
    w->flags &= static_cast<uint8_t>(~WINDOW_SHOWN);
    SnowGuard snow(true);
    put_block(w->x + 1, w->y + 1, w->x + w->width, w->y + w->height, w->saved);
    if (w->flags & WINDOW_HAS_SHADOW) {
        int l, t, r, b;
        bottom_strip(*w, &l, &t, &r, &b);
        put_block(l, t, r, b, w->shadow_bottom);
        right_strip(*w, &l, &t, &r, &b);
        // Skips the empty right strip of a one-row window, for which shade_strip saved nothing.
        if (b >= t) put_block(l, t, r, b, w->shadow_right);
    }
    return WIN_OK;
}

bool window_is_shown(int handle) {
    const WindowRecord* w = lookup(handle);
    return w && (w->flags & WINDOW_SHOWN);
}

// Null for a free slot or a bad handle. The pointer refers to the live table entry, which is
// cleared on destroy and may then describe another window.
const WindowRecord* window_record(int handle) {
    return lookup(handle);
}

int print_at(int handle, int column, int row, const char* text) {
    return write_chars(handle, column, row, text, text ? std::strlen(text) : 0);
}

int printf_at(int handle, int column, int row, const char* format, ...) {
    WindowRecord* w;
    // Checked before formatting, so a bad or hidden window costs no formatting work; write_chars
    // checks again.
    if (int rc = check_output(handle, &w)) return rc;
    va_list args;
    va_start(args, format);
    size_t n = format_into(format, args);
    va_end(args);
    return write_chars(handle, column, row, g_format, n);
}

// Changes one character and keeps its attribute, using a local cell instead of the shared buffer.
int put_char_at(int handle, int column, int row, uint8_t ch) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    int left = screen_col(*w, column), top = screen_row(*w, row);
    uint8_t cell[2];
    get_block(left, top, left, top, cell);
    cell[0] = ch;
    put_block(left, top, left, top, cell);
    return WIN_OK;
}

int print_attr_at(int handle, int column, int row, uint8_t attr, const char* text) {
    return write_cells(handle, column, row, attr, text, text ? std::strlen(text) : 0);
}

int printf_attr_at(int handle, int column, int row, uint8_t attr, const char* format, ...) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    va_list args;
    va_start(args, format);
    size_t n = format_into(format, args);
    va_end(args);
    return write_cells(handle, column, row, attr, g_format, n);
}

int put_cell_at(int handle, int column, int row, uint8_t attr, uint8_t ch) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    int left = screen_col(*w, column), top = screen_row(*w, row);
    uint8_t cell[2] = {ch, map_attr(attr)};
    put_block(left, top, left, top, cell);
    return WIN_OK;
}

// Recolours up to 80 cells and keeps their characters, hence the read before the write.
int set_attr_at(int handle, int column, int row, uint8_t attr, int count) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    if (count <= 0) return WIN_NOTHING;
    int n = std::min(count, 80);
    uint8_t a = map_attr(attr);
    int left = screen_col(*w, column), top = screen_row(*w, row);
    SnowGuard snow(n > 10);
    get_block(left, top, left + n - 1, top, g_cells);
    for (int i = 0; i < n; ++i)
        g_cells[i * 2 + 1] = a;
    put_block(left, top, left + n - 1, top, g_cells);
    return WIN_OK;
}

// Redraws one row from the image, frame columns included, which discards text printed there since
// the window was shown. In a 20-wide window, row 2 starts at byte 80 of the image.
int restore_row(int handle, int row) {
    WindowRecord* w;
    if (int rc = check_output(handle, &w)) return rc;
    // A row outside the window has no image row to come from.
    if (row < 0 || row >= w->height) return WIN_NOTHING;
    int top = screen_row(*w, row);
    put_block(w->x + 1, top, w->x + w->width, top,
              w->image + static_cast<size_t>(row) * w->width * 2);
    return WIN_OK;
}

// Moves the area inside the frame by one row: up for direction 0, down for anything else. The row
// at the open end keeps its old contents, so the caller has to overwrite it. Unlike the output
// calls, a hidden window gives WIN_OK.
int scroll_window(int handle, int direction) {
    WindowRecord* w = lookup(handle);
    if (!w) return WIN_INVALID;
    if (!(w->flags & WINDOW_SHOWN)) return WIN_OK;
    int width = w->width - 2, height = w->height - 2;
    if (width <= 0 || height <= 0) return WIN_OK;
    SnowGuard snow(true);
    if (direction == 0)
        scroll_rect_up(w->x + 1, w->y + 1, width, height);
    else
        scroll_rect_down(w->x + 1, w->y + 1, width, height);
    return WIN_OK;
}
