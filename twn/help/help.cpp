// The help windows: the context help box, the topic list and the
// full-help window, and the key loops that run them.
#include "twn/help/help.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

// The box is a page plus its frame: 59 characters and 10 lines, with one cell more on each side. A
// change to HELP_LINE_WIDTH or HELP_PAGE_LINES must be carried over here by hand.
constexpr int BOX_W = 61, BOX_H = 12;
// LIST_LAST_TOP is the highest first topic that still fills all rows: 47 - 7 = 40, which shows
// topics 40 to 46.
constexpr int LIST_W = 32, LIST_H = 10, LIST_ROWS = 7, LIST_LAST_TOP = HELP_PAGES - LIST_ROWS;
constexpr int FULL_W = 80, FULL_H = 25;

// Two bytes a cell, the character first and its attribute after it, row by row.
std::array<uint8_t, BOX_W * BOX_H * 2> box_image;
std::array<uint8_t, LIST_W * LIST_H * 2> list_image;
std::array<uint8_t, FULL_W * FULL_H * 2> full_image;

// Window handles, negative until help_init has run; the other functions here use them without a
// check.
int box_win = -1;
int list_win = -1;
int full_win = -1;
int full_position = 0; // first line of the full help, kept for the run

// Writes the character byte alone and keeps the attribute, so the image must be filled first. In a
// width of 61, column 2 of row 1 is byte (61 + 2) * 2 = 126. Nothing is range-checked.
void set_cell(uint8_t* im, int width, int col, int row, uint8_t ch) {
    im[(row * width + col) * 2] = ch;
}

// A frame of double horizontal and single vertical lines.
void frame_double_single(uint8_t* im, int w, int h) {
    for (int c = 1; c < w - 1; ++c) {
        set_cell(im, w, c, 0, 0xCD);
        set_cell(im, w, c, h - 1, 0xCD);
    }
    for (int r = 1; r < h - 1; ++r) {
        set_cell(im, w, 0, r, 0xB3);
        set_cell(im, w, w - 1, r, 0xB3);
    }
    set_cell(im, w, 0, 0, 0xD5);
    set_cell(im, w, w - 1, 0, 0xB8);
    set_cell(im, w, 0, h - 1, 0xD4);
    set_cell(im, w, w - 1, h - 1, 0xBE);
}

void build_images() {
    uint8_t* b = box_image.data();
    image_fill(b, BOX_W, BOX_H, ' ', ATTR_BLACK_ON_GREY);
    frame_double_single(b, BOX_W, BOX_H);
    image_text(b, BOX_W, BOX_H, 2, BOX_H - 1, " F1-Full Help ");
    // The text starts at column 2 with a space, so column 3 and a length of 2 colour just "F1".
    image_attr(b, BOX_W, BOX_H, 3, BOX_H - 1, 2, ATTR_RED_ON_GREY);
    image_text(b, BOX_W, BOX_H, BOX_W - 12, BOX_H - 1, " Esc-Done ");
    image_attr(b, BOX_W, BOX_H, BOX_W - 11, BOX_H - 1, 3, ATTR_RED_ON_GREY);

    uint8_t* l = list_image.data();
    image_fill(l, LIST_W, LIST_H, ' ', ATTR_BLACK_ON_GREY);
    // The frame is one row shorter than the window, which leaves the last row free for the key
    // hints.
    image_frame(l, LIST_W, LIST_H, 0, 0, LIST_W, LIST_H - 1, 1, ATTR_BLACK_ON_GREY);
    image_text(l, LIST_W, LIST_H, 8, 0, " Pick Help Topic ");
    image_attr(l, LIST_W, LIST_H, 9, 0, 15, ATTR_RED_ON_GREY);
    for (int r = 1; r <= LIST_ROWS; ++r)
        image_attr(l, LIST_W, LIST_H, 1, r, LIST_W - 2, ATTR_YELLOW_ON_BLUE);
    image_text(l, LIST_W, LIST_H, 1, LIST_H - 1, "<F1> <\u2191\u2193> <Ret> <Esc>");

    uint8_t* f = full_image.data();
    image_fill(f, FULL_W, FULL_H, ' ', ATTR_BLACK_ON_GREY);
    image_frame(f, FULL_W, FULL_H, 0, 0, FULL_W, FULL_H, 2, ATTR_YELLOW_ON_MAGENTA);
    image_text(f, FULL_W, FULL_H, 20, FULL_H - 1,
               " <PgUp> <PgDn> <Home> <End> <\u2191> <\u2193> <Esc> ", 0x5F);
}

