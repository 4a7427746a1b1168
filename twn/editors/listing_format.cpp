// The lister output format definition: a sample archive made with the
// definition's own compressor, its listing captured and shown with a cross
// the user moves over each field of the one member, and the answers stored
// as the columns, justifications and lines of the definition. A sample
// that turns out to be a ZIP archive is read directly instead.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/editors/editors.h"
#include "twn/editors/shell.h"
#include "twn/help/help.h"
#include "twn/scan/members.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

// ------------------------------------------------- the sample listing

struct CrossState {
    // True from the first successful move_cross with a path until the call without one. While it
    // is set, the open file and the cross position carry over from one question to the next.
    bool open = false;
    // results_show_lines refills shown and starts from first at each redraw, so after first
    // changes they are out of date until draw_cross runs again.
    ResultsView view;
    int column = 0;      // cross column in the window, 0..57
    int row = 0;         // cross row in the window, 0..4
    int top_line = 0;    // listing line shown in the first row
    int cross_char = -1; // offset in the line buffer of the character under the cross
} cross;

// The text is printed first because that also refreshes cross.view. The attributes then go on in
// layers: grey everywhere, the blue column, the blue row, and last the crossing cell, which both
// blue passes have just covered.
void draw_cross() {
    int win = results_window();
    results_show_lines(cross.view);
    for (int r = 0; r < RESULTS_ROWS; ++r)
        set_attr_at(win, 1, 1 + r, ATTR_BLACK_ON_GREY, RESULTS_COLS);
    for (int r = 0; r < RESULTS_ROWS; ++r)
        set_attr_at(win, 1 + cross.column, 1 + r, ATTR_BRIGHT_ON_BLUE, 1);
    set_attr_at(win, 1, 1 + cross.row, ATTR_BRIGHT_ON_BLUE, RESULTS_COLS);
    set_attr_at(win, 1 + cross.column, 1 + cross.row, ATTR_BRIGHT_ON_DARK_GREY, 1);
}

// ------------------------------------------------------ the time windows

constexpr int TIME_W = 17, TIME_H = 5, DATE_W = 16, DATE_H = 6;
// Two bytes per cell, character then attribute. The heights leave a top and a bottom line around
// the choices: 5 rows for three time layouts, 6 rows for four date layouts.
std::array<uint8_t, TIME_W * TIME_H * 2> time_image;
std::array<uint8_t, DATE_W * DATE_H * 2> date_image;
// A negative value means not created yet. The windows are made at first use and kept for later
// definitions.
int time_win = -1, date_win = -1;

// A box of horizontal lines with the title in the top one; the choices
// fill the rows in between over 15 cells.
void make_choice_image(uint8_t* im, int w, int h, const char* title) {
    image_fill(im, w, h, ' ', ATTR_BLACK_ON_GREY);
    for (int c = 0; c < w; ++c) {
        // Only the character byte is written, so the attribute set by image_fill stays. The second
        // store is the same column in the last row.
        im[c * 2] = 0xCD;
        im[((h - 1) * w + c) * 2] = 0xCD;
    }
    // The 2 counts the blank on each side of the title. "Time Type" gives 9 + 2 = 11, so in a
    // width of 17 it starts at column (17 - 11) / 2 = 3.
    int len = static_cast<int>(std::strlen(title)) + 2;
    image_text(im, w, h, (w - len) / 2, 0, std::string(" ") + title + " ");
}

// Each window is tested on its own, so a later call makes only the one that is still missing.
bool make_choice_windows() {
    if (time_win < 0) {
        make_choice_image(time_image.data(), TIME_W, TIME_H, "Time Type");
        time_win =
            create_window(10, 3, TIME_W, TIME_H, WINDOW_HAS_SHADOW, SHADOW_ATTR, time_image.data());
    }
    if (date_win < 0) {
        make_choice_image(date_image.data(), DATE_W, DATE_H, "Date Type");
        date_win =
            create_window(10, 4, DATE_W, DATE_H, WINDOW_HAS_SHADOW, SHADOW_ATTR, date_image.data());
    }
    return time_win >= 0 && date_win >= 0;
}

