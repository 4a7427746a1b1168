// The Duplicate Window: one row per entry of the duplicate list, a cursor
// bar, paging, sideways scrolling of long paths and the position mark in
// the left frame.
#include <cstdio>
#include <cstring>
#include <string>

#include "twn/store/store.h"
#include "winlib/screen_image.h"
#include "twn/ui/ui.h"
#include "winlib/winlib.h"

// Draws the visible part of the duplicate list and moves a cursor through it. The functions share
// g_dup_view, where list_top + cursor_row gives cursor_index. The movement functions change these,
// redraw the rows they disturb in normal colours and return 1 when something moved; the bar at the
// new place appears only with a following draw_cursor_bar, which also moves the position mark. Row
// text comes from format_row through draw_entry.
DupView g_dup_view;

namespace {

constexpr int ROW_CHARS = 78;
constexpr int PATH_WIDTH = 35;
// Right scrolls a row's path as far as its end, however long it is.
constexpr uint16_t MAX_PATH_OFFSET = 0xFFFF;
// Paths beyond what the DOS view once reached are shown cut at the left,
// so the end, where the directories nearest the file are, stays in the
// column until the row is scrolled: a directory of more than 67
// characters (68 with its backslash), an archive in one (its name and a
// backslash more), a member's directory part of more than 67.
constexpr size_t DIR_PATH_REACH = 68;
constexpr size_t ARCHIVE_PATH_REACH = DIR_PATH_REACH + DOS_NAME_LEN + 1;
constexpr size_t MEMBER_DIR_REACH = 67;

int dup_win() {
    return g_windows.dup_window;
}

bool visible(uint32_t index) {
    const DupView& v = g_dup_view;
    return index >= v.list_top && index < uint32_t(v.list_top) + DUP_ROWS &&
           index < g_dup_entry_count;
}

// The mark is looked up at drawing time, so marked_index must be changed before the entry is
// redrawn.
uint8_t normal_attr(uint32_t index) {
    return int32_t(index) == g_dup_view.marked_index ? ATTR_DUP_MARKED : ATTR_DUP_NORMAL;
}

uint8_t cursor_attr(uint32_t index) {
    return int32_t(index) == g_dup_view.marked_index ? ATTR_DUP_CURSOR_MARKED : ATTR_DUP_CURSOR;
}

// The mark beside a file's name: '*' for an archive member; for a file on
// disk what the host says of its space: '=' when the file has more than
// one name (hard links), 0xF7 when it shares extents with another file.
char sharing_mark(uint32_t address, bool member) {
    if (member) return '*';
    const std::string host = host_path(address);
    DosSharing sharing;
    if (host.empty() || dos_host_sharing(host.c_str(), &sharing) != 0) return ' ';
    if (sharing.links > 1) return '=';
    return sharing.shared_extents ? char(0xF7) : ' ';
}

int mark_row(uint32_t index) {
    const uint32_t r = uint32_t(uint64_t(index) * DUP_ROWS / g_dup_entry_count);
    return 1 + int(r < DUP_ROWS - 1 ? r : DUP_ROWS - 1);
}

} // namespace

std::string format_row(uint32_t index) {
    char row[ROW_CHARS + 1];
    const uint32_t address = index < g_dup_entry_count ? entry_at(g_dup_store, index) : 0;
    if (address == 0) {
        std::memset(row, ' ', ROW_CHARS);
        row[ROW_CHARS] = 0;
        return row;
    }
    const FileRecord* f = map_file(address);
    if (!f) {
        std::memset(row, ' ', ROW_CHARS);
        row[ROW_CHARS] = 0;
        return row;
    }
    char name[DOS_NAME_FIELD];
    std::memcpy(name, f->name, 12);
    name[12] = 0;
    const bool tagged = f->tagged();
    const bool member = f->is_member();
    const uint64_t size = f->size;
    const uint16_t date = f->date, time = f->time;

    const std::string path = display_path(address);
    uint16_t& offset = g_dup_view.path_offset;
    if (offset >= path.size()) offset = path.empty() ? 0 : uint16_t(path.size() - 1);
    std::string cut;
    const char* shown = path.size() > PATH_WIDTH ? path.c_str() + offset : path.c_str();
    const size_t arrow = path.find(" -> ");
    const bool beyond =
        arrow != std::string::npos
            ? arrow > ARCHIVE_PATH_REACH || path.size() - arrow - 4 > MEMBER_DIR_REACH
            : path.size() > (member ? ARCHIVE_PATH_REACH : DIR_PATH_REACH);
    if (offset == 0 && beyond) {
        cut = "..." + path.substr(path.size() - (PATH_WIDTH - 3));
        shown = cut.c_str();
    }

    char date_text[16], time_text[16];
    std::snprintf(date_text, sizeof date_text, "%s",
                  format_date((date >> 5) & 0x0F, date & 0x1F, date >> 9).c_str());
    std::snprintf(time_text, sizeof time_text, "%s",
                  format_time(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2, false).c_str());
    // A size of more than ten digits (10 GB and more) is shown with a
    // unit, so the columns stay.
    char size_text[16];
    std::snprintf(size_text, sizeof size_text, "%s", format_size(size, 10, false).c_str());
    std::snprintf(row, sizeof row, "%c%-12s %c %-35.35s %10.10s %8.8s %-6.6s", tagged ? 0x10 : ' ',
                  name, sharing_mark(address, member), shown, size_text, date_text, time_text);
    return row;
}