// The context must have a page, since p is used unchecked; show_help tests it first. Only lines
// with text are printed and no blanks are written over old text, so clearing the previous page is
// left to the hide and show.
void draw_page(int context) {
    const HelpPage* p = help_page(context);
    if (window_is_shown(box_win)) hide_window(box_win);
    show_window(box_win);
    int len = static_cast<int>(std::strlen(p->title));
    // Centres the title on the top frame: "[ Scan Mask ]" has 13 characters and starts at (61 -
    // 13) / 2 = 24.
    print_attr_at(box_win, (BOX_W - len) / 2, 0, ATTR_RED_ON_GREY, p->title);
    for (int i = 0; i < HELP_PAGE_LINES; ++i)
        if (p->lines[i][0]) print_at(box_win, 1, 1 + i, p->lines[i]);
}

// A topic's title without its "[ " and " ]", at most 30 characters.
void topic_name(int topic, char out[31]) {
    const char* t = help_page(topic)->title;
    size_t len = std::strlen(t);
    // Only the opening "[ " is checked; the last two characters are dropped on trust. "[ Scan Mask
    // ]" goes from 13 to 9 characters, "Scan Mask". The minimum of 4 keeps the unsigned len from
    // wrapping.
    if (len >= 4 && t[0] == '[' && t[1] == ' ') {
        t += 2;
        len -= 4;
    }
    // 30 characters fill the list between its frame sides and leave out[30] for the closing zero.
    if (len > 30) len = 30;
    std::memcpy(out, t, len);
    out[len] = 0;
}

void draw_topics(int top, int cursor) {
    for (int i = 0; i < LIST_ROWS; ++i) {
        restore_row(list_win, 1 + i);
        if (top + i >= HELP_PAGES) continue;
        char name[31];
        topic_name(top + i, name);
        print_attr_at(list_win, 1, 1 + i, ATTR_YELLOW_ON_BLUE, name);
    }
    // The bar is coloured last, because restoring and printing the rows would undo it.
    set_attr_at(list_win, 1, 1 + cursor, map_attr(ATTR_YELLOW_ON_BROWN), 30);
}

// The row is restored before printing so that a shorter line leaves no tail of the old one; an
// index past the text leaves it blank.
void write_full_line(int row, int index) {
    restore_row(full_win, row);
    const char* line = full_help_line(index);
    if (line && line[0]) print_attr_at(full_win, 1, row, ATTR_BLACK_ON_GREY, line);
}

void draw_full_page() {
    for (int r = 1; r <= FULL_HELP_ROWS; ++r)
        write_full_line(r, full_position + r - 1);
}

int last_full_position() {
    int last = full_help_line_count() - FULL_HELP_ROWS;
    return last > 0 ? last : 0;
}

} // namespace

int full_help_position() {
    return full_position;
}

int help_init() {
    // The images must be ready before the windows are created from them.
    build_images();
    box_win = create_window(9, 6, BOX_W, BOX_H, WINDOW_HAS_SHADOW, SHADOW_ATTR, box_image.data());
    list_win =
        create_window(2, 3, LIST_W, LIST_H, WINDOW_HAS_SHADOW, SHADOW_ATTR, list_image.data());
    full_win = create_window(0, 0, FULL_W, FULL_H, 0, 0, full_image.data());
    return box_win < 0 || list_win < 0 || full_win < 0 ? -1 : 0;
}