// The choice among count sample texts; the index, or -1 after Esc.
int choose_layout(int win, const char* message, const char (*texts)[32], int count) {
    show_window(win);
    show_message(message);
    int selected = 0;
    for (;;) {
        // All choices are printed again after each key, which moves the highlight without
        // remembering the row it came from. The index returned is the row, so texts must be in the
        // order of the format numbers.
        for (int i = 0; i < count; ++i) {
            print_at(win, 1, 1 + i, texts[i]);
            set_attr_at(win, 1, 1 + i, i == selected ? ATTR_BRIGHT : ATTR_BLACK_ON_GREY, 15);
        }
        uint16_t key = read_key();
        switch (key) {
        case KEY_UP:
            // The selection wraps at both ends: up from the first choice goes to the last, and
            // down from the last to the first.
            selected = selected == 0 ? count - 1 : selected - 1;
            break;
        case KEY_DOWN:
            selected = selected == count - 1 ? 0 : selected + 1;
            break;
        case KEY_ENTER:
            show_message();
            hide_window(win);
            return selected;
        case KEY_ESC:
            error_blip();
            show_message();
            hide_window(win);
            return -1;
        default:
            error_blip();
            break;
        }
    }
}

// ------------------------------------------------------------ questions

// A cross answer split into listing line and column; false after Esc (or
// a line the answer cannot hold).
bool cross_at(const char* prompt, int16_t* column, int16_t* line) {
    int answer = move_cross(g_state.capture_path, prompt);
    if (answer < 0) return false;
    if (column) *column = static_cast<int16_t>(answer & 0xFF);
    if (line) *line = static_cast<int16_t>(answer >> 8);
    return true;
}

// The justification question of a field, then the cross on its anchor
// letter. false when the definition stops.
bool justified_field(const char* what, int16_t* justify, int16_t* column, int16_t* line) {
    char text[80];
    std::snprintf(text, sizeof text, "Is the %s (R)ight or (L)eft justified ?", what);
    // The answer, 1 for right and 0 for left, is stored as it is and also picks which end of the
    // field the cross must mark. That end is the anchor column.
    int j = ask_justification(text);
    if (j < 0) return false;
    *justify = static_cast<int16_t>(j);
    std::snprintf(text, sizeof text, "Move cross over %s letter in %s. <Return>",
                  j == 1 ? "RIGHTMOST" : "LEFTMOST", what);
    return cross_at(text, column, line);
}

// A hexadecimal number at text (blanks skipped); false when there is none.
bool read_hex(const char* text, uint32_t* value) {
    // The cross may therefore stand on a blank before the number and the digits are still found.
    while (*text == ' ' || *text == '\t')
        ++text;
    uint32_t v = 0;
    int digits = 0;
    // Reading stops at the first character that is no hexadecimal digit, so the blanks that pad a
    // line or its closing zero end the number. "1F " gives 1 * 16 + 15 = 31. Of more than eight
    // digits the last eight count, since the unsigned value wraps.
    for (;; ++text, ++digits) {
        char c = *text;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        v = v * 16 + uint32_t(d);
    }
    if (digits == 0) return false;
    *value = v;
    return true;
}

