// The services every module uses to talk to the user: the status fields,
// the message box, the alert box, the progress window and the key reader.
#include "twn/core/services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "twn/core/state.h"
#include "winlib/palette.h"
#include "winlib/screen_image.h"
#include "winlib/winlib.h"

using namespace ui_image;

UiWindows g_windows;

namespace {

// ------------------------------------------------------------ progress

struct ProgressState {
    // At 0 the next reading is taken whole instead of being blended with an older one.
    uint32_t estimate = 0; // smoothed total ticks, 0 = none yet
    // -1 matches no real bar length (1 to 50), so the first update draws the bar.
    int cells_drawn = -1;
    // The remaining time last written (seconds; -2 the dashes, -1 none
    // yet): the estimate moves on every item, the text it gives far less.
    int64_t time_drawn = -1;
    // Cleared by start_progress, so each new progress window picks up the time separator then in
    // g_country.
    bool patterns_ready = false;
    char time_pattern[16] = "%02d:%02d:%02d";
    char dashes[9] = "--:--:--";
};
ProgressState g_progress;

// A negative handle stands for a window not created yet; it is skipped, so callers need not check.
void hide_if_shown(int handle) {
    if (handle >= 0 && window_is_shown(handle)) hide_window(handle);
}

} // namespace

// ------------------------------------------------------------ status fields

void show_directys() {
    // The value is padded to the field width, so a shorter number wipes out the digits of a longer
    // one before it.
    printf_at(g_windows.scan_stats, 13, 1, "%-6s", format_count(g_dir_count).c_str());
}
void show_files() {
    printf_at(g_windows.scan_stats, 13, 2, "%-13s", format_count(g_file_count).c_str());
}
void show_dup_files() {
    printf_at(g_windows.scan_stats, 13, 3, "%-6s", format_count(g_dup_file_count).c_str());
}
void show_dup_bytes() {
    printf_at(g_windows.scan_stats, 13, 4, "%-13s", format_size(g_dup_bytes, 13, true).c_str());
}
void show_dups() {
    const int drive = dos_get_drive();
    // A drive number outside A to Z shows 0 instead of reading past the 26 counters.
    const uint64_t bytes = drive >= 0 && drive < 26 ? g_dup_bytes_by_drive[drive] : 0;
    printf_at(g_windows.selected_disk, 9, 4, "%13s", format_size(bytes, 13, true).c_str());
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
    // The host's figures, as large as they are (a unit where the digits
    // do not fit the field).
    DosDiskSpace space{};
    uint64_t total = 0, free = 0;
    // When the query fails, both figures stay 0 and the fields still get written.
    if (dos_disk_space(drive, &space) == 0) {
        total = space.total_bytes;
        free = space.free_bytes;
    }
    const int sd = g_windows.selected_disk;
    printf_at(sd, 9, 1, "%c", drive >= 0 && drive < 26 ? 'A' + drive : '?');
    printf_at(sd, 9, 2, "%13s", format_size(total, 13, true).c_str());
    printf_at(sd, 9, 3, "%13s", format_size(free, 13, true).c_str());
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
    // The cut to 60 characters keeps the centring inside the frame: 60 characters start at column
    // 1, 10 characters at column 26.
    std::snprintf(line, sizeof line, "%s", text);
    print_attr_at(box, (62 - int(std::strlen(line))) / 2, 2, ATTR_BRIGHT, line);
}

void show_message_f(const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    show_message(text);
}

bool unattended_run() {
    return g_state.batch_mode || pc_is_headless();
}

// ------------------------------------------------- batch status line

namespace {

// State of the one-line display on standard error. shown lets a shorter line blank out the rest of
// the longer one, drawn_at 0 means "draw at the next tick", and summarised lets only the first
// summary be printed.
struct BatchStatus {
    const char* phase = "Scanning";
    size_t shown = 0; // characters of the line on the terminal now
    uint32_t drawn_at = 0;
    bool checked = false;
    bool wanted = false;
    bool summarised = false;
};
BatchStatus g_status;

// The line is kept when a batch run draws no screen and its standard
// error is a terminal: a pipe or a file gets only the messages.
bool status_wanted() {
    // The terminal is examined once and the answer kept; batch_mode is read on each call because
    // Esc in update_progress can turn it off during the run.
    if (!g_status.checked) {
        g_status.checked = true;
        g_status.wanted = pc_is_headless() && dos_is_terminal(DOS_STDERR);
    }
    return g_status.wanted && g_state.batch_mode;
}

// Redraws in place from the carriage return. If 30 characters are shown and the new text has 25, 5
// blanks cover the tail and the text is written again, which leaves the cursor right behind it.
void write_status(const std::string& text) {
    std::string line = "\r" + text;
    if (text.size() < g_status.shown) line += std::string(g_status.shown - text.size(), ' ');
    if (text.size() < g_status.shown) line += "\r" + text;
    uint32_t done = 0;
    dos_write(DOS_STDERR, line.data(), uint32_t(line.size()), &done);
    g_status.shown = text.size();
}

// Takes the line off the terminal so a message can stand in its place.
void clear_status() {
    if (g_status.shown == 0) return;
    write_status("");
    const char cr = '\r';
    uint32_t done = 0;
    dos_write(DOS_STDERR, &cr, 1, &done);
    g_status.shown = 0;
}

} // namespace