void show_help(int context) {
    // An unknown context returns at once, with no window shown and no key read.
    if (!help_page(context)) return;
    hide_cursor();
    draw_page(context);
    for (;;) {
        uint16_t key = read_key();
        if (key == KEY_ESC) {
            hide_window(box_win);
            show_cursor();
            return;
        }
        if (key == KEY_F1) {
            // Runs its own key loop until Esc, then this loop goes on with the same page.
            show_full_help();
        } else if (key == KEY_PGDN && context == HELP_DUPE_WINDOW_1) {
            context = HELP_DUPE_WINDOW_2;
            draw_page(context);
        } else if (key == KEY_PGUP && context == HELP_DUPE_WINDOW_2) {
            context = HELP_DUPE_WINDOW_1;
            draw_page(context);
        } else {
            error_blip();
        }
    }
}

void pick_help_topic() {
    int top = 0, cursor = 0;
    show_window(list_win);
    draw_topics(top, cursor);
    for (;;) {
        uint16_t key = read_key();
        switch (key) {
        case KEY_ENTER:
            // The chosen topic is the first one shown plus the bar's row; show_help returns here
            // on Esc and the list is redrawn.
            show_help(top + cursor);
            break;
        case KEY_ESC:
            hide_window(list_win);
            return;
        case KEY_F1:
            show_help(HELP_CHOOSE_TOPIC);
            break;
        case KEY_UP:
            if (cursor > 0)
                --cursor;
            else if (top > 0)
                --top;
            break;
        case KEY_DOWN:
            // The bar moves to the last row before the list scrolls. From the start, 6 Downs move
            // the bar, 40 more raise top to 40, and further ones change nothing.
            if (cursor < LIST_ROWS - 1)
                ++cursor;
            else if (top < LIST_LAST_TOP)
                ++top;
            break;
        default:
            error_blip();
            continue;
        }
        draw_topics(top, cursor);
    }
}

void show_full_help() {
    show_window(full_win);
    char title[32];
    std::snprintf(title, sizeof title, " TWN V%d.%02d%c ", TWN_VERSION_MAJOR, TWN_VERSION_MINOR,
                  TWN_VERSION_LETTER);
    print_at(full_win, (FULL_W - static_cast<int>(std::strlen(title))) / 2, 0, title);
    if (full_position > last_full_position()) full_position = last_full_position();
    draw_full_page();
    for (;;) {
        uint16_t key = read_key();
        int old = full_position;
        switch (key) {
        case KEY_UP:
            if (full_position > 0) {
                --full_position;
                // Only the row uncovered by the scroll is written, here the first and for Down the
                // last; the continue then skips the full redraw.
                scroll_window(full_win, 1);
                write_full_line(1, full_position);
            }
            continue;
        case KEY_DOWN:
            if (full_position < last_full_position()) {
                ++full_position;
                scroll_window(full_win, 0);
                write_full_line(FULL_HELP_ROWS, full_position + FULL_HELP_ROWS - 1);
            }
            continue;
        case KEY_PGUP:
            // Stops at the top instead of going negative: 24 becomes 1, and 10 becomes 0.
            full_position = full_position > FULL_HELP_ROWS ? full_position - FULL_HELP_ROWS : 0;
            break;
        case KEY_PGDN:
            full_position += FULL_HELP_ROWS;
            if (full_position > last_full_position()) full_position = last_full_position();
            break;
        case KEY_HOME:
            full_position = 0;
            break;
        case KEY_END:
            full_position = last_full_position();
            break;
        case KEY_ESC:
            hide_window(full_win);
            return;
        default:
            continue; // other keys are ignored, without a blip
        }
        // At either end of the text the position has not changed, so nothing is redrawn.
        if (full_position != old) draw_full_page();
    }
}
