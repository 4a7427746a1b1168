// The main screen: its windows and their images, the status fields, the
// message box, the alert box, the progress window and the key reader.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "twn/analysis/analysis.h"
#include "twn/startup/startup.h"
#include "twn/store/store.h"
#include "twn/ui/screen_image.h"
#include "twn/ui/ui.h"
#include "twn/ui/ui_internal.h"
#include "winlib/winlib.h"

using namespace ui_image;

UiWindows g_windows;

namespace {

// ------------------------------------------------------------ images

constexpr uint8_t GREY = 0x70;       // black on grey: frames, labels, lists
constexpr uint8_t GREY_RED = 0x74;   // red on grey: titles and hot letters
constexpr uint8_t FIELD = 0x0F;      // input fields
constexpr uint8_t ON_BLACK = 0x07;   // plain interiors
constexpr uint8_t ALERT = 0x47;      // white on red
constexpr uint8_t MESSAGE = 0x17;    // white on blue
constexpr uint8_t PROGRESS = 0x4F;   // bright white on red
constexpr uint8_t SCAN_FIELD = 0x4E; // yellow on red
constexpr uint8_t DUP_FRAME = 0x5E;  // yellow on magenta

constexpr auto make_disk_stats() {
    Image<26, 13> im;
    im.fill(' ', GREY);
    im.frame(Frame::SINGLE, GREY);
    im.centred(1, "Select disk to display", GREY_RED);
    im.separator(2, Frame::SINGLE, GREY);
    im.text(6, 3, "Drive     Size", GREY);
    im.separator(4, Frame::SINGLE, GREY);
    im.separator(9, Frame::SINGLE, GREY);
    im.centred(10, "F1-Help", GREY);
    im.centred(11, "Ret-Select  Esc-Cancel", GREY);
    return im;
}

constexpr auto make_mask_dialog() {
    Image<28, 8> im;
    im.fill(' ', GREY);
    im.frame(Frame::SINGLE, GREY);
    im.centred(0, "[ Enter file name mask ]", GREY_RED);
    im.put(7, 2, '[', GREY);
    im.text(8, 2, "            ", FIELD);
    im.put(20, 2, ']', GREY);
    im.text(3, 4, "<Ret> - Accept entry", GREY);
    im.text(3, 5, "<Esc> - Abort function", GREY);
    im.text(3, 6, "<F1 > - Help", GREY);
    return im;
}

constexpr auto make_choose_disks() {
    Image<29, 13> im;
    im.fill(' ', GREY);
    im.frame(Frame::SINGLE, GREY);
    im.centred(1, "Select disk(s) to process", GREY_RED);
    im.separator(2, Frame::SINGLE, GREY);
    im.text(3, 3, "Use?    Drive     Size", GREY);
    im.separator(4, Frame::SINGLE, GREY);
    im.separator(9, Frame::SINGLE, GREY);
    im.centred(10, "F1-Help", GREY);
    im.centred(11, "Spc-Toggle   Ret-Done", GREY);
    return im;
}

constexpr auto make_list_file() {
    Image<62, 6> im;
    im.fill(' ', GREY);
    im.frame(Frame::SINGLE, GREY);
    im.centred(0, "[ Enter drive, path and list file name ]", GREY_RED);
    im.put(2, 2, '[', GREY);
    for (int c = 3; c < 59; ++c)
        im.put(c, 2, ' ', FIELD);
    im.put(59, 2, ']', GREY);
    im.centred(4, "<Ret> - Accept    <Esc> - Abort    <F1> - Help", GREY);
    return im;
}

constexpr auto make_alert_box() {
    Image<62, 5> im;
    im.fill(' ', ON_BLACK);
    im.frame(Frame::DOUBLE, ALERT);
    im.centred(4, "[ Hit any key to continue ]", ALERT);
    return im;
}

constexpr auto make_scanning() {
    Image<52, 5> im;
    im.fill(' ', PROGRESS);
    im.frame(Frame::SINGLE, PROGRESS);
    im.centred(0, "[ Scanning Path ]", PROGRESS);
    im.text(2, 2, "Directory:", PROGRESS);
    im.attr(13, 2, 38, SCAN_FIELD);
    im.centred(4, "[ Hit Esc to abort ]", PROGRESS);
    return im;
}

constexpr int BAR_CELLS = 50;
constexpr int TIME_COLUMN = 30;

constexpr auto make_progress() {
    Image<52, 5> im;
    im.fill(' ', PROGRESS);
    im.frame(Frame::SINGLE, PROGRESS);
    im.centred(0, "[ Progress ]", PROGRESS);
    for (int c = 1; c <= BAR_CELLS; ++c)
        im.put(c, 1, SMALL_DOT, PROGRESS);
    im.text(TIME_COLUMN - 17, 3, "Time remaining - 00:00:00", PROGRESS);
    im.centred(4, "[ Hit Esc to abort ]", PROGRESS);
    return im;
}

constexpr auto make_message_box() {
    Image<62, 5> im;
    im.fill(' ', ON_BLACK);
    im.frame(Frame::DOUBLE, MESSAGE);
    return im;
}

template <int W, int H>
constexpr auto make_status(std::string_view title, std::string_view l1, std::string_view l2,
                           std::string_view l3, std::string_view l4) {
    Image<W, H> im;
    im.fill(' ', GREY);
    im.frame(Frame::SINGLE, GREY);
    im.centred(0, title, GREY_RED);
    im.text(2, 1, l1, GREY);
    im.text(2, 2, l2, GREY);
    im.text(2, 3, l3, GREY);
    im.text(2, 4, l4, GREY);
    return im;
}

constexpr auto make_dup_window() {
    Image<80, 16> im;
    im.fill(' ', DUP_FRAME);
    im.frame(Frame::SINGLE, DUP_FRAME);
    // Headings over the columns of a row: name from column 2, path from 17,
    // size right-aligned to 62, date from 64, time from 73.
    im.text(2, 0, " File Name ", DUP_FRAME);
    im.text(16, 0, " Path ", DUP_FRAME);
    im.text(58, 0, " Size ", DUP_FRAME);
    im.text(65, 0, " Date ", DUP_FRAME);
    im.text(72, 0, " Time ", DUP_FRAME);
    constexpr char legend[] = " <PgUp> <PgDn> <Home> <End> <\x18\x19\x1b\x1a> ";
    im.centred(15, std::string_view(legend, sizeof legend - 1), DUP_FRAME);
    return im;
}

constexpr auto make_title_row() {
    Image<80, 1> im;
    im.fill(' ', ON_BLACK);
    return im;
}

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

template <int W, int H> bool make(int16_t* handle, int x, int y, bool shadow, Image<W, H>& im) {
    const int h = create_window(x, y, W, H, shadow ? 1 : 0, SHADOW_ATTR, im.data());
    if (h < 0) return false;
    *handle = int16_t(h);
    return true;
}

// ------------------------------------------------------------ progress

struct ProgressState {
    uint32_t estimate = 0; // smoothed total ticks, 0 = none yet
    int cells_drawn = -1;
    bool patterns_ready = false;
    char time_pattern[16] = "%02d:%02d:%02d";
    char dashes[9] = "--:--:--";
};
ProgressState g_progress;

void hide_if_shown(int handle) {
    if (handle >= 0 && window_is_shown(handle)) hide_window(handle);
}

} // namespace