void batch_status_phase(const char* phase) {
    g_status.phase = phase;
    // Makes the next tick draw at once, so the new phase shows without waiting out the interval.
    g_status.drawn_at = 0;
}

void batch_status_tick() {
    if (!status_wanted()) return;
    const uint32_t now = pc_ticks();
    // About five times a second.
    if (g_status.drawn_at != 0 && now - g_status.drawn_at < 4) return;
    // 0 is reserved for "draw at once", so a clock reading of 0 is stored as 1.
    g_status.drawn_at = now == 0 ? 1 : now;
    std::string text = std::string("twn: ") + g_status.phase;
    // The phase is compared by its text: any name other than "Scanning" gets a percentage, once a
    // total is set to divide by.
    if (std::strcmp(g_status.phase, "Scanning") != 0 && g_progress_total != 0) {
        // Widened to 64 bits because done * 100 would overflow 32 bits above about 42.9 million; a
        // count that runs past its total is shown as 100%.
        const uint64_t pct = uint64_t(g_progress_done) * 100 / g_progress_total;
        text += " " + std::to_string(pct > 100 ? 100 : pct) + "%";
    }
    text += ", ";
    text += format_count(g_file_count);
    text += g_file_count == 1 ? " file, " : " files, ";
    text += std::to_string(g_scanned_bytes) + " bytes";
    write_status(text);
}

void batch_status_end(const char* summary) {
    // A line still on the terminal is dealt with even if batch mode was switched off since it was
    // drawn.
    if (!status_wanted() && g_status.shown == 0) return;
    if (summary && *summary && !g_status.summarised) {
        g_status.summarised = true;
        write_status(summary);
        const char nl = '\n';
        uint32_t done = 0;
        dos_write(DOS_STDERR, &nl, 1, &done);
        // The summary now stands on a finished line, so a later clear_status must not try to blank
        // it.
        g_status.shown = 0;
    } else {
        clear_status();
    }
}

void report_unattended(const char* text) {
    if (!unattended_run() || !text || !*text) return;
    // The status line has no line end, so without this the message would be written behind it.
    clear_status();
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    // Trailing blanks, including those made from line ends, go before the single line end is
    // added: "Disk full\r\n" comes out as "Disk full\n".
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    line += '\n';
    uint32_t done = 0;
    dos_write(DOS_STDERR, line.data(), uint32_t(line.size()), &done);
}

void alert(const char* text) {
    // Reported before the key wait below, so the text is out even if no key ever comes.
    report_unattended(text);
    error_blip();
    const int box = g_windows.alert_box;
    hide_if_shown(box);
    show_window(box);
    if (text && *text) {
        const size_t len = std::strlen(text);
        // A text of 75 characters is shown from offset 15, which leaves its last 60.
        const char* shown = len > 60 ? text + (len - 60) : text;
        print_attr_at(box, (62 - int(std::strlen(shown))) / 2, 2, ATTR_BRIGHT, shown);
    }
    // Batch mode takes no key here, so the queued keys stay for the prompts they were meant for.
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
    // The answer may come from the key queue. Ctrl+Y carries the 0x8000 bit and so counts as no.
    const uint16_t key = read_key();
    return key == 'Y' || key == 'y';
}

// ------------------------------------------------------------ progress

void start_progress() {
    const int win = g_windows.progress;
    hide_if_shown(win);
    show_window(win);
    // While the total is 0, update_progress leaves the window alone, so the caller can set up its
    // phase first.
    g_progress_total = 0;
    g_progress_done = 0;
    g_progress.estimate = 0;
    g_progress.cells_drawn = -1;
    g_progress.time_drawn = -1;
    g_progress.patterns_ready = false;
    reset_elapsed_ticks();
}

