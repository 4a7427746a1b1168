// Input on top of windows: the one-line field editor behind every text
// field, and the scrolling pick list with its highlight bar.
#include "winlib/winlib.h"
#include "winlib/palette.h"

#include <algorithm>
#include <cstring>

namespace {

// The zero test is needed because strchr also finds the terminating zero. Without it a key with no
// character in its low byte would count as allowed.
bool in_set(const char* allowed, uint8_t ch) {
    return ch != 0 && allowed != nullptr && std::strchr(allowed, ch) != nullptr;
}

uint8_t upper(uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : ch;
}

// One editing session: the field's place on screen and its text.
struct Field {
    int handle;
    char* buffer;
    int width;
    int column, row;            // window-relative first cell
    int screen_row, screen_col; // 0-based screen position of the first cell
    // Ranges from 0 to width inclusive; at width the cursor stands just behind the last cell,
    // where nothing can be typed.
    int pos = 0;

    void place_cursor() const {
        set_cursor_pos(static_cast<uint8_t>(screen_row), static_cast<uint8_t>(screen_col + pos));
    }
    // Redraws the field from `from` to its end.
    void redraw_from(int from) const {
        // The guard covers a character typed into the last cell in insert mode, which leaves
        // nothing to its right to redraw.
        if (from < width) print_at(handle, column + from, row, buffer + from);
    }
};

} // namespace