// ------------------------------------------------------------ windows

int build_windows() {
    UiWindows& w = g_windows;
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
    for (int16_t* h : order)
        hide_if_shown(*h);
    for (int16_t* h : order) {
        if (*h >= 0) destroy_window(*h);
        *h = -1;
    }
}

void setup_main_screen() {
    // Clear the screen.
    static uint8_t blank[SCREEN_COLS * SCREEN_ROWS * 2];
    for (int i = 0; i < SCREEN_COLS * SCREEN_ROWS; ++i) {
        blank[i * 2] = ' ';
        blank[i * 2 + 1] = map_attr(ON_BLACK);
    }
    put_block(1, 1, SCREEN_COLS, SCREEN_ROWS, blank);

    const UiWindows& w = g_windows;
    show_window(w.title_row);
    printf_attr_at(w.title_row, 32, 0, 0x0B, " TWN %d.%02d%c ", TWN_VERSION_MAJOR,
                   TWN_VERSION_MINOR, TWN_VERSION_LETTER);
    hide_cursor();
    show_window(w.menu_bar);
    show_window(w.dup_window);
    show_window(w.scan_stats);
    show_window(w.scan_style);
    show_window(w.selected_disk);
    refresh_status();
}

// ------------------------------------------------------------ status fields

void show_directys() {
    printf_at(g_windows.scan_stats, 13, 1, "%-6s", format_count_16(dir_count));
}
void show_files() {
    printf_at(g_windows.scan_stats, 13, 2, "%-13s", format_count(file_count));
}
void show_dup_files() {
    printf_at(g_windows.scan_stats, 13, 3, "%-6s", format_count_16(dup_file_count));
}
void show_dup_bytes() {
    printf_at(g_windows.scan_stats, 13, 4, "%-13s", format_count(dup_bytes));
}
void show_dups() {
    const int drive = dos_get_drive();
    const uint32_t bytes = drive >= 0 && drive < 26 ? dup_bytes_by_drive[drive] : 0;
    printf_at(g_windows.selected_disk, 9, 4, "%13s", format_count(bytes));
}
void show_mask() {
    printf_at(g_windows.scan_style, 9, 1, "%-12s", g_state.scan_mask);
}
void show_mode() {
    print_at(g_windows.scan_style, 9, 2, scan_mode_label(g_state.scan_mode));
}