// The questions of step 8 and the line span. Returns when done or stopped.
void ask_layout(int d, uint16_t dos_time, uint16_t dos_date, uint32_t dummy_crc) {
    // Answers go into the record as they are given, with lines counted from the top of the
    // listing. The block at the end turns them into offsets within one entry, so it has to run
    // after the last cross question.
    ArchiveDefinition& def = g_archive_definitions[d];
    if (!cross_at("Move cross over filename. <Return>", nullptr, nullptr)) return;
    if (!justified_field("filename", &def.name_justify, &def.name_column, &def.name_line)) return;
    // A provisional value; the lowest line of all five fields replaces it once the questions are
    // finished.
    def.first_line = def.name_line;

    int connected = ask_y_n("Is the Extension connected to the filename (Y/N) ?",
                            HELP_EXTENSION_CONNECTED, false, true);
    if (connected < 0) return;
    // A connected extension has no anchor of its own. Giving it the filename's line keeps an older
    // ext_line from stretching the span computed below.
    if (connected == 1) {
        def.ext_justify = JUSTIFY_CONNECTED;
        def.ext_line = def.name_line;
    } else if (!justified_field("extension", &def.ext_justify, &def.ext_column, &def.ext_line)) {
        return;
    }

    if (!cross_at("Move cross over UNCOMPRESSED length. <Return>", nullptr, nullptr)) return;
    if (!justified_field("length", &def.length_justify, &def.length_column, &def.length_line))
        return;

    if (!cross_at("Move cross over the time. <Return>", nullptr, nullptr)) return;
    if (!justified_field("time", &def.time_justify, &def.time_column, &def.time_line)) return;
    if (!make_choice_windows()) return;
    // The samples are built from the dummy file's own time, so the user can compare them with the
    // time that the listing shows for that file.
    char times[3][32];
    for (int i = 0; i < 3; ++i)
        time_format_sample(i, dos_time, times[i]);
    int t = choose_layout(time_win, "Select the format of the time...", times, 3);
    if (t < 0) return;
    def.time_format = static_cast<int16_t>(t);

    if (!cross_at("Move cross over the date. <Return>", nullptr, nullptr)) return;
    if (!justified_field("date", &def.date_justify, &def.date_column, &def.date_line)) return;
    char dates[4][32];
    for (int i = 0; i < 4; ++i)
        date_format_sample(i, dos_date, dates[i]);
    int f = choose_layout(date_win, "Select the format of the date...", dates, 4);
    if (f < 0) return;
    def.date_format = static_cast<int16_t>(f);
    // Set before the question, so the kind stays 0 when the answer is no or when no digits can be
    // read at the cross.
    def.crc_kind = 0;

    int has_crc =
        ask_y_n("Is there a hexidecimal CRC (Y/N) ?", HELP_EXTENSION_CONNECTED, true, true);
    if (has_crc < 0) return;
    if (has_crc == 1) {
        if (!cross_at("Move cross over left CRC digit. <Return>", &def.crc_column, &def.crc_line))
            return;
        uint32_t listed = 0;
        // A listed value equal to the dummy file's file_crc gives kind 1. Otherwise the kind is d
        // + 2, which never meets 0 or 1 and differs for each definition: definition 3 gets 5.
        if (read_hex(cross_text(), &listed))
            def.crc_kind = static_cast<int16_t>(listed == dummy_crc ? 1 : d + 2);
    }

    // The member's line span, from the five fields the scan needs.
    int16_t lines[5] = {def.name_line, def.ext_line, def.length_line, def.time_line, def.date_line};
    int16_t low = lines[0], high = lines[0];
    for (int16_t l : lines) {
        low = std::min(low, l);
        high = std::max(high, l);
    }
    def.first_line = low;
    int span = high - low + 1;
    // The user is only warned: the definition is still stored, with the span held at 14.
    if (span >= 15) {
        alert("Too many lines/entry. May not work.");
        span = 14;
    }
    def.lines_per_entry = static_cast<int16_t>(span);
    // From here on the lines are relative to first_line. Anything that needs the listing line
    // again must add first_line back.
    def.date_line = static_cast<int16_t>(def.date_line - low);
    def.time_line = static_cast<int16_t>(def.time_line - low);
    def.length_line = static_cast<int16_t>(def.length_line - low);
    def.ext_line = static_cast<int16_t>(def.ext_line - low);
    def.name_line = static_cast<int16_t>(def.name_line - low);
    def.crc_line = static_cast<int16_t>(def.crc_line - low);
}

// The name shown in "Can't create %s": a long one from its last separator.
std::string short_name(const std::string& path) {
    // Up to 40 characters the whole path is shown. In a longer one a slash is looked for only when
    // there is no backslash, and the separator itself stays in front of the name.
    if (path.size() <= 40) return path;
    size_t sep = path.rfind('\\');
    if (sep == std::string::npos) sep = path.rfind('/');
    return sep == std::string::npos ? path : path.substr(sep);
}

} // namespace

// ------------------------------------------------------------ samples

void time_format_sample(int time_format, uint16_t dos_time, char out[32]) {
    // A DOS time holds the hours in the top five bits, the minutes in the next six and two-second
    // units in the low five. 0x6E5B is 13 hours, 50 minutes and 27 units, shown as 13:50, 13:50:54
    // or 01:50p.
    int hours = dos_time >> 11, minutes = (dos_time >> 5) & 0x3F, units = dos_time & 0x1F;
    switch (time_format) {
    case 0:
        std::snprintf(out, 32, "     %02d:%02d     ", hours, minutes);
        break;
    case 1:
        // Five bits can hold units 30 and 31, which would show as 60 and 62 seconds; they are
        // shown as 59.
        std::snprintf(out, 32, "   %02d:%02d:%02d    ", hours, minutes,
                      units > 29 ? 59 : units * 2);
        break;
    default:
        // Only hours above 12 are reduced, so noon is 12:00p, while midnight shows as 00:00a.
        std::snprintf(out, 32, "    %02d:%02d%c     ", hours > 12 ? hours - 12 : hours, minutes,
                      hours >= 12 ? 'p' : 'a');
        break;
    }
}