void update_progress() {
    // Every long loop comes here: a SIGTERM or SIGHUP ends the program now.
    dos_check_signal();
    // Runs before the early return, so the batch line also moves in phases that have no total.
    batch_status_tick();
    if (g_progress_total == 0 || g_state.abort_requested) return;
    const int win = g_windows.progress;

    if (key_waiting()) {
        // Read straight from the platform, because read_key would take a queued key first.
        const PcKey key = pc_read_key();
        if (key.ch == KEY_ESC) {
            // Esc only raises the flag; the working loops have to look at it. Dropping the queue
            // and leaving batch mode makes later prompts wait for the real keyboard.
            g_state.abort_requested = 1;
            clear_key_queue();
            g_state.batch_mode = 0;
        } else {
            error_blip();
        }
    }

    if (!g_progress.patterns_ready) {
        const char sep = g_country.time_sep ? g_country.time_sep : ':';
        // The doubled percent signs survive this call as single ones, so a "." separator gives the
        // pattern "%02d.%02d.%02d" for the later print.
        std::snprintf(g_progress.time_pattern, sizeof g_progress.time_pattern,
                      "%%02d%c%%02d%c%%02d", sep, sep);
        std::snprintf(g_progress.dashes, sizeof g_progress.dashes, "--%c--%c--", sep, sep);
        g_progress.patterns_ready = true;
    }

    if (g_progress_done > 0) {
        const uint32_t ticks = elapsed_ticks();
        // Projects the whole duration from the share done: 50 of 200 items in 300 ticks gives
        // 1200. The result is capped before the cast, since converting a double too large for 32
        // bits is undefined.
        const double raw_d = double(g_progress_total) / double(g_progress_done) * double(ticks);
        const uint32_t raw = raw_d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(raw_d);
        // Three parts old estimate to one part new reading damps jumps: 1200 and a reading of 1600
        // give 900 + 400 = 1300. Dividing first keeps the sum within 32 bits.
        const uint32_t estimate = g_progress.estimate ? g_progress.estimate / 4 * 3 + raw / 4 : raw;
        if (estimate != g_progress.estimate) {
            g_progress.estimate = estimate;
            // Work that outlasts the estimate shows zero; the unsigned subtraction would otherwise
            // wrap to a huge time.
            const uint32_t remaining = estimate > ticks ? estimate - ticks : 0;
            // At 18.2 ticks a second an hour is 65520 ticks and a minute 1092. 70000 ticks make 1
            // hour, 4 minutes (4368 of the 4480 left) and 6 seconds.
            const uint32_t hours = remaining / 65520;
            const uint32_t minutes = (remaining - hours * 65520) / 1092;
            const uint32_t rest = remaining - hours * 65520 - minutes * 1092;
            const uint32_t seconds = uint32_t(rest / 18.2);
            // Minutes and seconds are remainders below 60, so it is 60 hours or more that brings
            // up the dashes.
            const bool dashes = hours >= 60 || minutes >= 60 || seconds >= 60;
            const int64_t shown = dashes ? -2 : int64_t(hours) * 3600 + minutes * 60 + seconds;
            if (shown == g_progress.time_drawn) {
                // the same text as on screen
            } else if (dashes)
                print_at(win, PROGRESS_TIME_COLUMN, 3, g_progress.dashes);
            else {
                char text[16];
                std::snprintf(text, sizeof text, g_progress.time_pattern, int(hours), int(minutes),
                              int(seconds));
                print_at(win, PROGRESS_TIME_COLUMN, 3, text);
            }
            g_progress.time_drawn = shown;
        }
    }

    // The extra cell keeps the tip visible from the start: 0 of 200 gives 1 cell, 100 gives 26,
    // and 200 gives 51, cut to 50.
    int cells = int(uint64_t(g_progress_done) * PROGRESS_BAR_CELLS / g_progress_total) + 1;
    if (cells > PROGRESS_BAR_CELLS) cells = PROGRESS_BAR_CELLS;
    if (cells != g_progress.cells_drawn) {
        // A shorter bar, as when the total grows during a phase, would leave old cells standing to
        // its right, so the row is restored first.
        if (cells < g_progress.cells_drawn) restore_row(win, 1);
        char bar[PROGRESS_BAR_CELLS + 1];
        for (int i = 0; i < cells - 1; ++i)
            bar[i] = char(BOX_H);
        bar[cells - 1] = char(BOX_RT);
        bar[cells] = 0;
        print_attr_at(win, 1, 1, ATTR_MAGENTA_ON_RED, bar);
        g_progress.cells_drawn = cells;
    }
    // The window moves in a terminal while the work goes on.
    pc_present();
}

void progress_message(const char* format, ...) {
    const int win = g_windows.progress;
    // The old text goes before the new one is looked at, so an empty message simply clears the
    // row.
    restore_row(win, 2);
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (!*text) return;
    // Always inside the 256-byte buffer, and without effect on a shorter text.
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
    // Ctrl is tested first, so a Ctrl combination never looks like the plain character.
    if (k.shift & PC_SHIFT_CTRL) return uint16_t(0x8000 | k.ch);
    if (k.ch) return k.ch;
    // The low byte stays 0, which keeps these codes apart from characters: scan code 0x3B becomes
    // 0x3B00.
    return uint16_t(k.scan << 8);
}

void flush_keyboard() {
    // Uses pc_read_key because read_key would eat queued keys and leave the keyboard's own
    // waiting.
    while (key_waiting())
        pc_read_key();
}