void draw_entry(uint32_t index, int row, uint8_t attr, bool full_text) {
    if (full_text)
        print_attr_at(dup_win(), 1, row + 1, attr, format_row(index).c_str());
    else
        set_attr_at(dup_win(), 1, row + 1, attr, ROW_CHARS);
}

// Uses the normal colours even for the entry under the cursor, so the bar has to be drawn again if
// it was there.
void redraw_entry(uint32_t index) {
    if (!visible(index)) return;
    draw_entry(index, index - g_dup_view.list_top, normal_attr(index), true);
}

void draw_rows() {
    const DupView& v = g_dup_view;
    for (int r = 0; r < DUP_ROWS; ++r) {
        const uint32_t index = uint32_t(v.list_top) + r;
        if (index < g_dup_entry_count)
            draw_entry(uint32_t(index), r, normal_attr(index), true);
        else
            restore_row(dup_win(), r + 1);
    }
}

void draw_position_mark() {
    DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) return;
    put_char_at(dup_win(), 0, mark_row(v.scale_index), ui_image::BOX_V);
    put_char_at(dup_win(), 0, mark_row(v.cursor_index), ui_image::BOX_CROSS);
    v.scale_index = v.cursor_index;
}

void draw_cursor_bar(bool full_text) {
    DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) return;
    v.cursor_index = v.list_top + v.cursor_row;
    const bool edge = v.cursor_row == 0 || v.cursor_row == DUP_ROWS - 1;
    draw_entry(v.cursor_index, v.cursor_row, cursor_attr(v.cursor_index), full_text || edge);
    draw_position_mark();
}

int move_cursor(uint16_t key) {
    DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) return 0;
    const uint32_t old_index = v.list_top + v.cursor_row;
    int old_row_now = -1; // screen row of the old cursor entry after the move
    if (key == KEY_UP) {
        if (v.cursor_row > 0) {
            old_row_now = v.cursor_row;
            --v.cursor_row;
        } else if (v.list_top > 0) {
            scroll_window(dup_win(), 1);
            restore_row(dup_win(), 1);
            --v.list_top;
            old_row_now = 1;
        }
    } else if (key == KEY_DOWN) {
        if (v.cursor_row < DUP_ROWS - 1 && v.cursor_row < g_dup_entry_count - 1) {
            old_row_now = v.cursor_row;
            ++v.cursor_row;
        } else if (g_dup_entry_count > DUP_ROWS - 1 && v.list_top < g_dup_entry_count - DUP_ROWS) {
            scroll_window(dup_win(), 0);
            restore_row(dup_win(), DUP_ROWS);
            ++v.list_top;
            old_row_now = DUP_ROWS - 2;
        }
    }
    if (old_row_now < 0) return 0;
    v.cursor_index = v.list_top + v.cursor_row;
    if (v.path_offset != 0) {
        v.path_offset = 0;
        draw_entry(old_index, old_row_now, normal_attr(old_index), true);
    } else {
        draw_entry(old_index, old_row_now, normal_attr(old_index), false);
    }
    return 1;
}

int page(uint16_t key) {
    DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) return 0;
    uint32_t top = v.list_top;
    if (key == KEY_PGUP)
        top = top > DUP_ROWS ? top - DUP_ROWS : 0;
    else if (key == KEY_PGDN && g_dup_entry_count > DUP_ROWS) {
        const uint32_t next = uint32_t(top) + DUP_ROWS;
        const uint32_t last_top = g_dup_entry_count - DUP_ROWS;
        top = next < last_top ? next : last_top;
    }
    if (top == v.list_top) return 0;
    v.list_top = top;
    draw_rows();
    if (uint32_t(v.list_top) + v.cursor_row >= g_dup_entry_count)
        v.cursor_row = uint16_t(g_dup_entry_count - v.list_top - 1);
    v.cursor_index = v.list_top + v.cursor_row;
    return 1;
}

int go_home() {
    DupView& v = g_dup_view;
    const bool changed = v.list_top != 0 || v.cursor_row != 0;
    v.list_top = 0;
    v.cursor_row = 0;
    v.cursor_index = 0;
    if (changed) draw_rows();
    return changed ? 1 : 0;
}

int go_end() {
    DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) return 0;
    const uint32_t top = g_dup_entry_count > DUP_ROWS ? g_dup_entry_count - DUP_ROWS : 0;
    uint16_t row = DUP_ROWS - 1;
    if (g_dup_entry_count - top - 1 < row) row = uint16_t(g_dup_entry_count - top - 1);
    const bool changed = top != v.list_top || row != v.cursor_row;
    v.list_top = top;
    v.cursor_row = row;
    v.cursor_index = top + row;
    if (changed) draw_rows();
    return changed ? 1 : 0;
}

// Left and Right: the cursor row is drawn in full at the new offset.
void scroll_path(int step) {
    DupView& v = g_dup_view;
    // Only the offset changes here; format_row cuts it to the path's length at the next full draw.
    if (step < 0 && v.path_offset > 0) --v.path_offset;
    if (step > 0 && v.path_offset < MAX_PATH_OFFSET) ++v.path_offset;
}

void reset_dup_view() {
    DupView& v = g_dup_view;
    v.marked_index = NO_MARK;
    if (window_is_shown(dup_win())) hide_window(dup_win());
    show_window(dup_win());
    v.list_top = 0;
    v.cursor_row = 0;
    v.cursor_index = 0;
    draw_rows();
}