void date_format_sample(int date_format, uint16_t dos_date, char out[32]) {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // The year field counts from 1980. 1999 is 19 + 80 = 99, and 2000 is 20 + 80 = 100, which the
    // next line turns into 00.
    int year = (dos_date >> 9) + 80, month = (dos_date >> 5) & 0x0F, day = dos_date & 0x1F;
    if (year >= 100) year -= 100;
    // The four-bit month can also be 0 or 13 to 15, which must not index the table.
    const char* name = month >= 1 && month <= 12 ? months[month - 1] : "???";
    switch (date_format) {
    case 0:
        std::snprintf(out, 32, "   %02d-%02d-%02d   ", month, day, year);
        break;
    case 1:
        std::snprintf(out, 32, "   %02d-%02d-%02d   ", year, month, day);
        break;
    case 2:
        std::snprintf(out, 32, "  %02d %-3s %02d  ", day, name, year);
        break;
    default:
        std::snprintf(out, 32, "   %02d/%02d/%02d   ", month, day, year);
        break;
    }
}

// ------------------------------------------------------------ the cross

int move_cross(const char* path, const char* prompt) {
    if (!path) {
        if (!cross.open) return -1;
        // The handle lives in cross.view, so it has to be closed before the state is reset. The
        // reset also clears cross_char, after which cross_text gives "".
        dos_close_kept(&cross.view.handle);
        hide_window(results_window());
        cross = CrossState{};
        return 0;
    }
    if (!cross.open) {
        // The window comes before the file, so a failure here leaves no file open. When a listing
        // is already open this whole block is passed over and path is not looked at.
        int win = results_window();
        if (win < 0) return -1;
        int handle = -1;
        if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &handle) != DOS_OK) return -1;
        cross = CrossState{};
        cross.view.handle = handle;
        cross.view.whole = true; // empty lines shown and counted
        show_window(win);
        cross.open = true;
    }
    show_message(prompt);
    for (;;) {
        draw_cross();
        uint16_t key = read_key();
        switch (key) {
        case KEY_ENTER: {
            show_message();
            // A row without a line holds no character.
            cross.cross_char = cross.row < cross.view.shown ? cross.row * (RESULTS_LINE_MAX + 1) +
                                                                  cross.view.offset + cross.column
                                                            : -1;
            // top_line is the listing line of the first row, so the sum counts from the start of
            // the file, however far the view has scrolled.
            int line = cross.top_line + cross.row;
            int column = cross.view.offset + cross.column;
            // The answer holds the line in the high byte of a signed 16-bit
            // value: from line 128 on it is negative and stops the
            // definition like Esc. A line from 256 on does not fit at all
            // and stops it too, rather than naming another line.
            if (line >= 256) return -2;
            return static_cast<int16_t>(line * 256 + column);
        }
        case KEY_ESC:
            // Neither Esc nor Enter closes the listing; that takes a call without a path.
            show_message();
            return -2;
        case KEY_F1:
            show_help(HELP_MOVE_OVER_FIELD);
            break;
        case KEY_LEFT:
            // The cross moves first, and the text scrolls sideways only once the cross is at the
            // edge. The reported column is the sum of both, so each key press changes it by one.
            if (cross.column > 0)
                --cross.column;
            else if (cross.view.offset > 0)
                --cross.view.offset;
            break;
        case KEY_RIGHT:
            if (cross.column < RESULTS_COLS - 1)
                ++cross.column;
            else if (cross.view.offset < RESULTS_MAX_OFFSET)
                ++cross.view.offset;
            break;
        case KEY_UP:
            if (cross.row > 0) {
                --cross.row;
            } else if (cross.view.shown > 0 && cross.view.starts[0] > 0) {
                // starts[0] above 0 means that a line comes before the first row. top_line must
                // change together with view.first, or the answer would name the wrong line.
                cross.view.first = results_previous_line(cross.view);
                --cross.top_line;
            }
            break;
        case KEY_DOWN:
            if (cross.row < RESULTS_ROWS - 1) {
                ++cross.row;
            } else if (cross.view.shown == RESULTS_ROWS) {
                // Five filled rows guarantee that starts[1] is valid. Scrolling stops once four
                // lines are left: a listing of 7 lines ends with top_line 3.
                cross.view.first = cross.view.starts[1];
                ++cross.top_line;
            }
            break;
        default:
            break;
        }
    }
}