void refresh_dup_totals() {
    show_dup_bytes();
    show_dups();
}

void refresh_disk_fields() {
    const int drive = dos_get_drive();
    DosFreeSpace fs{};
    uint32_t total = 0, free = 0;
    if (dos_free_space(drive, &fs) == 0) {
        const uint32_t cluster = uint32_t(fs.sectors_per_cluster) * fs.bytes_per_sector;
        total = uint32_t(fs.total_clusters) * cluster;
        free = uint32_t(fs.free_clusters) * cluster;
    }
    const int sd = g_windows.selected_disk;
    printf_at(sd, 9, 1, "%c", drive >= 0 && drive < 26 ? 'A' + drive : '?');
    printf_at(sd, 9, 2, "%13s", format_count(total));
    printf_at(sd, 9, 3, "%13s", format_count(free));
    refresh_dup_totals();
}

void refresh_status() {
    refresh_disk_fields();
    show_directys();
    show_files();
    show_dup_files();
    show_mask();
    show_mode();
}

// ------------------------------------------------------------ messages

void show_message(const char* text) {
    const int box = g_windows.message;
    hide_if_shown(box);
    if (!text || !*text) return;
    show_window(box);
    char line[61];
    std::snprintf(line, sizeof line, "%s", text);
    print_attr_at(box, (62 - int(std::strlen(line))) / 2, 2, 0x0F, line);
}

void show_message_f(const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    show_message(text);
}

void alert(const char* text) {
    error_blip();
    const int box = g_windows.alert_box;
    hide_if_shown(box);
    show_window(box);
    if (text && *text) {
        const size_t len = std::strlen(text);
        const char* shown = len > 60 ? text + (len - 60) : text;
        print_attr_at(box, (62 - int(std::strlen(shown))) / 2, 2, 0x0F, shown);
    }
    if (!g_state.batch_mode) read_key();
    hide_if_shown(box);
}

void alert_f(const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    alert(text);
}

bool ask_yes_no(const char* question) {
    show_message(question);
    const uint16_t key = read_key();
    return key == 'Y' || key == 'y';
}

// ------------------------------------------------------------ progress

