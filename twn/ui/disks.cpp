// The Choose Disks window and the disk statistics list: four rows at a
// time over the available drives, sizes in decimal units (K = 1000 bytes,
// M = 1000000 bytes, G and T for disks whose megabytes pass the field).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

#include "twn/help/help.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

constexpr int LIST_ROWS = 4;
constexpr int FIRST_ROW = 5; // window rows 5..8

struct DiskList {
    int window;
    std::string saved_line; // the line under the screen before the window
    int blank_width;
    bool choose; // the Choose Disks window (else the statistics list)
    int top = 0;
    int cursor = 0;
    int count = 0;
};

// The host directory a drive stands for ("" past the drives).
std::string cursor_host_root(const DiskList& l) {
    const int index = l.top + l.cursor;
    const int drive = index <= 25 ? g_drives.available_list[index] : -1;
    return drive < 0 ? std::string() : dos_drive_host_root(drive);
}

void draw(const DiskList& l) {
    for (int r = 0; r < LIST_ROWS; ++r) {
        int index = l.top + r;
        char text[40];
        int drive = index <= 25 ? g_drives.available_list[index] : -1;
        if (drive < 0) {
            std::snprintf(text, sizeof text, "%*s", l.blank_width, "");
        } else if (l.choose) {
            format_choose_row(text, (g_drives.flags[drive] & DRIVE_SELECTED) != 0, drive,
                              g_drives.total_bytes[drive]);
        } else {
            format_stats_row(text, drive, g_drives.total_bytes[drive]);
        }
        print_attr_at(l.window, 1, FIRST_ROW + r,
                      map_attr(r == l.cursor ? ATTR_BRIGHT : ATTR_BLACK_ON_GREY), text);
    }
    // The host directory of the drive under the bar, under the screen.
    pc_set_extra_line(cursor_host_root(l));
}

// Up and Down as both windows move; true when the rows must be redrawn.
bool move(DiskList* l, uint16_t key) {
    if (key == KEY_UP) {
        if (l->cursor > 0)
            --l->cursor;
        else if (l->top > 0)
            --l->top;
        return true;
    }
    if (key == KEY_DOWN) {
        if (l->cursor < LIST_ROWS - 1)
            ++l->cursor;
        else if (l->top + LIST_ROWS < l->count) // until the last drive is on the last row
            ++l->top;
        return true;
    }
    return false;
}

DiskList open_list(int window, int blank_width, bool choose) {
    DiskList l{window, pc_extra_line(), blank_width, choose};
    l.count = build_available_list();
    show_window(window);
    draw(l);
    return l;
}

void close_list(const DiskList& l) {
    hide_window(l.window);
    pc_set_extra_line(l.saved_line);
}

} // namespace

namespace {

// A disk's size in the six places of its field and a unit letter: in
// megabytes while they fit ("9999.9M"), else in the first larger unit
// that does. small: sizes below a megabyte in kilobytes.
void size_field(char out[16], uint64_t bytes, bool small) {
    if (small && bytes < 1000000) {
        std::snprintf(out, 16, "%6.1fK", double(bytes) / 1000.0);
        return;
    }
    static const char units[] = {'M', 'G', 'T', 'P', 'E'};
    double scale = 1000000.0;
    int unit = 0;
    while (unit + 1 < 5 && double(bytes) / scale >= 9999.95) {
        scale *= 1000.0;
        ++unit;
    }
    std::snprintf(out, 16, "%6.1f%c", double(bytes) / scale, units[unit]);
}

} // namespace

void format_choose_row(char out[40], bool selected, int drive, uint64_t total_bytes) {
    char size[16];
    size_field(size, total_bytes, false);
    std::snprintf(out, 40, "  %3s       %c:   %s   ", selected ? "Yes" : "No ", 'A' + drive, size);
}

void format_stats_row(char out[40], int drive, uint64_t total_bytes) {
    char size[16];
    size_field(size, total_bytes, true);
    std::snprintf(out, 40, "       %c:      %s  ", 'A' + drive, size);
}

void choose_disks() {
    DiskList l = open_list(g_windows.choose_disks, 27, true);
    for (;;) {
        uint16_t key = read_key();
        show_message(); // a host path shown by H goes at the next key
        if (move(&l, key)) {
            draw(l);
        } else if (key == KEY_SPACE) {
            int index = l.top + l.cursor;
            if (index >= l.count) {
                error_blip();
                continue;
            }
            g_drives.flags[g_drives.available_list[index]] ^= DRIVE_SELECTED;
            draw(l);
        } else if (key == KEY_F1) {
            show_help(HELP_CHOOSE_DISKS);
        } else if (key == 'H' || key == 'h') {
            show_host_message(cursor_host_root(l));
            continue;
        } else if (key == KEY_ENTER || key == KEY_ESC) {
            close_list(l);
            return;
        } else {
            error_blip();
        }
    }
}

uint16_t pick_stats_disk() {
    DiskList l = open_list(g_windows.disk_stats, 24, false);
    for (;;) {
        uint16_t key = read_key();
        show_message(); // a host path shown by H goes at the next key
        if (move(&l, key)) {
            draw(l);
        } else if (key == KEY_ENTER) {
            int index = l.top + l.cursor;
            int drive = index <= 25 ? g_drives.available_list[index] : -1;
            close_list(l);
            return static_cast<uint16_t>(0x8000 | (drive >= 0 ? drive + 1 : 0));
        } else if (key == KEY_ESC) {
            close_list(l);
            return 0;
        } else if (key == KEY_F1) {
            show_help(HELP_DISK_STATS);
        } else if (key == 'H' || key == 'h') {
            show_host_message(cursor_host_root(l));
            continue;
        } else {
            error_blip();
        }
    }
}