// The buffer needs room for width + 1 characters, with width capped at 80. Enter cuts trailing
// blanks before returning; Esc and a stop from on_reject leave the edits and the padding in the
// buffer, so the caller must go by the result.
int edit_field(int handle, char* buffer, int width, int column, int row, const char* allowed,
               int upper_case, const HelpCallback& on_help, const KeyReader& read_key,
               const RejectCallback& on_reject) {
    const WindowRecord* w = window_record(handle);
    if (!w) return EDIT_INVALID_WINDOW;
    if (!(w->flags & WINDOW_SHOWN)) return EDIT_NOT_SHOWN;
    if (width <= 0) return EDIT_ZERO_WIDTH;
    if (!read_key) return EDIT_NO_KEY_SOURCE;
    if (buffer == nullptr) return EDIT_ZERO_WIDTH;
    // One output is at most one screen row.
    width = std::min(width, 80);
    // With an empty set every typed character is refused, while the cursor and delete keys still
    // work.
    if (allowed == nullptr) allowed = "";

    // The field always holds exactly width characters while it is edited.
    size_t length = strnlen(buffer, static_cast<size_t>(width));
    std::memset(buffer + length, ' ', static_cast<size_t>(width) - length);
    buffer[width] = '\0';
    print_at(handle, column, row, buffer);

    // Window-relative positions serve for printing, screen positions for the cursor; the window's
    // origin is added once here.
    Field f{handle, buffer, width, column, row, w->y + row, w->x + column};
    const CursorState entry = save_cursor();
    f.place_cursor();
    uint8_t shape_start, shape_end;
    get_cursor_shape(&shape_start, &shape_end);
    bool insert = false;
    const bool blanks_allowed = std::strchr(allowed, ' ') != nullptr;
    int keys_read = 0;

    // A refused key or action: the caller hears about it and may stop us.
    auto refuse = [&](int code) {
        CursorState here = save_cursor();
        int stop = on_reject ? on_reject(code) : 0;
        restore_cursor(here);
        if (stop) restore_cursor(entry);
        return stop != 0;
    };

    for (;;) {
        const uint16_t raw = read_key();
        uint16_t key = raw;
        // Only the low byte is raised to upper case, so the high byte of the key survives. This
        // happens before the switch, so the allowed set is tested against the upper-case letter.
        if (!(key & KEY_CTRL) && (key & 0xFF) && upper_case)
            key = static_cast<uint16_t>((key & 0xFF00) | upper(key & 0xFF));
        ++keys_read;

        int refusal = 0; // 0: handled
        switch (key) {
        case KEY_INS:
            insert = !insert;
            if (insert)
                set_cursor_shape(static_cast<uint8_t>(shape_end / 2), shape_end);
            else
                set_cursor_shape(shape_start, shape_end);
            break;
        case KEY_HOME:
            f.pos = 0;
            break;
        case KEY_END: {
            // The position goes just behind the last non-blank character: 0 in a blank field,
            // width in a full one.
            int last = width;
            while (last > 0 && buffer[last - 1] == ' ')
                --last;
            f.pos = last;
            break;
        }
        case KEY_LEFT:
            if (f.pos == 0)
                refusal = EDIT_REJECT_MOVE;
            else
                --f.pos;
            break;
        case KEY_RIGHT:
            // When blanks are not allowed, the cursor cannot step over one, so no gap can be left
            // inside the text.
            if (f.pos < width && (blanks_allowed || buffer[f.pos] != ' '))
                ++f.pos;
            else
                refusal = EDIT_REJECT_MOVE;
            break;
        case KEY_BACKSPACE:
        case KEY_DEL:
            // Backspace is a step to the left followed by the same deletion as Del.
            if (key == KEY_BACKSPACE) {
                if (f.pos == 0) {
                    refusal = EDIT_REJECT_MOVE;
                    break;
                }
                --f.pos;
            }
            if (f.pos < width) {
                // The tail closes up by one and a blank fills the end. With width 8 and position
                // 3, characters 4 to 7 move to 3 to 6 and cell 7 becomes blank.
                std::memmove(buffer + f.pos, buffer + f.pos + 1,
                             static_cast<size_t>(width - f.pos - 1));
                buffer[width - 1] = ' ';
                f.redraw_from(f.pos);
            }
            break;
        case KEY_F1:
            if (on_help) {
                CursorState here = save_cursor();
                on_help();
                restore_cursor(here);
            } else {
                refusal = EDIT_REJECT_NO_HELP;
            }
            break;
        case KEY_ENTER: {
            int last = width;
            while (last > 0 && buffer[last - 1] == ' ')
                --last;
            buffer[last] = '\0';
            restore_cursor(entry);
            return EDIT_ENTER;
        }
        case KEY_ESC:
            restore_cursor(entry);
            return EDIT_ESC;
        case KEY_CTRL:
        case KEY_CTRL_C:
            refusal = EDIT_REJECT_CTRL;
            break;
        default: {
            const uint8_t ch = key & 0xFF;
            if (!in_set(allowed, ch)) {
                // The caller is told the key as it was read, before any change to upper case.
                refusal = raw;
                break;
            }
            // Writing here would overwrite the terminating zero, so a full field refuses the
            // character.
            if (f.pos == width) {
                refusal = EDIT_REJECT_MOVE;
                break;
            }
            // Typing at once replaces the old text; any earlier key keeps it.
            if (keys_read == 1 && f.pos == 0) {
                std::memset(buffer, ' ', static_cast<size_t>(width));
                print_at(handle, column, row, buffer);
            }
            put_char_at(handle, column + f.pos, row, ch);
            // The tail makes room and its last character is lost: with width 8 and position 3,
            // characters 3 to 6 move to 4 to 7. The typed character is already on screen, so only
            // the cells after it are redrawn.
            if (insert)
                std::memmove(buffer + f.pos + 1, buffer + f.pos,
                             static_cast<size_t>(width - f.pos - 1));
            buffer[f.pos++] = static_cast<char>(ch);
            if (insert) f.redraw_from(f.pos);
            break;
        }
        }
        if (refusal != 0) {
            if (refuse(refusal)) return EDIT_STOPPED;
        } else {
            // Only handled keys need this; after a refusal the position is unchanged and refuse
            // has put the cursor back.
            f.place_cursor();
        }
    }
}

// ---------------------------------------------------------------- pick list

namespace {

// The list remembers where it was left, for as long as the same window is
// used.
struct PickMemory {
    int window = -1;
    int32_t top = 0;
    int32_t cursor = 0;
    int32_t last_top = -1;
    int32_t last_cursor = -1;
    uint8_t normal_attr = ATTR_PLAIN;
};
// There is one memory for all lists, so using a list in another window discards the place kept for
// the previous one.
PickMemory g_pick;

} // namespace

void pick_list_forget() {
    g_pick = PickMemory{};
}