void start_progress() {
    const int win = g_windows.progress;
    hide_if_shown(win);
    show_window(win);
    progress_total = 0;
    progress_done = 0;
    g_progress.estimate = 0;
    g_progress.cells_drawn = -1;
    g_progress.patterns_ready = false;
    reset_elapsed_ticks();
}

void update_progress() {
    // Every long loop comes here: a SIGTERM or SIGHUP ends the program now.
    dos_check_signal();
    if (progress_total == 0 || g_state.abort_requested) return;
    const int win = g_windows.progress;

    if (key_waiting()) {
        const PcKey key = pc_read_key();
        if (key.ch == 0x1B) {
            g_state.abort_requested = 1;
            clear_key_queue();
            g_state.batch_mode = 0;
        } else {
            error_blip();
        }
    }

    if (!g_progress.patterns_ready) {
        const char sep = g_country.time_sep ? g_country.time_sep : ':';
        std::snprintf(g_progress.time_pattern, sizeof g_progress.time_pattern,
                      "%%02d%c%%02d%c%%02d", sep, sep);
        std::snprintf(g_progress.dashes, sizeof g_progress.dashes, "--%c--%c--", sep, sep);
        g_progress.patterns_ready = true;
    }

    if (progress_done > 0) {
        const uint32_t ticks = elapsed_ticks();
        const double raw_d = double(progress_total) / double(progress_done) * double(ticks);
        const uint32_t raw = raw_d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(raw_d);
        const uint32_t estimate = g_progress.estimate ? g_progress.estimate / 4 * 3 + raw / 4 : raw;
        if (estimate != g_progress.estimate) {
            g_progress.estimate = estimate;
            const uint32_t remaining = estimate > ticks ? estimate - ticks : 0;
            const uint32_t hours = remaining / 65520;
            const uint32_t minutes = (remaining - hours * 65520) / 1092;
            const uint32_t rest = remaining - hours * 65520 - minutes * 1092;
            const uint32_t seconds = uint32_t(rest / 18.2);
            if (hours >= 60 || minutes >= 60 || seconds >= 60)
                print_at(win, TIME_COLUMN, 3, g_progress.dashes);
            else {
                char text[16];
                std::snprintf(text, sizeof text, g_progress.time_pattern, int(hours), int(minutes),
                              int(seconds));
                print_at(win, TIME_COLUMN, 3, text);
            }
        }
    }

    int cells = int(uint64_t(progress_done) * BAR_CELLS / progress_total) + 1;
    if (cells > BAR_CELLS) cells = BAR_CELLS;
    if (cells == g_progress.cells_drawn) return;
    if (cells < g_progress.cells_drawn) restore_row(win, 1);
    char bar[BAR_CELLS + 1];
    for (int i = 0; i < cells - 1; ++i)
        bar[i] = char(BOX_H);
    bar[cells - 1] = char(BOX_RT);
    bar[cells] = 0;
    print_attr_at(win, 1, 1, 0x4D, bar);
    g_progress.cells_drawn = cells;
}

void progress_message(const char* format, ...) {
    const int win = g_windows.progress;
    restore_row(win, 2);
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (!*text) return;
    text[50] = 0; // the row holds 50 characters inside the frame
    print_at(win, (52 - int(std::strlen(text))) / 2, 2, text);
}

void end_progress() {
    hide_if_shown(g_windows.progress);
}

// ------------------------------------------------------------ keys

uint16_t read_key() {
    // Keys queued by batch mode never reach the platform's key wait.
    dos_check_signal();
    uint16_t key = 0;
    if (dequeue_key(&key)) return key;
    const PcKey k = pc_read_key();
    if (k.shift & PC_SHIFT_CTRL) return uint16_t(0x8000 | k.ch);
    if (k.ch) return k.ch;
    return uint16_t(k.scan << 8);
}

uint16_t ui_read_key_fn() {
    return read_key();
}

void flush_keyboard() {
    while (key_waiting())
        pc_read_key();
}
