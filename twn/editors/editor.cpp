// The archive definition editors: the Pick a Definition list, the editor of
// one definition (title, extension, the two Yes/No words and the four
// programs with their parameters), its test run of the four programs, and
// the FC.EXE Laws editor of the text compare program.
//
// Every accepted field goes straight into the record; there is no cancel.
// The settings file is written only when the list or the FC.EXE Laws
// editor is left.
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/archive/archive.h"
#include "twn/editors/editors.h"
#include "twn/help/help.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

namespace {

// ------------------------------------------------------------ attributes

// ---------------------------------------------------------------- windows

constexpr int PICK_W = 28, PICK_H = 19;
constexpr int TOP_W = 28, TOP_H = 6;
constexpr int PROG_W = 76, PROG_H = 14;
constexpr int FC_W = 76, FC_H = 6;
constexpr int PICK_FIRST_ROW = 5;
constexpr int PROG_KEY_ROW = 13;
constexpr int FC_KEY_ROW = 5;

std::array<uint8_t, PICK_W * PICK_H * 2> pick_image;
std::array<uint8_t, TOP_W * TOP_H * 2> top_image;
std::array<uint8_t, PROG_W * PROG_H * 2> prog_image;
std::array<uint8_t, FC_W * FC_H * 2> fc_image;

int pick_win = -1, top_win = -1, prog_win = -1, fc_win = -1;

// A horizontal line across a framed image at row, joined to the sides,
// with a title in the middle.
void image_divider(uint8_t* im, int w, int h, int row, const char* title) {
    for (int c = 1; c < w - 1; ++c)
        im[(row * w + c) * 2] = 0xC4;
    im[(row * w) * 2] = 0xC3;
    im[(row * w + w - 1) * 2] = 0xB4;
    if (title) {
        int len = static_cast<int>(std::strlen(title)) + 2;
        image_text(im, w, h, (w - len) / 2, row, std::string(" ") + title + " ");
    }
}

void make_pick_image() {
    uint8_t* im = pick_image.data();
    image_fill(im, PICK_W, PICK_H, ' ', ATTR_BLACK_ON_GREY);
    image_frame(im, PICK_W, PICK_H, 0, 0, PICK_W, PICK_H, 2, ATTR_BLACK_ON_GREY);
    image_text(im, PICK_W, PICK_H, 2, 1, "Select Archive to Define");
    image_divider(im, PICK_W, PICK_H, 2, nullptr);
    image_text(im, PICK_W, PICK_H, 9, 3, "Title");
    image_text(im, PICK_W, PICK_H, 18, 3, "Enabled?");
    image_divider(im, PICK_W, PICK_H, 4, nullptr);
    image_divider(im, PICK_W, PICK_H, 15, nullptr);
    image_text(im, PICK_W, PICK_H, 2, 16, "F1", ATTR_RED_ON_GREY);
    image_text(im, PICK_W, PICK_H, 4, 16, "-Help    ");
    image_text(im, PICK_W, PICK_H, 13, 16, "Esc", ATTR_RED_ON_GREY);
    image_text(im, PICK_W, PICK_H, 16, 16, "-Done");
    image_text(im, PICK_W, PICK_H, 2, 17, "Ret", ATTR_RED_ON_GREY);
    image_text(im, PICK_W, PICK_H, 5, 17, "-Edit    ");
    image_text(im, PICK_W, PICK_H, 14, 17, "Spc", ATTR_RED_ON_GREY);
    image_text(im, PICK_W, PICK_H, 17, 17, "-Toggle");
}

void make_top_image() {
    uint8_t* im = top_image.data();
    image_fill(im, TOP_W, TOP_H, ' ', ATTR_BLACK_ON_GREY);
    image_frame(im, TOP_W, TOP_H, 0, 0, TOP_W, TOP_H, 2, ATTR_BLACK_ON_GREY);
    image_text(im, TOP_W, TOP_H, (TOP_W - 18) / 2, 0, " TWN Archive Laws ");
    image_text(im, TOP_W, TOP_H, 2, 1, "Title");
    image_text(im, TOP_W, TOP_H, 2, 2, "Extension");
    image_text(im, TOP_W, TOP_H, 2, 3, "Enable");
    image_text(im, TOP_W, TOP_H, 2, 4, "Screen");
}

const char* const SLOT_TITLES[4] = {"Archive File Lister", "Archive File Deleter",
                                    "Archive File Extractor", "Archive File Compressor"};

void make_programs_image() {
    uint8_t* im = prog_image.data();
    image_fill(im, PROG_W, PROG_H, ' ', ATTR_BLACK_ON_GREY);
    // Four boxes in one frame over rows 0..12; row 13 is the key bar.
    image_frame(im, PROG_W, PROG_H, 0, 0, PROG_W, PROG_H - 1, 1, ATTR_BLACK_ON_GREY);
    for (int s = 0; s < 4; ++s) {
        int row = s * 3;
        if (s > 0) image_divider(im, PROG_W, PROG_H, row, nullptr);
        int len = static_cast<int>(std::strlen(SLOT_TITLES[s])) + 2;
        image_text(im, PROG_W, PROG_H, (PROG_W - len) / 2, row,
                   std::string(" ") + SLOT_TITLES[s] + " ");
        image_text(im, PROG_W, PROG_H, 2, row + 1, "Exe");
        image_text(im, PROG_W, PROG_H, 2, row + 2, "Opts");
    }
}

void make_fc_image() {
    uint8_t* im = fc_image.data();
    image_fill(im, FC_W, FC_H, ' ', ATTR_BLACK_ON_GREY);
    image_frame(im, FC_W, FC_H, 0, 0, FC_W, FC_H - 1, 1, ATTR_BLACK_ON_GREY);
    image_text(im, FC_W, FC_H, (FC_W - 26) / 2, 0, " Ascii Comparison Program ");
    image_text(im, FC_W, FC_H, 2, 1, "Exe");
    image_text(im, FC_W, FC_H, 2, 2, "Opts");
    image_text(im, FC_W, FC_H, 2, 3, "Screen");
}

bool make(int* handle, int x, int y, int w, int h, uint8_t* image, void (*build)()) {
    if (*handle >= 0) return true;
    build();
    *handle = create_window(x, y, w, h, WINDOW_HAS_SHADOW, SHADOW_ATTR, image);
    return *handle >= 0;
}

void hide_if_shown(int handle) {
    if (handle >= 0 && window_is_shown(handle)) hide_window(handle);
}

// ---------------------------------------------------------------- key bars

struct KeyBar {
    const char* keys;
    const char* texts;
};
constexpr KeyBar PROGRAM_BAR = {
    "     F1           F2               Ret                 Esc             ",
    "       -Help        -Test Run         -Done field         -Done Define "};
constexpr KeyBar YES_NO_BAR = {
    "     F1         Ret               Esc                 Spc              ",
    "       -Help       -Done field       -Done Define        -Toggle Yes/No"};
constexpr KeyBar TEXT_BAR = {
    "          F1               Ret                     Esc                 ",
    "            -Help             -Done field             -Done Define     "};

// Clears the key-bar row and writes the two strings into it, each without
// its blanks, so that they interleave into one line.
void write_key_bar(int window, int row, const KeyBar& bar) {
    restore_row(window, row);
    for (int i = 0; bar.keys[i]; ++i)
        if (bar.keys[i] != ' ') put_cell_at(window, i, row, ATTR_RED_ON_GREY, uint8_t(bar.keys[i]));
    for (int i = 0; bar.texts[i]; ++i)
        if (bar.texts[i] != ' ')
            put_cell_at(window, i, row, ATTR_BLACK_ON_GREY, uint8_t(bar.texts[i]));
}

// ---------------------------------------------------------- editor state

// The whole screen as it was when an editor opened.
struct ScreenCopy {
    uint8_t* cells = nullptr;
    ~ScreenCopy() { delete[] cells; }
};

bool compare_mode = false;

// Allocates the copy of the screen and paints the shaded background.
bool open_editor_screen(ScreenCopy& copy) {
    copy.cells = new (std::nothrow) uint8_t[SCREEN_COPY_SIZE];
    if (!copy.cells) {
        alert("Out of memory");
        return false;
    }
    get_block(1, 1, SCREEN_COLS, SCREEN_ROWS, copy.cells);
    std::array<uint8_t, SCREEN_COPY_SIZE> shade;
    for (int i = 0; i < SCREEN_COPY_SIZE; i += 2) {
        shade[size_t(i)] = 0xB1;
        shade[size_t(i) + 1] = map_attr(ATTR_BLACK_ON_GREY);
    }
    put_block(1, 1, SCREEN_COLS, SCREEN_ROWS, shade.data());
    return true;
}

// Puts the copied screen back from the bottom row up.
void close_editor_screen(ScreenCopy& copy) {
    if (!copy.cells) return;
    for (int row = SCREEN_ROWS; row >= 1; --row) {
        put_block(1, row, SCREEN_COLS, row, copy.cells + (row - 1) * ROW_STRIDE);
        tone(0);
    }
    delete[] copy.cells;
    copy.cells = nullptr;
}

const char* yes_no(int16_t value) {
    return value ? "Yes" : " No";
}

// How a field ended.
enum class Outcome { ACCEPTED, MOVED, LEAVE };

// The state shared by a text field and its on_reject callback.
struct FieldRun {
    int field = 0;        // index of the field under edit
    int field_count = 12; // fields that Up and Down cycle through
    bool moved = false;
    int target = 0;
    const char* f2_program = nullptr; // the stored exe F2 runs; nullptr: F2 only blips
};

// The on_reject callback of every text field.
RejectCallback reject_handler(FieldRun& run) {
    return [&run](int code) -> int {
        switch (code) {
        case EDIT_REJECT_NO_HELP:
        case EDIT_REJECT_MOVE:
            error_blip();
            return 0;
        case EDIT_REJECT_CTRL:
            error_blip();
            return 1; // like Esc: the moved flag stays clear
        case KEY_F2:
            error_blip();
            if (run.f2_program) {
                RunResult r = run_program(RunMode::PAUSE, run.f2_program, nullptr);
                if (r == RUN_NO_MEMORY)
                    alert("Out of memory");
                else if (r == RUN_CANNOT_START)
                    alert("TWN is unable to run that program");
            }
            return 0;
        case KEY_UP:
            run.moved = true;
            run.target = run.field == 0 ? run.field_count - 1 : run.field - 1;
            return 1;
        case KEY_DOWN:
            run.moved = true;
            run.target = run.field == run.field_count - 1 ? 0 : run.field + 1;
            return 1;
        default:
            return 0;
        }
    };
}

Outcome outcome_of(int result, const FieldRun& run) {
    if (result == EDIT_ENTER) return Outcome::ACCEPTED;
    if (result == EDIT_STOPPED && run.moved) return Outcome::MOVED;
    return Outcome::LEAVE;
}

// One edit of a text field; the copy is edited in place.
int edit_text(int window, char* copy, int width, int column, int row, const char* allowed,
              bool upper, int help, FieldRun& run) {
    run.moved = false;
    return edit_field(
        window, copy, width, column, row, allowed, upper ? 1 : 0, [help] { show_help(help); },
        read_key, reject_handler(run));
}

template <size_t N> void store_text(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// The search of one name form: its own directory (the current one without
// a directory part), then each PATH directory. A bare name counts only
// when it is a host program.
bool search_form(const std::string& name, bool must_be_program, char out[DOS_PATH_FIELD]) {
    auto try_path = [&](const std::string& p) {
        if (p.empty() || p.size() > size_t(DOS_MAX_PATH)) return false;
        uint8_t attr = 0;
        if (dos_get_attr(p.c_str(), &attr) != DOS_OK) return false;
        if (attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) return false;
        char full[DOS_PATH_FIELD];
        if (dos_truename(p.c_str(), full) != DOS_OK) return false;
        if (must_be_program && !dos_is_program(full)) return false;
        std::snprintf(out, DOS_PATH_FIELD, "%s", full);
        return true;
    };
    if (try_path(name)) return true;
    size_t sep = name.find_last_of("\\/");
    if (sep == std::string::npos && name.size() >= 2 && name[1] == ':') sep = 1;
    std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
    const char* path_var = dos_getenv("PATH");
    if (!path_var || base.empty()) return false;
    std::string rest = path_var;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t semi = rest.find(';', at);
        std::string dir =
            rest.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        if (!dir.empty() && try_path(join_path(dir, base))) return true;
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    return false;
}

// ------------------------------------------------------ the field kinds

// A program field: the name is edited, looked up, and stored as the full
// path found.
Outcome program_field(int window, int row, char (&exe)[DOS_PATH_FIELD], int help, FieldRun& run) {
    print_attr_at(window, 7, row, ATTR_BRIGHT, ("[" + std::string(65, ' ') + "]").c_str());
    write_key_bar(window, compare_mode ? FC_KEY_ROW : PROG_KEY_ROW, PROGRAM_BAR);
    char copy[DOS_PATH_FIELD];
    store_text(copy, exe);
    for (;;) {
        int r = edit_text(window, copy, 65, 8, row, PATH_CHARS, true, help, run);
        Outcome o = outcome_of(r, run);
        if (o != Outcome::ACCEPTED) return o;
        char found[DOS_PATH_FIELD];
        if (find_program_for_field(copy, found)) {
            store_text(exe, found);
            return o;
        }
        alert("Can't find that program. Try again.");
    }
}

// A parameter field: the text must hold its placeholders.
Outcome params_field(int window, int row, char (&params)[DOS_PATH_FIELD],
                     char (&templ)[DOS_PATH_FIELD], int16_t* order, int count, int help,
                     FieldRun& run) {
    print_attr_at(window, 7, row, ATTR_BRIGHT, ("[" + std::string(65, ' ') + "]").c_str());
    write_key_bar(window, compare_mode ? FC_KEY_ROW : PROG_KEY_ROW, PROGRAM_BAR);
    char copy[DOS_PATH_FIELD];
    store_text(copy, params);
    for (;;) {
        int r = edit_text(window, copy, 65, 8, row, TEXT_CHARS, false, help, run);
        Outcome o = outcome_of(r, run);
        if (o != Outcome::ACCEPTED) return o;
        int got = build_template(templ, copy, count);
        if (got != 0) {
            store_text(params, copy);
            *order = static_cast<int16_t>(got);
            return o;
        }
        alert(count == 1 ? "Must specify '%1' parameter."
                         : "Must specify '%1' and '%2' parameters.");
    }
}

// A Yes/No field at (column, row): Space switches, Enter and Down accept,
// Up goes back.
Outcome yes_no_field(int window, int column, int row, int16_t* value, int help, int bar_window,
                     int bar_row, FieldRun& run) {
    print_attr_at(window, column, row, ATTR_BRIGHT, "[   ]");
    write_key_bar(bar_window, bar_row, YES_NO_BAR);
    run.moved = false;
    for (;;) {
        printf_at(window, column + 1, row, "%3s", yes_no(*value));
        uint16_t key = read_key();
        switch (key) {
        case KEY_SPACE:
            *value = *value ? 0 : 1;
            break;
        case KEY_ENTER:
        case KEY_DOWN:
            return Outcome::ACCEPTED;
        case KEY_UP:
            run.moved = true;
            run.target = run.field == 0 ? run.field_count - 1 : run.field - 1;
            return Outcome::MOVED;
        case KEY_F1:
            show_help(help);
            break;
        case KEY_ESC:
        case KEY_CTRL:
        case KEY_CTRL_C:
            return Outcome::LEAVE;
        default:
            error_blip();
            break;
        }
    }
}

// ------------------------------------------------ the definition editor

void write_definition_values(const ArchiveDefinition& def) {
    printf_attr_at(top_win, 12, 1, ATTR_BRIGHT_ON_BLUE, "%-12s  ", def.title);
    printf_attr_at(top_win, 12, 2, ATTR_BRIGHT_ON_BLUE, "%-3s  ", def.extension);
    printf_attr_at(top_win, 12, 3, ATTR_BRIGHT_ON_BLUE, "%3s  ", yes_no(def.enabled));
    printf_attr_at(top_win, 12, 4, ATTR_BRIGHT_ON_BLUE, "%3s  ", yes_no(def.screen_save));
    for (int s = 0; s < 4; ++s) {
        printf_attr_at(prog_win, 7, s * 3 + 1, ATTR_BRIGHT_ON_BLUE, "%-65s  ", def.program[s].exe);
        printf_attr_at(prog_win, 7, s * 3 + 2, ATTR_BRIGHT_ON_BLUE, "%-65s  ",
                       def.program[s].params);
    }
}

// The resting form of field f after it is done.
void write_field_value(const ArchiveDefinition& def, int f) {
    switch (f) {
    case 0:
        printf_attr_at(top_win, 12, 1, ATTR_BRIGHT_ON_BLUE, "%-12s  ", def.title);
        break;
    case 1:
        printf_attr_at(top_win, 12, 2, ATTR_BRIGHT_ON_BLUE, "%-3s  ", def.extension);
        break;
    case 2:
        printf_attr_at(top_win, 12, 3, ATTR_BRIGHT_ON_BLUE, "%3s  ", yes_no(def.enabled));
        break;
    case 3:
        printf_attr_at(top_win, 12, 4, ATTR_BRIGHT_ON_BLUE, "%3s  ", yes_no(def.screen_save));
        break;
    default: {
        int s = (f - 4) / 2;
        bool is_exe = (f - 4) % 2 == 0;
        printf_attr_at(prog_win, 7, s * 3 + (is_exe ? 1 : 2), ATTR_BRIGHT_ON_BLUE, "%-65s  ",
                       is_exe ? def.program[s].exe : def.program[s].params);
        break;
    }
    }
}

Outcome title_field(ArchiveDefinition& def, FieldRun& run) {
    print_attr_at(top_win, 12, 1, ATTR_BRIGHT, "[            ]");
    write_key_bar(prog_win, PROG_KEY_ROW, TEXT_BAR);
    char copy[DOS_NAME_FIELD];
    store_text(copy, def.title);
    Outcome o = outcome_of(
        edit_text(top_win, copy, 12, 13, 1, TEXT_CHARS, false, HELP_ARCHIVE_TITLE, run), run);
    if (o == Outcome::ACCEPTED) store_text(def.title, copy);
    return o;
}

Outcome extension_field(ArchiveDefinition& def, FieldRun& run) {
    print_attr_at(top_win, 12, 2, ATTR_BRIGHT, "[   ]");
    write_key_bar(prog_win, PROG_KEY_ROW, TEXT_BAR);
    char copy[4];
    store_text(copy, def.extension);
    for (;;) {
        Outcome o = outcome_of(
            edit_text(top_win, copy, 3, 13, 2, PATH_CHARS, true, HELP_ARCHIVE_EXTENSION, run), run);
        if (o != Outcome::ACCEPTED) return o;
        if (std::strpbrk(copy, ".*?\\/:") == nullptr) {
            store_text(def.extension, copy);
            return o;
        }
        alert("That extension is invalid.");
    }
}

Outcome definition_field(ArchiveDefinition& def, int f, FieldRun& run) {
    run.field = f;
    run.field_count = 12;
    run.f2_program = nullptr;
    switch (f) {
    case 0:
        return title_field(def, run);
    case 1:
        return extension_field(def, run);
    case 2:
        return yes_no_field(top_win, 12, 3, &def.enabled, HELP_ARCHIVE_ENABLE, prog_win,
                            PROG_KEY_ROW, run);
    case 3:
        return yes_no_field(top_win, 12, 4, &def.screen_save, HELP_ARCHIVE_SCREEN_SAVE, prog_win,
                            PROG_KEY_ROW, run);
    default: {
        int s = (f - 4) / 2;
        ProgramSlot& slot = def.program[s];
        run.f2_program = slot.exe;
        if ((f - 4) % 2 == 0) return program_field(prog_win, s * 3 + 1, slot.exe, f + 18, run);
        return params_field(prog_win, s * 3 + 2, slot.params, slot.template_, &def.order[s],
                            s == LISTER ? 1 : 2, f + 18, run);
    }
    }
}

// The fields, the closing questions, the test run and the format
// definition. Returns when the editor is to be left.
void definition_loop(int d) {
    ArchiveDefinition& def = g_archive_definitions[d];
    FieldRun run;
    int field = 0;
    for (;;) {
        if (field < 12) {
            Outcome o = definition_field(def, field, run);
            write_field_value(def, field);
            if (o == Outcome::LEAVE) return;
            field = o == Outcome::MOVED ? run.target : field + 1;
            continue;
        }
        // Field 12: the fields are done.
        int done = ask_y_n("Are you finished entering the fields (y/n) ?", HELP_DONE_DEFINING);
        if (done < 0) return;
        if (done == 0) {
            field = 0;
            continue;
        }
        int test = ask_y_n("Shall I test run these programs for you (y/n) ?", HELP_TEST_RUN);
        if (test < 0) return;
        if (test == 1) {
            int r = test_run(d);
            if (r == TEST_RUN_BACK_TO_FIELD) {
                field = 11;
                continue;
            }
            if (r != TEST_RUN_CONTINUE) return;
        }
        define_listing_format(d);
        return;
    }
}

// ------------------------------------------------------- the test run

// "Hit a key" messages: shown, one key, hidden.
void wait_message(const char* text) {
    show_message(text);
    read_key();
    show_message();
}

bool file_exists(const std::string& path) {
    uint8_t attr = 0;
    return dos_get_attr(path.c_str(), &attr) == DOS_OK && !(attr & DOS_ATTR_DIRECTORY);
}

std::string base_of(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The name a file made through the DOS view has on the host ("file0.ex"
// for FILE0.EX): what a compressor stores, and so what the extractor and
// the deleter must be given back.
std::string host_base_of(const std::string& path) {
    DosSearch search;
    if (dos_find_first(path.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &search.find) != DOS_OK)
        return base_of(path);
    return search.find.host_name.empty() ? base_of(path) : search.find.host_name;
}

// The whole file (at most 16 MB; "" when it cannot be read): a deleter
// that did its job changed the archive.
std::string file_bytes(const std::string& path) {
    std::string bytes;
    DosHandle h;
    if (dos_open(path.c_str(), DOS_OPEN_READ | DOS_SHARE_DENY_NONE, h.out()) != DOS_OK)
        return bytes;
    char buf[4096];
    for (;;) {
        uint32_t got = 0;
        if (dos_read(h.get(), buf, sizeof buf, &got) != DOS_OK || got == 0 ||
            bytes.size() > (16u << 20))
            break;
        bytes.append(buf, got);
    }
    return bytes;
}

// ------------------------------------------------- the list of definitions

void write_pick_rows() {
    for (int i = 0; i < ARCHIVE_DEF_COUNT; ++i)
        printf_attr_at(pick_win, 2, PICK_FIRST_ROW + i, ATTR_BLACK_ON_GREY, "%12s      %3s   ",
                       g_archive_definitions[i].title, yes_no(g_archive_definitions[i].enabled));
}

} // namespace

// ------------------------------------------------------------ shared helpers

// The pattern of make_unique_name for the sample archive: "TEST%d." and
// the extension (its blanks dropped, a "%" kept as a character).
std::string sample_archive_pattern(const char* extension) {
    std::string pattern = "TEST%d.";
    for (const char* p = extension; *p; ++p) {
        if (*p == ' ') continue;
        if (*p == '%') pattern += '%';
        // An extension that stands for several ("T?Z") names its sample
        // archive by one of them: no file name holds a "?".
        pattern += *p == '?' ? 'X' : *p;
    }
    return pattern;
}

// The 32768 bytes of the dummy file: lines of text, so that every
// compressor takes them.
bool write_dummy_file(int handle) {
    static const char line[] = "TWN test file for the archive definitions...\r\n";
    uint8_t block[4096];
    for (size_t i = 0; i < sizeof block; ++i)
        block[i] = uint8_t(line[i % (sizeof line - 1)]);
    for (int n = 0; n < 8; ++n) {
        uint32_t done = 0;
        if (dos_write(handle, block, sizeof block, &done) != DOS_OK || done != sizeof block)
            return false;
    }
    return true;
}

bool find_program_for_field(const char* text, char out[DOS_PATH_FIELD]) {
    std::string name = text;
    if (name.find('.') != std::string::npos || name.size() >= 64)
        return search_form(name, false, out);
    if (name.empty()) return false;
    // Programs on this host carry no extension: the bare name of a host
    // program comes first, then the DOS forms.
    return search_form(name, true, out) || search_form(name + ".COM", false, out) ||
           search_form(name + ".EXE", false, out);
}

int editors_init() {
    bool ok = make(&pick_win, 15, 3, PICK_W, PICK_H, pick_image.data(), make_pick_image) &&
              make(&top_win, 25, 1, TOP_W, TOP_H, top_image.data(), make_top_image) &&
              make(&prog_win, 1, 9, PROG_W, PROG_H, prog_image.data(), make_programs_image) &&
              make(&fc_win, 1, 2, FC_W, FC_H, fc_image.data(), make_fc_image);
    return ok ? 0 : -1;
}

void edit_definitions() {
    if (editors_init() != 0) {
        alert("Out of memory");
        return;
    }
    show_window(pick_win);
    int current = 0, previous = 0;
    write_pick_rows();
    for (;;) {
        set_attr_at(pick_win, 2, PICK_FIRST_ROW + previous, ATTR_BLACK_ON_GREY, 24);
        set_attr_at(pick_win, 2, PICK_FIRST_ROW + current, ATTR_BRIGHT, 24);
        previous = current;
        uint16_t key = read_key();
        switch (key) {
        case KEY_ENTER:
            // Each search has its own transfer area on this host, so the
            // list's own state needs no saving around the editor.
            edit_definition(current);
            write_pick_rows();
            break;
        case KEY_SPACE: {
            ArchiveDefinition& def = g_archive_definitions[current];
            if (def.program[LISTER].exe[0]) {
                def.enabled = def.enabled ? 0 : 1;
                write_pick_rows();
            } else {
                alert("You must edit the definition before enabling it.");
            }
            break;
        }
        case KEY_F1:
            show_help(HELP_PICK_DEFINITION);
            break;
        case KEY_UP:
            current = current == 0 ? ARCHIVE_DEF_COUNT - 1 : current - 1;
            break;
        case KEY_DOWN:
            current = current == ARCHIVE_DEF_COUNT - 1 ? 0 : current + 1;
            break;
        case KEY_HOME:
            current = 0;
            break;
        case KEY_END:
            current = ARCHIVE_DEF_COUNT - 1;
            break;
        case KEY_ESC:
            save_settings();
            recount_enabled();
            show_message();
            hide_window(pick_win);
            return;
        default:
            error_blip();
            break;
        }
    }
}

void edit_definition(int d) {
    if (d < 0 || d >= ARCHIVE_DEF_COUNT) return;
    if (editors_init() != 0) {
        alert("Out of memory");
        return;
    }
    ScreenCopy copy;
    if (!open_editor_screen(copy)) return;
    hide_if_shown(top_win);
    hide_if_shown(prog_win);
    show_window(top_win);
    show_window(prog_win);
    write_definition_values(g_archive_definitions[d]);
    definition_loop(d);
    // Leaving: the sample listing is closed, so the next definition starts
    // with the cross at the top left.
    move_cross(nullptr, nullptr);
    show_message();
    hide_window(prog_win);
    hide_window(top_win);
    close_editor_screen(copy);
}

int test_run(int d) {
    ArchiveDefinition& def = g_archive_definitions[d];
    wait_message("First, I'll try to create an archive. Hit a key...");

    std::string dummy = make_unique_name("FILE%d.EX");
    DosHandle handle;
    if (dos_create(dummy.c_str(), 0, handle.out()) != DOS_OK) {
        alert("Problem creating dummy file");
        return TEST_RUN_LEAVE;
    }
    bool written = write_dummy_file(handle.get());
    handle.close();
    if (!written) {
        remove_file(dummy.c_str());
        alert("Problem creating dummy file");
        return TEST_RUN_LEAVE;
    }

    std::string archive = make_unique_name(sample_archive_pattern(def.extension).c_str());
    const ProgramSlot& comp = def.program[COMPRESSOR];
    char line[256];
    expand_template(comp.template_, def.order[COMPRESSOR], archive.c_str(), dummy.c_str(), line);
    const std::string dummy_host_name = host_base_of(dummy);
    RunResult r = run_program(RunMode::PAUSE, comp.exe, line);
    remove_file(dummy.c_str());
    // The archive is removed on every way out: a program that failed may
    // still have left it.
    auto fail = [&](RunResult result) {
        alert(result == RUN_NO_MEMORY ? "Out of memory" : "Problem running that program");
        remove_file(archive.c_str());
        return TEST_RUN_LEAVE;
    };
    if (r != RUN_OK) return fail(r);

    if (!file_exists(archive)) {
        alert_f("%s not created.", archive.c_str());
        show_message("Continue anyway (y/N) ?");
        uint16_t key = read_key();
        show_message();
        if (key != 'y' && key != 'Y') return TEST_RUN_BACK_TO_FIELD;
    }

    wait_message("Now, I'll try to list the archive. Hit a key...");
    r = run_lister(RunMode::PAUSE, d, archive.c_str());
    if (r != RUN_OK) return fail(r);

    wait_message("Now, I'll try to extract the archive file. Hit a key...");
    // The member is handed back under the name the compressor was given.
    const std::string member = dummy_host_name;
    char extracted[68] = "";
    r = run_extractor(RunMode::PAUSE, d, archive.c_str(), member.c_str(), g_state.temp_dir_1,
                      extracted);
    // The step is judged: the copy must be there, whole.
    const bool copy_ok = r == RUN_OK && dos_file_within(extracted, g_state.temp_dir_1) &&
                         file_bytes(extracted).size() == 32768;
    remove_extracted(extracted);
    if (r != RUN_OK) return fail(r);
    if (!copy_ok) {
        alert_f("The extractor did not extract %s.", member.c_str());
        remove_file(archive.c_str());
        return TEST_RUN_LEAVE;
    }

    wait_message("Now, I'll delete the archived file. Hit a key...");
    const std::string before = file_bytes(archive);
    r = run_deleter(RunMode::PAUSE, d, archive.c_str(), member.c_str());
    if (r != RUN_OK) return fail(r);
    // A deleter that found nothing to delete leaves the archive as it was
    // (one that removed the last member may have removed the archive).
    if (file_exists(archive) && file_bytes(archive) == before) {
        alert_f("The deleter did not delete %s.", member.c_str());
        remove_file(archive.c_str());
        return TEST_RUN_LEAVE;
    }
    remove_file(archive.c_str());
    return TEST_RUN_CONTINUE;
}

void edit_compare_definition() {
    if (editors_init() != 0) {
        alert("Out of memory");
        return;
    }
    ScreenCopy copy;
    if (!open_editor_screen(copy)) return;
    hide_if_shown(fc_win);
    show_window(fc_win);
    compare_mode = true;
    CompareDefinition& cmp = g_compare_definition;
    printf_attr_at(fc_win, 7, 1, ATTR_BRIGHT_ON_BLUE, "%-65s  ", cmp.exe);
    printf_attr_at(fc_win, 7, 2, ATTR_BRIGHT_ON_BLUE, "%-65s  ", cmp.params);
    printf_attr_at(fc_win, 9, 3, ATTR_BRIGHT_ON_BLUE, "%3s  ", yes_no(cmp.screen_save));
    FieldRun run;
    run.field_count = 3;
    int field = 0;
    for (;;) {
        run.field = field;
        run.f2_program = cmp.exe;
        Outcome o;
        if (field == 0) {
            o = program_field(fc_win, 1, cmp.exe, HELP_COMPARE_PROGRAM, run);
            printf_attr_at(fc_win, 7, 1, ATTR_BRIGHT_ON_BLUE, "%-65s  ", cmp.exe);
        } else if (field == 1) {
            o = params_field(fc_win, 2, cmp.params, cmp.template_, &cmp.order, 2,
                             HELP_COMPARE_PARAMS, run);
            printf_attr_at(fc_win, 7, 2, ATTR_BRIGHT_ON_BLUE, "%-65s  ", cmp.params);
        } else {
            o = yes_no_field(fc_win, 9, 3, &cmp.screen_save, HELP_COMPARE_SCREEN_SAVE, fc_win,
                             FC_KEY_ROW, run);
            printf_attr_at(fc_win, 9, 3, ATTR_BRIGHT_ON_BLUE, "%3s  ", yes_no(cmp.screen_save));
        }
        if (o == Outcome::LEAVE) break;
        field = o == Outcome::MOVED ? run.target : (field + 1) % 3;
    }
    compare_mode = false;
    hide_window(fc_win);
    close_editor_screen(copy);
    save_settings();
    show_message();
}

int ask_y_n(const char* question, int help, bool blip_others, bool clear_on_esc) {
    show_message(question);
    for (;;) {
        uint16_t key = read_key();
        if (key == KEY_ESC) {
            if (clear_on_esc) show_message();
            return -1;
        }
        if (key == KEY_F1) {
            show_help(help);
            continue;
        }
        if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
            show_message();
            return key == 'y' || key == 'Y' ? 1 : 0;
        }
        if (blip_others) error_blip();
    }
}