// Returns the key that ended the list, or an error code when a check fails; in that case *result
// is not written.
int pick_list(int handle, int column, int row, int width, int rows, int32_t count,
              uint8_t highlight, int32_t* result, const ItemFormatter& format,
              const KeyReader& read_key, const char* const* items) {
    highlight = map_attr(highlight);
    const WindowRecord* w = window_record(handle);
    if (!w) return PICK_INVALID_WINDOW;
    if (!(w->flags & WINDOW_SHOWN)) return PICK_NOT_SHOWN;
    // The limits below rely on this: with at least one item and one row, no clamp range is empty
    // and the last item number is not negative.
    if (count <= 0 || rows <= 0 || width <= 0) return PICK_NO_ITEMS;
    if (!read_key) return PICK_NO_KEY_SOURCE;
    width = std::min(width, 80);

    PickMemory& m = g_pick;
    if (handle != m.window) {
        m.window = handle;
        m.top = 0;
        m.cursor = 0;
        m.normal_attr = ATTR_PLAIN;
        // The attribute under the list's first cell is taken as its normal colour, so rows the bar
        // leaves return to it. A list placed outside the window uses ATTR_PLAIN.
        if (column >= 0 && column < w->width && row >= 0 && row < w->height)
            m.normal_attr = w->image[(static_cast<size_t>(row) * w->width + column) * 2 + 1];
    }
    // The list may have shrunk (or the page changed) since it was left:
    // keep the remembered item inside it.
    const int32_t max_top = std::max<int32_t>(0, count - rows);
    // Each value is first limited alone, then the pair. With 10 rows and a list shrunk to 5 items,
    // a remembered row 8 gives top 0 and row 4, the last item.
    m.cursor = std::clamp<int32_t>(m.cursor, 0, rows - 1);
    m.top = std::clamp<int32_t>(m.top, 0, max_top);
    if (m.top + m.cursor > count - 1) m.cursor = count - 1 - m.top;
    // Forces a full draw on entry, even when the list resumes where it was left.
    m.last_top = m.last_cursor = -1;

    for (;;) {
        if (m.top != m.last_top) {
            for (int i = 0; i < rows; ++i) {
                const int32_t index = m.top + i;
                // A formatter is called for every row, also with an index at or past count, so it
                // must handle those itself. Its text is cut at 80 characters but is not fitted to
                // width.
                if (format) {
                    char text[82] = {};
                    format(text, index);
                    text[80] = '\0';
                    print_at(handle, column, row + i, text);
                } else if (index >= count || items == nullptr) {
                    // Rows without an item are filled with width blanks, which wipes text left
                    // there earlier.
                    printf_at(handle, column, row + i, "%*s", width, "");
                } else {
                    const char* item = items[index] ? items[index] : "";
                    // The item is both padded and cut to exactly width characters, so a shorter
                    // one covers a longer one before it.
                    printf_at(handle, column, row + i, "%-*.*s", width, width, item);
                }
            }
            m.last_top = m.top;
        }
        if (m.cursor != m.last_cursor) {
            // The old row loses the bar before the new row gets it; on the first pass there is no
            // old row.
            if (m.last_cursor >= 0)
                set_attr_at(handle, column, row + m.last_cursor, m.normal_attr, width);
            set_attr_at(handle, column, row + m.cursor, highlight, width);
            m.last_cursor = m.cursor;
        }

        const uint16_t key = read_key();
        switch (key) {
        case KEY_HOME:
            m.top = 0;
            m.cursor = 0;
            break;
        case KEY_UP:
            // The bar moves inside the page first; the page scrolls only once the bar is on its
            // top row.
            if (m.cursor > 0)
                --m.cursor;
            else if (m.top > 0)
                --m.top;
            break;
        case KEY_PGUP:
            // The bar keeps its row while the page moves, stopping at the first item.
            m.top = std::max<int32_t>(0, m.top - rows);
            break;
        case KEY_END:
            m.top = max_top;
            // With 25 items and 10 rows, top is 15 and the bar goes to row 9; with 4 items, top is
            // 0 and the bar goes to row 3.
            m.cursor = count - m.top - 1;
            break;
        case KEY_DOWN:
            if (m.cursor == rows - 1) {
                if (m.top < count - rows) ++m.top;
            } else if (m.top + m.cursor < count - 1) {
                ++m.cursor;
            }
            break;
        case KEY_PGDN:
            // The last page stays full: with 25 items and 10 rows, going down from top 10 stops at
            // 15, not 20.
            m.top = std::clamp<int32_t>(m.top + rows, 0, max_top);
            if (m.top + m.cursor > count - 1) m.cursor = count - m.top - 1;
            break;
        default:
            // Any key not handled above ends the list, Esc as well as Enter, and the item is
            // stored for each of them. The caller must look at the key before acting on it.
            if (result) *result = m.top + m.cursor;
            return key;
        }
    }
}
