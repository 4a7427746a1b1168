// The main screen: its windows and their images.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "twn/analysis/analysis.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"
#include "winlib/screen_image.h"
#include "twn/ui/ui.h"
#include "twn/ui/ui_internal.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

using namespace ui_image;

namespace {

// ------------------------------------------------------------ images

constexpr auto make_disk_stats() {
    // Rows 5 to 8, between the rules at 4 and 9, stay blank under the heading, which leaves four
    // lines for drives.
    Image<26, 13> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(1, "Select disk to display", ATTR_RED_ON_GREY);
    im.separator(2, Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.text(6, 3, "Drive     Size", ATTR_BLACK_ON_GREY);
    im.separator(4, Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.separator(9, Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(10, "F1-Help", ATTR_BLACK_ON_GREY);
    im.centred(11, "Ret-Select  Esc-Cancel", ATTR_BLACK_ON_GREY);
    return im;
}

constexpr auto make_mask_dialog() {
    Image<28, 8> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(0, "[ Enter file name mask ]", ATTR_RED_ON_GREY);
    im.put(7, 2, '[', ATTR_BLACK_ON_GREY);
    // Twelve bright cells, columns 8 to 19 between the brackets. set_scan_mask_dialog edits 12
    // characters at column 8, row 2, so the field and this drawing must move together.
    im.text(8, 2, "            ", ATTR_BRIGHT);
    im.put(20, 2, ']', ATTR_BLACK_ON_GREY);
    im.text(3, 4, "<Ret> - Accept entry", ATTR_BLACK_ON_GREY);
    im.text(3, 5, "<Esc> - Abort function", ATTR_BLACK_ON_GREY);
    im.text(3, 6, "<F1 > - Help", ATTR_BLACK_ON_GREY);
    return im;
}

// Laid out like the disk statistics box, with rows 5 to 8 free for drives, but wider to make room
// for the "Use?" column.
constexpr auto make_choose_disks() {
    Image<29, 13> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(1, "Select disk(s) to process", ATTR_RED_ON_GREY);
    im.separator(2, Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.text(3, 3, "Use?    Drive     Size", ATTR_BLACK_ON_GREY);
    im.separator(4, Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.separator(9, Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(10, "F1-Help", ATTR_BLACK_ON_GREY);
    im.centred(11, "Spc-Toggle   Ret-Done", ATTR_BLACK_ON_GREY);
    return im;
}

constexpr auto make_list_file() {
    Image<62, 6> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(0, "[ Enter drive, path and list file name ]", ATTR_RED_ON_GREY);
    im.put(2, 2, '[', ATTR_BLACK_ON_GREY);
    // Columns 3 to 58 form a field of 56 cells; write_list_command starts its edit_field at column
    // 3, row 2.
    for (int c = 3; c < 59; ++c)
        im.put(c, 2, ' ', ATTR_BRIGHT);
    im.put(59, 2, ']', ATTR_BLACK_ON_GREY);
    im.centred(4, "<Ret> - Accept    <Esc> - Abort    <F1> - Help", ATTR_BLACK_ON_GREY);
    return im;
}

// Rows 1 to 3 stay empty for the alert text, and the prompt sits in the bottom frame line.
constexpr auto make_alert_box() {
    Image<62, 5> im;
    im.fill(' ', ATTR_PLAIN);
    im.frame(Frame::DOUBLE, ATTR_WHITE_ON_RED);
    im.centred(4, "[ Hit any key to continue ]", ATTR_WHITE_ON_RED);
    return im;
}

constexpr auto make_scanning() {
    Image<52, 5> im;
    im.fill(' ', ATTR_BRIGHT_ON_RED);
    im.frame(Frame::SINGLE, ATTR_BRIGHT_ON_RED);
    im.centred(0, "[ Scanning Path ]", ATTR_BRIGHT_ON_RED);
    im.text(2, 2, "Directory:", ATTR_BRIGHT_ON_RED);
    // Colours 38 cells for the path, columns 13 to 50, ending just before the frame at 51.
    im.attr(13, 2, 38, ATTR_YELLOW_ON_RED);
    im.centred(4, "[ Hit Esc to abort ]", ATTR_BRIGHT_ON_RED);
    return im;
}

constexpr auto make_progress() {
    Image<52, 5> im;
    im.fill(' ', ATTR_BRIGHT_ON_RED);
    im.frame(Frame::SINGLE, ATTR_BRIGHT_ON_RED);
    im.centred(0, "[ Progress ]", ATTR_BRIGHT_ON_RED);
    // The empty bar is a row of dots starting right after the frame. The box is 52 wide, so
    // PROGRESS_BAR_CELLS may be at most 50 before the bar runs into the right frame.
    for (int c = 1; c <= PROGRESS_BAR_CELLS; ++c)
        im.put(c, 1, SMALL_DOT, ATTR_BRIGHT_ON_RED);
    // "Time remaining - " is 17 characters long, so the digits start exactly at
    // PROGRESS_TIME_COLUMN. Changing the wording means changing the 17.
    im.text(PROGRESS_TIME_COLUMN - 17, 3, "Time remaining - 00:00:00", ATTR_BRIGHT_ON_RED);
    im.centred(4, "[ Hit Esc to abort ]", ATTR_BRIGHT_ON_RED);
    return im;
}

// Inside the frame 60 of the 62 columns remain, the MESSAGE_WIDTH to which show_host_message
// shortens a path.
constexpr auto make_message_box() {
    Image<62, 5> im;
    im.fill(' ', ATTR_PLAIN);
    im.frame(Frame::DOUBLE, ATTR_WHITE_ON_BLUE);
    return im;
}

// Lines go on rows 1 to 4, which lie inside the frame only when H is at least 6. With H at 4, row
// 3 is the bottom frame and row 4 is outside the image, so l3 and l4 must be empty, as
// scan_style_image passes them.
template <int W, int H>
constexpr auto make_status(std::string_view title, std::string_view l1, std::string_view l2,
                           std::string_view l3, std::string_view l4) {
    Image<W, H> im;
    im.fill(' ', ATTR_BLACK_ON_GREY);
    im.frame(Frame::SINGLE, ATTR_BLACK_ON_GREY);
    im.centred(0, title, ATTR_RED_ON_GREY);
    im.text(2, 1, l1, ATTR_BLACK_ON_GREY);
    im.text(2, 2, l2, ATTR_BLACK_ON_GREY);
    im.text(2, 3, l3, ATTR_BLACK_ON_GREY);
    im.text(2, 4, l4, ATTR_BLACK_ON_GREY);
    return im;
}

constexpr auto make_dup_window() {
    Image<80, 16> im;
    im.fill(' ', ATTR_YELLOW_ON_MAGENTA);
    im.frame(Frame::SINGLE, ATTR_YELLOW_ON_MAGENTA);
    // Headings over the columns of a row: name from column 2, path from 17,
    // size right-aligned to 62, date from 64, time from 73.
    im.text(2, 0, " File Name ", ATTR_YELLOW_ON_MAGENTA);
    im.text(16, 0, " Path ", ATTR_YELLOW_ON_MAGENTA);
    // The blanks belong to the heading: starting at 58, the word itself covers 59 to 62 and ends
    // where the sizes end.
    im.text(58, 0, " Size ", ATTR_YELLOW_ON_MAGENTA);
    im.text(65, 0, " Date ", ATTR_YELLOW_ON_MAGENTA);
    im.text(72, 0, " Time ", ATTR_YELLOW_ON_MAGENTA);
    // The four codes are the CP437 arrows up, down, left and right. The length leaves out the
    // terminator, which would otherwise be drawn as one more cell.
    constexpr char legend[] = " <PgUp> <PgDn> <Home> <End> <\x18\x19\x1b\x1a> ";
    im.centred(15, std::string_view(legend, sizeof legend - 1), ATTR_YELLOW_ON_MAGENTA);
    return im;
}

constexpr auto make_title_row() {
    Image<80, 1> im;
    im.fill(' ', ATTR_PLAIN);
    return im;
}

// Writable and of static storage, because create_window is given plain pointers to their cells.
Image<26, 13> disk_stats_image = make_disk_stats();
Image<28, 8> mask_dialog_image = make_mask_dialog();
Image<29, 13> choose_disks_image = make_choose_disks();
Image<62, 6> list_file_image = make_list_file();
Image<62, 5> alert_image = make_alert_box();
Image<52, 5> scanning_image = make_scanning();
Image<52, 5> progress_image = make_progress();
Image<62, 5> message_image = make_message_box();
Image<27, 6> scan_stats_image =
    make_status<27, 6>(" Scan Stats ", "Directys :", "Files    :", "DupFiles :", "DupBytes :");
Image<23, 4> scan_style_image = make_status<23, 4>(" Scan Style ", "Mask :", "Mode :", "", "");
Image<24, 6> selected_disk_image =
    make_status<24, 6>(" Selected Disk ", "Disk :", "Size :", "Free :", "Dups :");
Image<80, 16> dup_window_image = make_dup_window();
Image<80, 1> title_row_image = make_title_row();

// Takes the window size from the image type, so the two cannot disagree. The handle is written
// only on success.
template <int W, int H> bool make(int16_t* handle, int x, int y, bool shadow, Image<W, H>& im) {
    const int h = create_window(x, y, W, H, shadow ? 1 : 0, SHADOW_ATTR, im.data());
    if (h < 0) return false;
    *handle = int16_t(h);
    return true;
}

// Tests the sign first, as a negative handle stands for a window that does not exist.
void hide_if_shown(int handle) {
    if (handle >= 0 && window_is_shown(handle)) hide_window(handle);
}

} // namespace

// ------------------------------------------------------------ windows

int build_windows() {
    UiWindows& w = g_windows;
    // The chain stops at the first window that fails, and the handles after it keep their former
    // values. The list in destroy_windows is this order reversed, so a new window belongs in both.
    // The alert box covers rows 10 to 14 and the message box starts at 17, so the two can be shown
    // together.
    bool ok = make(&w.disk_stats, 50, 6, true, disk_stats_image) &&
              make(&w.mask_dialog, 26, 8, true, mask_dialog_image) &&
              make(&w.choose_disks, 20, 6, true, choose_disks_image) &&
              make(&w.list_file, 9, 9, true, list_file_image) &&
              make(&w.alert_box, 9, 10, true, alert_image) &&
              make(&w.scanning, 14, 10, true, scanning_image) &&
              make(&w.progress, 14, 10, true, progress_image) &&
              make(&w.message, 9, 17, true, message_image) && create_menu_bar_window() &&
              create_menu_window(1) && create_menu_window(3) &&
              make(&w.scan_stats, 0, 2, false, scan_stats_image) &&
              make(&w.scan_style, 30, 4, false, scan_style_image) &&
              make(&w.selected_disk, 56, 2, false, selected_disk_image) &&
              make(&w.dup_window, 0, 9, false, dup_window_image) &&
              make(&w.title_row, 0, 2, false, title_row_image) && create_menu_window(0) &&
              create_menu_window(2) && create_menu_window(4) && create_scan_modes_window();
    // 0 means success here, unlike the bool helpers above.
    return ok ? 0 : 1;
}

void destroy_windows() {
    UiWindows& w = g_windows;
    // Hidden in the reverse order of showing, so each restores what lay under it.
    int16_t* order[] = {&w.scan_modes, &w.exit_menu,    &w.run_menu,      &w.help_menu,
                        &w.title_row,  &w.dup_window,   &w.selected_disk, &w.scan_style,
                        &w.scan_stats, &w.analyze_menu, &w.setup_menu,    &w.menu_bar,
                        &w.message,    &w.progress,     &w.scanning,      &w.alert_box,
                        &w.list_file,  &w.choose_disks, &w.mask_dialog,   &w.disk_stats};
    // Hiding is finished before anything is destroyed, so no window goes away while another still
    // lies over it.
    for (int16_t* h : order)
        hide_if_shown(*h);
    // Setting each handle to -1 makes a second call pass over them.
    for (int16_t* h : order) {
        if (*h >= 0) destroy_window(*h);
        *h = -1;
    }
}

// Draws the main screen from nothing; build_windows must have succeeded first, since the handles
// are used here unchecked.
void setup_main_screen() {
    // Clear the screen.
    static uint8_t blank[SCREEN_COLS * SCREEN_ROWS * 2];
    // A cell is two bytes, the character and then its attribute: cell 3 fills bytes 6 and 7.
    for (int i = 0; i < SCREEN_COLS * SCREEN_ROWS; ++i) {
        blank[i * 2] = ' ';
        blank[i * 2 + 1] = map_attr(ATTR_PLAIN);
    }
    // put_block counts from 1, whereas window positions count from 0.
    put_block(1, 1, SCREEN_COLS, SCREEN_ROWS, blank);

    const UiWindows& w = g_windows;
    // Shown before the status boxes because it spans the full width of row 2, where Scan Stats and
    // Selected Disk also begin. The program title at column 32 falls in the gap between them,
    // columns 27 to 55.
    show_window(w.title_row);
    printf_attr_at(w.title_row, 32, 0, ATTR_CYAN, " TWN %d.%02d%c ", TWN_VERSION_MAJOR,
                   TWN_VERSION_MINOR, TWN_VERSION_LETTER);
    hide_cursor();
    show_window(w.menu_bar);
    show_window(w.dup_window);
    show_window(w.scan_stats);
    show_window(w.scan_style);
    show_window(w.selected_disk);
    // Comes last, as the status images hold only labels and their windows must be up to receive
    // the values.
    refresh_status();
}

// A plain function without parameters that can be passed as a key reader, as scan_mode_list does
// with pick_list.
uint16_t ui_read_key_fn() {
    return read_key();
}