const char* cross_text() {
    if (cross.cross_char < 0) return "";
    // This points into the line buffer in g_screen_copy and is no copy. The next redraw of the
    // listing or a saved screen overwrites it, so it must be read at once.
    return results_line(0) + cross.cross_char;
}

int ask_justification(const char* question) {
    show_message(question);
    int answer;
    for (;;) {
        uint16_t key = read_key();
        if (key == 'R' || key == 'r') {
            answer = 1;
            break;
        }
        if (key == 'L' || key == 'l') {
            answer = 0;
            break;
        }
        if (key == KEY_ESC) {
            answer = -1;
            break;
        }
        // After the help page the loop waits on for an answer; other keys are ignored without a
        // blip.
        if (key == KEY_F1) show_help(HELP_JUSTIFICATION);
    }
    show_message();
    return answer;
}

// ------------------------------------------------------ the definition

void define_listing_format(int d) {
    if (d < 0 || d >= ARCHIVE_DEF_COUNT) return;
    ArchiveDefinition& def = g_archive_definitions[d];
    show_message("Preparing for Lister output format definition...");

    std::string dummy = make_unique_name("FILE%d.EX");
    DosHandle handle;
    if (dos_create(dummy.c_str(), 0, handle.out()) != DOS_OK) {
        show_message();
        alert_f("Can't create %s", short_name(dummy).c_str());
        return;
    }
    bool written = write_dummy_file(handle.get());
    uint16_t dos_time = 0, dos_date = 0;
    // Read while the handle is still open and after the data is written. These values feed the
    // time and date samples of ask_layout.
    dos_get_ftime(handle.get(), &dos_time, &dos_date);
    handle.close();
    if (!written) {
        // A short dummy file would give a sample that lies about the CRC.
        remove_file(dummy.c_str());
        show_message();
        alert_f("Can't create %s", short_name(dummy).c_str());
        return;
    }
    // Taken while the dummy file still exists. It is the reference for the CRC of a ZIP member as
    // well as for the one read from the listing.
    uint32_t dummy_crc = file_crc(dummy.c_str());

    std::string archive = make_unique_name(sample_archive_pattern(def.extension).c_str());
    const ProgramSlot& comp = def.program[COMPRESSOR];
    char line[256];
    expand_template(comp.template_, def.order[COMPRESSOR], archive.c_str(), dummy.c_str(), line);
    // g_screen_copy is also the line buffer of the sample listing, so the saved screen has to be
    // put back before the cross is first drawn.
    if (def.screen_save) get_block(1, 1, SCREEN_COLS, SCREEN_ROWS, g_screen_copy);
    run_program(RunMode::CAPTURE, comp.exe, line);
    if (def.screen_save) {
        put_block(1, 1, SCREEN_COLS, SCREEN_ROWS, g_screen_copy);
        refresh_cursor();
    }

    ZipMember member;
    // The archive's content decides here, not its extension. The member is closed again before the
    // archive is removed.
    if (zip_next_member(archive.c_str(), &member) == ZIP_MEMBER) {
        zip_close();
        const uint32_t crc = member.crc;
        def.direct_access = 1;
        // The same numbering as in ask_layout: 1 when the CRC matches file_crc, otherwise d + 2.
        def.crc_kind = static_cast<int16_t>(crc == dummy_crc ? 1 : d + 2);
        remove_file(dummy.c_str());
        remove_file(archive.c_str());
        show_message("This archive can be directly accessed. Hit any Key");
        read_key();
        show_message();
        return;
    }
    // Clears the mark that an earlier run of this definition may have left.
    def.direct_access = 0;

    run_lister(RunMode::CAPTURE, d, archive.c_str());
    show_message();
    // The questions need only the captured listing, so both files go first and stopping at any
    // question leaves neither behind.
    remove_file(dummy.c_str());
    remove_file(archive.c_str());
    ask_layout(d, dos_time, dos_date, dummy_crc);
}
