// The installer program: its windows, menu, install dialog, the PATH
// search for earlier copies and the copy itself.
#include "install/install.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/pc.h"
#include "viewer/viewer.h"
#include "winlib/winlib.h"
#include "winlib/palette.h"

// Runs the installation from title window to exit: install_main prepares the DOS layer, the screen
// and the windows, changes into the directory the program lies in and hands over to menu_loop,
// which does not return. The menu views text files or opens the dialog, which looks for earlier
// copies, lets two target directories be edited and copies the files. These parts share g_install
// and the DOS current directory. Searches and edits move that directory, while copying and viewing
// use bare file names, so back_to_own_dir must run in between. The critical_error field is cleared
// before a DOS call and tested after it.
InstallState g_install;

namespace {

constexpr const char SETTINGS_NAME[] = "TWN.SAV";
constexpr const char PLAIN_NAME[] = "TWN"; // TWN.EXE on a DOS disk: the host file "twn"
// Also the end test of the copy loop: a read that returns fewer bytes than this is taken as the
// last one.
constexpr int COPY_BLOCK = 16384;

char g_title[48] = "";
// Filled once by install_main; it names the file to copy and, while renaming is off, the copy as
// well.
char g_exe_name[13] = ""; // the distributed main program, "TWN311S"

// ------------------------------------------------------------- windows

std::array<uint8_t, 46 * 3 * 2> title_image;
// The sizes are columns by rows by two bytes a cell, here 19 * 9 * 2 = 342. The same columns and
// rows are repeated in build_images and create_windows, so a change of size has to be made in all
// three places.
std::array<uint8_t, 19 * 9 * 2> menu_image;
std::array<uint8_t, 64 * 10 * 2> info_image;
std::array<uint8_t, 52 * 5 * 2> scan_image;
std::array<uint8_t, 70 * 13 * 2> dialog_image;
std::array<uint8_t, 62 * 5 * 2> error_image;
std::array<uint8_t, 62 * 5 * 2> prompt_image;

int title_win = -1, menu_win = -1, info_win = -1, scan_win = -1, dialog_win = -1, error_win = -1,
    prompt_win = -1;

// The menu's rows that can be chosen, in order; the others are separators.
constexpr int MENU_ROWS[] = {1, 3, 4, 5, 7};
// Must equal the number of entries in MENU_ROWS, since the arrow keys wrap by it and the result
// indexes that array. The cases in menu_loop use the same indexes.
constexpr int MENU_COUNT = 5;
constexpr int MENU_EXIT = 4;

// Dialog items: row and highlight width, all from column 24.
constexpr int ITEM_ROW[] = {7, 8, 9, 10};
// A directory value runs from column 24 over 45 cells to column 68, just inside the frame at
// column 69. The other two are their text plus a cell on each side: "Yes" gives 5 and "Hit Enter"
// gives 11.
constexpr int ITEM_WIDTH[] = {45, 45, 5, 11};
constexpr int ITEM_COUNT = 4;
constexpr int ITEM_COLUMN = 24;

void build_images() {
    uint8_t* im = title_image.data();
    image_fill(im, 46, 3, ' ', ATTR_BLUE_ON_GREY);
    image_frame(im, 46, 3, 0, 0, 46, 3, 1, ATTR_BLACK_ON_GREY);

    im = menu_image.data();
    image_fill(im, 19, 9, ' ', ATTR_BLUE_ON_GREY);
    image_frame(im, 19, 9, 0, 0, 19, 9, 1, ATTR_BLACK_ON_GREY);
    for (int row : {2, 6}) {
        image_text(im, 19, 9, 0, row, "\u251c", ATTR_BLACK_ON_GREY);
        for (int c = 1; c < 18; ++c)
            image_text(im, 19, 9, c, row, "\u2500", ATTR_BLACK_ON_GREY);
        image_text(im, 19, 9, 18, row, "\u2524", ATTR_BLACK_ON_GREY);
    }
    image_text(im, 19, 9, 2, 1, "Install TWN", ATTR_BLUE_ON_GREY);
    image_text(im, 19, 9, 2, 3, "Read WHATSNEW", ATTR_BLUE_ON_GREY);
    image_text(im, 19, 9, 2, 4, "Read TWNREAD.ME", ATTR_BLUE_ON_GREY);
    image_text(im, 19, 9, 2, 5, "Read VENDER.DOC", ATTR_BLUE_ON_GREY);
    image_text(im, 19, 9, 2, 7, "Exit Install", ATTR_RED_ON_GREY);

    im = info_image.data();
    image_fill(im, 64, 10, ' ', ATTR_BRIGHT_ON_BLUE);
    image_frame(im, 64, 10, 0, 0, 64, 10, 2, ATTR_BRIGHT_ON_BLUE);
    image_text(im, 64, 10, 28, 0, " Install ", ATTR_YELLOW_ON_BLUE);
    static constexpr const char* info[] = {
        "Copy the program file and TWN.SAV into a directory that is",
        "on your PATH, so that TWN starts from wherever you are.",
        "Renaming the program file to TWN.EXE is best: you then start",
        "it by typing TWN, whatever its version.",
        "The installer first looks along the PATH for earlier copies,",
        "then asks for the directories to copy the two files into.",
    };
    for (int i = 0; i < 6; ++i)
        image_text(im, 64, 10, 2, 1 + i, info[i]);
    image_text(im, 64, 10, 19, 8, "Hit any key to continue...", ATTR_YELLOW_ON_BLUE);

    im = scan_image.data();
    image_fill(im, 52, 5, ' ', ATTR_BRIGHT_ON_RED);
    image_frame(im, 52, 5, 0, 0, 52, 5, 1, ATTR_BRIGHT_ON_RED);
    image_text(im, 52, 5, 17, 0, "[ Scanning Path ]");
    image_text(im, 52, 5, 2, 2, "Directory:");
    image_attr(im, 52, 5, 13, 2, 38, ATTR_YELLOW_ON_RED);

    im = dialog_image.data();
    image_fill(im, 70, 13, ' ', ATTR_BLACK_ON_GREY);
    image_frame(im, 70, 13, 0, 0, 70, 12, 1, ATTR_BLACK_ON_GREY);
    image_text(im, 70, 13, 29, 0, " Current Path ");
    for (int row : {3, 6}) {
        image_text(im, 70, 13, 0, row, "\u251c");
        for (int c = 1; c < 69; ++c)
            image_text(im, 70, 13, c, row, "\u2500");
        image_text(im, 70, 13, 69, row, "\u2524");
    }
    image_text(im, 70, 13, 2, 7, "Copy TWN    .EXE ->");
    image_text(im, 70, 13, 2, 8, "Copy TWN.SAV     ->");
    image_text(im, 70, 13, 2, 9, "Rename to TWN.EXE");
    image_text(im, 70, 13, 2, 10, "Install TWN Now");
    image_text(im, 70, 13, 24, 10, "Hit Enter");
    image_text(im, 70, 13, 17, 12, "Esc-Exit     \u2191\u2193-Move     Ret-Select");

    for (auto* box : {&error_image, &prompt_image}) {
        const uint8_t frame = box == &error_image ? ATTR_WHITE_ON_RED : ATTR_WHITE_ON_BLUE;
        image_fill(box->data(), 62, 5, ' ', ATTR_BRIGHT);
        image_frame(box->data(), 62, 5, 0, 0, 62, 5, 1, frame);
    }
    image_text(error_image.data(), 62, 5, 17, 4, "[ Hit any key to continue ]", ATTR_WHITE_ON_RED);
}

bool create_windows() {
    build_images();
    title_win = create_window(17, 1, 46, 3, WINDOW_HAS_SHADOW, SHADOW_ATTR, title_image.data());
    menu_win = create_window(10, 6, 19, 9, WINDOW_HAS_SHADOW, SHADOW_ATTR, menu_image.data());
    info_win = create_window(8, 10, 64, 10, WINDOW_HAS_SHADOW, SHADOW_ATTR, info_image.data());
    scan_win = create_window(14, 10, 52, 5, WINDOW_HAS_SHADOW, SHADOW_ATTR, scan_image.data());
    dialog_win = create_window(5, 10, 70, 13, WINDOW_HAS_SHADOW, SHADOW_ATTR, dialog_image.data());
    error_win = create_window(9, 10, 62, 5, WINDOW_HAS_SHADOW, SHADOW_ATTR, error_image.data());
    prompt_win = create_window(9, 17, 62, 5, WINDOW_HAS_SHADOW, SHADOW_ATTR, prompt_image.data());
    // One negative handle is enough to fail, and install_main then ends the program, so the rest
    // of the code can use the handles without testing them.
    for (int w : {title_win, menu_win, info_win, scan_win, dialog_win, error_win, prompt_win})
        if (w < 0) return false;
    return viewer_init() == 0;
}

// ------------------------------------------------------ keys and boxes

uint16_t read_install_key() {
    return key_code_of(pc_read_key(), false);
}

// A message built from a format with one "%s" for a path: a path longer
// than 42 characters is cut by "%-42.42s" instead.
std::string path_message(const char* format, const char* path) {
    // The format is put together at run time, so it must hold a single "%s" and no other
    // conversion. With the cut to 42 characters, "Overwrite %s (y/N) ?" comes to 10 + 42 + 8 = 60
    // characters, the most that centred shows.
    std::string f = format;
    if (std::strlen(path) > 42) {
        const size_t at = f.find("%s");
        if (at != std::string::npos) f.replace(at, 2, "%-42.42s");
    }
    char text[160];
    std::snprintf(text, sizeof text, f.c_str(), path);
    return text;
}

void centred(int win, const char* text) {
    size_t len = std::strlen(text);
    // Text that is too long loses its beginning, so the end of the message stays readable. The cut
    // has to precede the subtraction below, which is unsigned; a text of 20 characters then starts
    // at column 21 and one of 60 at column 1.
    if (len > 60) {
        text += len - 60;
        len = 60;
    }
    print_at(win, static_cast<int>((62 - len) / 2), 2, text);
}

// Blocks until a key is read. A prompt that is showing stays up behind it, and the caller has to
// take it away.
void error_box(const std::string& text) {
    tone(ERROR_BLIP);
    show_window(error_win);
    centred(error_win, text.c_str());
    read_install_key();
    hide_window(error_win);
}

// Shows text in the prompt box without waiting; empty text hides it.
void prompt_box(const std::string& text) {
    // Hiding the old box first lets one prompt follow another without a call in between, as when
    // "Copying to" gives way to a closing message.
    if (window_is_shown(prompt_win)) hide_window(prompt_win);
    if (text.empty()) return;
    show_window(prompt_win);
    centred(prompt_win, text.c_str());
}

// Y or y is yes; N, n and Esc are no; every other key blips.
bool ask_yes() {
    for (;;) {
        const uint16_t k = read_install_key();
        if (k == 'Y' || k == 'y') return true;
        if (k == 'N' || k == 'n' || k == KEY_ESC) return false;
        error_blip();
    }
}

// --------------------------------------------------------- directories

std::string current_full_dir() {
    char dir[DOS_MAX_PATH + 1] = "";
    dos_getcwd(-1, dir);
    // Drive number 0 is A, so drive 2 with "UTIL" gives "C:\UTIL"; an empty directory text gives
    // the root, "C:\".
    return std::string(1, char('A' + dos_get_drive())) + ":\\" + dir;
}

bool same_dir(const std::string& a, const std::string& b) {
    return equals_ignoring_case(a, b);
}

// Changes into the directory text names: a drive letter and colon alone is
// that drive's current directory; the drive is switched first and put back
// on failure. On success *full gets the absolute current directory.
bool change_dir(const std::string& text, std::string* full) {
    std::string t = text;
    if (t.size() == 2 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':') t += '.';
    if (t.empty()) return false;
    const int old_drive = dos_get_drive();
    bool switched = false;
    if (t.size() >= 2 && t[1] == ':') {
        const int drive = std::toupper(static_cast<unsigned char>(t[0])) - 'A';
        if (drive < 0 || drive > 25) return false;
        // A single-diskette machine would otherwise ask for the other disk.
        if (drive <= 1) pc_bda_write(0x104, uint8_t(drive));
        const CriticalErrorWatch watch;
        if (dos_set_drive(drive) != 0 || watch.hit()) return false;
        switched = drive != old_drive;
    }
    const CriticalErrorWatch watch;
    if (dos_chdir(t.c_str()) != 0 || watch.hit()) {
        if (switched) dos_set_drive(old_drive);
        return false;
    }
    if (full) *full = current_full_dir();
    return true;
}

// The result is dropped: own_dir was entered successfully at start, and the callers have no other
// directory to fall back on.
void back_to_own_dir() {
    change_dir(g_install.own_dir, nullptr);
}

// A match of the program search that is an earlier copy: TWN*.EXE, or a
// name without extension that the host runs. Aliases are passed over.
bool is_previous_copy(const std::string& dir, const char* name) {
    if (std::strchr(name, '~')) return false;
    const char* dot = std::strchr(name, '.');
    // The pattern TWN*.* also matches TWN.SAV, which is turned down here, while TWN311S.EXE
    // passes. The comparison is exact, so the extension has to be in upper case.
    if (dot) return std::strcmp(dot, ".EXE") == 0;
    char full[80];
    install_join(dir.c_str(), name, full);
    return dos_is_program(full);
}

// Looks along the PATH (skipping the directory current at start) for the
// first directory holding a match of pattern; programs: only earlier
// copies count. dir_out gets the directory (absolute), name_out the match.
bool search_path(const char* pattern, bool programs, std::string* dir_out, std::string* name_out) {
    if (!g_install.path[0]) return false;
    show_window(scan_win);
    bool found = false;
    const std::string path = g_install.path;
    size_t start = 0;
    while (!found && start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        const std::string entry = path.substr(start, end - start);
        start = end + 1;
        std::string dir;
        if (entry.empty() || !change_dir(entry, &dir)) continue;
        if (same_dir(dir, g_install.start_dir)) continue;
        printf_at(scan_win, 13, 2, "%-38.38s", dir.c_str());
        pc_present(); // each directory shows as it is searched
        DosSearch search;
        const CriticalErrorWatch watch;
        int r = dos_find_first(pattern, 0, &search.find);
        while (r == 0 && !watch.hit()) {
            if (!programs || is_previous_copy(dir, search.find.found.name)) {
                *dir_out = dir;
                *name_out = search.find.found.name;
                found = true;
                break;
            }
            r = dos_find_next(&search.find);
        }
    }
    hide_window(scan_win);
    return found;
}

// The first PATH entry, cut to a field.
void first_path_entry(char out[INSTALL_DIR_FIELD + 1]) {
    std::string entry = g_install.path;
    // Without a semicolon find returns npos and substr keeps the whole text. An empty PATH gives
    // an empty field.
    entry = entry.substr(0, entry.find(';'));
    std::snprintf(out, INSTALL_DIR_FIELD + 1, "%s", entry.c_str());
}

void set_field(char out[INSTALL_DIR_FIELD + 1], const std::string& value) {
    std::snprintf(out, INSTALL_DIR_FIELD + 1, "%s", value.c_str());
}

// --------------------------------------------------------------- copy

enum class Copy { DONE, DECLINED, FAILED };

bool exists(const char* path) {
    uint8_t attr = 0;
    const CriticalErrorWatch watch;
    return dos_get_attr(path, &attr) == 0 && !watch.hit();
}

// Whether two DOS paths name one host file (a destination that is the
// distribution's own file, or the file the distribution links to).
bool same_host_file(const char* a, const char* b) {
    // If either path cannot be resolved or its file cannot be examined, the answer is false and
    // the copy goes ahead as between two different files.
    std::string ha, hb;
    DosHostStat sa, sb;
    return dos_to_host(a, &ha) == 0 && dos_to_host(b, &hb) == 0 &&
           dos_host_stat(ha.c_str(), &sa) == 0 && dos_host_stat(hb.c_str(), &sb) == 0 &&
           sa.id == sb.id;
}

// The name a program file has on the screens: its DOS name on a DOS disk.
// Programs carry no extension on this host (TWN311S.EXE is the host file
// twn311s), so a name without one gets ".EXE" back for the messages.
std::string shown_program(const char* name) {
    const char* base = std::strrchr(name, '\\');
    base = base ? base + 1 : name;
    return std::string(name) + (std::strchr(base, '.') ? "" : ".EXE");
}

// Copies source (in the installer's directory) to destination, asking
// before it overwrites; program: the two are programs, named in the
// messages as shown_program gives them. Every failure has had its error
// box. A destination that is the source itself is already in place:
// creating it would empty the very file to be copied.
Copy copy_file(const char* source, const char* destination, bool program) {
    const std::string shown_source = program ? shown_program(source) : std::string(source);
    const std::string shown_destination =
        program ? shown_program(destination) : std::string(destination);
    if (same_host_file(source, destination)) return Copy::DONE;
    if (exists(destination)) {
        prompt_box(path_message("Overwrite %s (y/N) ?", shown_destination.c_str()));
        const bool yes = ask_yes();
        prompt_box("");
        if (!yes) return Copy::DECLINED;
    }
    DosHandle in, out;
    CriticalErrorWatch watch;
    if (dos_open(source, DOS_OPEN_READ, in.out()) != 0 || watch.hit()) {
        in.close();
        error_box(path_message("Can't open %s", shown_source.c_str()));
        return Copy::FAILED;
    }
    watch.restart();
    if (dos_create(destination, 0, out.out()) != 0 || watch.hit()) {
        in.close();
        out.close();
        error_box(path_message("Can't create %s", shown_destination.c_str()));
        return Copy::FAILED;
    }
    prompt_box(path_message("Copying to %s", shown_destination.c_str()));
    static uint8_t buffer[COPY_BLOCK];
    Copy result = Copy::DONE;
    for (;;) {
        uint32_t got = 0, put = 0;
        watch.restart();
        if (dos_read(in.get(), buffer, COPY_BLOCK, &got) != 0 || watch.hit()) {
            // A source that cannot be read to its end gives no copy.
            error_box(path_message("Can't open %s", shown_source.c_str()));
            result = Copy::FAILED;
            break;
        }
        if (got > 0) {
            watch.restart();
            const int w = dos_write(out.get(), buffer, got, &put);
            if (w != 0 || put < got || watch.hit()) {
                error_box("Out of disk space");
                result = Copy::FAILED;
                break;
            }
        }
        if (got < uint32_t(COPY_BLOCK)) break;
        pc_present(); // the prompt stays up to date while a large file is copied
    }
    in.close();
    out.close();
    prompt_box("");
    return result;
}

// Step 9 of the dialog: TWN.SAV, then the program, then the closing word.
void install_now() {
    back_to_own_dir();
    char destination[80];
    install_join(g_install.sav_dir, SETTINGS_NAME, destination);
    if (copy_file(SETTINGS_NAME, destination, false) == Copy::FAILED) return;

    install_join(g_install.exe_dir, g_install.rename ? PLAIN_NAME : g_exe_name, destination);
    // The program's copy fails or is declined: no closing word (after "Out
    // of disk space" the partial copy stays, without the run bit).
    if (copy_file(g_exe_name, destination, true) != Copy::DONE) return;
    char source[80];
    install_join(g_install.own_dir, g_exe_name, source);
    dos_copy_run_bits(source, destination);

    if (g_install.rename) {
        prompt_box("You should now be able to run TWN by typing TWN");
    } else {
        char text[80];
        std::snprintf(text, sizeof text, "You should now be able to run TWN by typing %s",
                      g_exe_name);
        prompt_box(text);
    }
    read_install_key();
    prompt_box("");
}

// ------------------------------------------------------- install dialog

void draw_item_values() {
    printf_at(dialog_win, 25, 7, "%-44.44s", g_install.exe_dir);
    printf_at(dialog_win, 25, 8, "%-44.44s", g_install.sav_dir);
    // "No " has a trailing blank so that it fully covers an earlier "Yes".
    print_at(dialog_win, 25, 9, g_install.rename ? "Yes" : "No ");
}

void draw_highlight() {
    for (int i = 0; i < ITEM_COUNT; ++i)
        set_attr_at(dialog_win, ITEM_COLUMN, ITEM_ROW[i],
                    i == g_install.dialog_item ? ATTR_BRIGHT : ATTR_BLACK_ON_GREY, ITEM_WIDTH[i]);
}

// Enter on a directory field: edit it, from its own directory.
void edit_directory(char field[INSTALL_DIR_FIELD + 1], int row) {
    // The brackets stand at columns 24 and 68 with 43 blanks between them, matching the 43
    // characters edit_field is given from column 25.
    printf_at(dialog_win, ITEM_COLUMN, row, "[%43s]", "");
    char buffer[44];
    std::snprintf(buffer, sizeof buffer, "%s", field);
    // A relative entry is resolved from the directory being edited: with C:\UTIL\TWN in the field,
    // typing ".." gives C:\UTIL. If that directory cannot be entered, the installer's own one
    // stays current.
    change_dir(field, nullptr);
    show_cursor();
    const int r =
        edit_field(dialog_win, buffer, 43, 25, row, PATH_CHARS, 1, {}, read_install_key, {});
    hide_cursor();
    // Any other way out of the editor, like an entry that is refused, leaves the field as it was.
    if (r == EDIT_ENTER) {
        std::string full;
        if (!change_dir(buffer, &full)) {
            error_box("Invalid directory");
        } else if (full.size() > 44) {
            error_box("Directory too deep");
        } else {
            set_field(field, full);
        }
    }
    back_to_own_dir();
    // Wipes the brackets. The value itself is drawn again from column 25 by draw_item_values,
    // which would not reach the one at column 24.
    printf_at(dialog_win, ITEM_COLUMN, row, "%45s", "");
}

void install_dialog() {
    show_window(info_win);
    read_install_key();
    hide_window(info_win);
    prompt_box("Searching for previous copies of TWN...");

    std::string dir, name;
    g_install.sav_found = 0;
    const char* twncfg = dos_getenv("TWNCFG");
    if (twncfg && *twncfg && change_dir(twncfg, &dir)) {
        DosSearch search;
        const CriticalErrorWatch watch;
        if (dos_find_first(SETTINGS_NAME, 0, &search.find) == 0 && !watch.hit())
            g_install.sav_found = 1;
    }
    if (!g_install.sav_found) g_install.sav_found = search_path(SETTINGS_NAME, false, &dir, &name);
    if (g_install.sav_found) {
        set_field(g_install.sav_dir, dir);
    } else {
        first_path_entry(g_install.sav_dir);
    }
    std::string exe_dir;
    g_install.exe_found = search_path("TWN*.*", true, &exe_dir, &name);
    if (g_install.exe_found) {
        set_field(g_install.exe_dir, exe_dir);
        std::snprintf(g_install.exe_found_name, sizeof g_install.exe_found_name, "%s",
                      name.c_str());
    } else {
        first_path_entry(g_install.exe_dir);
    }

    prompt_box("");
    back_to_own_dir();
    show_window(dialog_win);
    printf_at(dialog_win, 10, 7, "%d%02d%c", INSTALL_VERSION_MAJOR, INSTALL_VERSION_MINOR,
              std::toupper(static_cast<unsigned char>(INSTALL_VERSION_LETTER)));
    // The shown PATH is at most two rows; later searches use what is shown.
    g_install.path[132] = 0;
    if (!g_install.path[0]) {
        print_at(dialog_win, 2, 1, "No Path");
        set_field(g_install.exe_dir, "C:\\");
        set_field(g_install.sav_dir, "C:\\");
    } else {
        printf_at(dialog_win, 2, 1, "%-66.66s", g_install.path);
        if (std::strlen(g_install.path) > 66)
            printf_at(dialog_win, 2, 2, "%-66.66s", g_install.path + 66);
    }
    if (g_install.exe_found) {
        printf_at(dialog_win, 2, 4, "%s found in %-44.44s",
                  shown_program(g_install.exe_found_name).c_str(), g_install.exe_dir);
    } else {
        print_at(dialog_win, 2, 4, "Previous TWN*.EXE version not found in path");
    }
    if (g_install.sav_found) {
        printf_at(dialog_win, 2, 5, "TWN.SAV found in %-44.44s", g_install.sav_dir);
    } else {
        print_at(dialog_win, 2, 5, "TWN.SAV not found in path");
    }

    for (;;) {
        draw_item_values();
        draw_highlight();
        const uint16_t key = read_install_key();
        switch (key) {
        case KEY_UP:
            g_install.dialog_item = int16_t((g_install.dialog_item + ITEM_COUNT - 1) % ITEM_COUNT);
            break;
        case KEY_DOWN:
            g_install.dialog_item = int16_t((g_install.dialog_item + 1) % ITEM_COUNT);
            break;
        case KEY_ESC:
            hide_window(dialog_win);
            return;
        case KEY_ENTER:
            if (g_install.dialog_item == 0) edit_directory(g_install.exe_dir, ITEM_ROW[0]);
            if (g_install.dialog_item == 1) edit_directory(g_install.sav_dir, ITEM_ROW[1]);
            if (g_install.dialog_item == 2) g_install.rename = int16_t(!g_install.rename);
            if (g_install.dialog_item == 3) install_now();
            break;
        default:
            error_blip();
        }
    }
}

// ------------------------------------------------------------ the menu

void view(const char* file) {
    // The name is looked up in the current directory, which has to be the installer's own. Results
    // other than these three show no message.
    const int r = view_file(file);
    if (r == VIEW_NO_MEMORY) error_box("Out of memory.");
    if (r == VIEW_CANT_OPEN) error_box(path_message("Can't open %s", file));
    if (r == VIEW_EMPTY) error_box(path_message("%s has a zero length.", file));
}

[[noreturn]] void leave() {
    change_dir(g_install.start_dir, nullptr);
    hide_window(menu_win);
    hide_window(title_win);
    show_cursor();
    dos_exit(0);
}

void draw_menu_highlight(int previous) {
    if (previous >= 0) restore_row(menu_win, MENU_ROWS[previous]);
    set_attr_at(menu_win, 1, MENU_ROWS[g_install.menu_item], ATTR_BRIGHT, 17);
}

[[noreturn]] void menu_loop() {
    show_window(menu_win);
    int previous = -1;
    for (;;) {
        draw_menu_highlight(previous);
        previous = g_install.menu_item;
        const uint16_t key = read_install_key();
        // Stays -1 when the key only moved the highlight or was refused, and the second switch
        // then does nothing. Esc chooses the exit entry without moving the highlight to it.
        int choose = -1;
        switch (key) {
        case KEY_UP:
            g_install.menu_item = int16_t((g_install.menu_item + MENU_COUNT - 1) % MENU_COUNT);
            break;
        case KEY_DOWN:
            g_install.menu_item = int16_t((g_install.menu_item + 1) % MENU_COUNT);
            break;
        case KEY_HOME:
            g_install.menu_item = 0;
            break;
        case KEY_END:
            g_install.menu_item = MENU_EXIT;
            break;
        case KEY_ENTER:
            choose = g_install.menu_item;
            break;
        case KEY_ESC:
            choose = MENU_EXIT;
            break;
        default:
            error_blip();
        }
        switch (choose) {
        case 0:
            install_dialog();
            break;
        case 1:
            view("WHATSNEW");
            break;
        case 2:
            view("twnread.me");
            break;
        case 3:
            view("VENDOR.DOC");
            break;
        case MENU_EXIT:
            prompt_box("Exit TWN installation (y/N) ?");
            if (ask_yes()) {
                prompt_box("");
                leave();
            }
            prompt_box("");
            break;
        default:
            break;
        }
    }
}

} // namespace

void install_join(const char* dir, const char* name, char out[80]) {
    const size_t len = std::strlen(dir);
    // "C:\" already ends in a separator and gives "C:\TWN.SAV", while "C:\UTIL" gets one added. An
    // empty directory gives the bare name, and a result over 79 characters is cut to fit.
    const bool separator = len > 0 && dir[len - 1] != '\\' && dir[len - 1] != '/';
    std::snprintf(out, 80, "%s%s%s", dir, separator ? "\\" : "", name);
}

// The order matters: the mono switch is set before the screen and windows are made, the critical
// flag is registered before the first change_dir that tests it, and the starting directory is
// saved before it is left, since the search skips it and leave returns to it.
void install_main(int argc, char** argv) {
    dos_init();
    // 1. The title and the argument.
    std::snprintf(g_title, sizeof g_title, "Geminator v%d.%02d%c Installation",
                  INSTALL_VERSION_MAJOR, INSTALL_VERSION_MINOR, INSTALL_VERSION_LETTER);
    std::snprintf(g_exe_name, sizeof g_exe_name, "TWN%d%02d%c", INSTALL_VERSION_MAJOR,
                  INSTALL_VERSION_MINOR,
                  std::toupper(static_cast<unsigned char>(INSTALL_VERSION_LETTER)));
    if (argc > 1) {
        if (!equals_ignoring_case(argv[1], "/mono")) {
            std::printf("%s\nUsage: INSTALL [options]\nOptions: /mono - Force monochrome colors\n",
                        g_title);
            std::fflush(stdout);
            dos_exit(0);
        }
        g_winlib.mono_attributes = 1;
    }
    pc_init();

    // 2. The windows.
    if (!create_windows()) {
        std::printf("Out of memory.\n");
        std::fflush(stdout);
        dos_exit(0);
    }

    // 3. Critical errors come back to the failing call.
    install_critical_handlers(&g_install.critical_error);
    std::snprintf(g_install.start_dir, sizeof g_install.start_dir, "%s",
                  current_full_dir().c_str());

    // 4. Into the installer's own directory, where the distribution lies.
    char program[DOS_MAX_PATH + 1] = "";
    std::string own;
    bool entered = false;
    if (dos_program_path(program) == 0) {
        std::string p = program;
        const size_t cut = p.rfind('\\');
        // "C:\TWN\INSTALL.EXE" is cut at 6 to "C:\TWN". In "C:\INSTALL.EXE" the backslash is at 2
        // and is kept, because "C:" alone would mean the drive's current directory and not its
        // root.
        p = cut != std::string::npos ? p.substr(0, cut == 2 ? 3 : cut) : p.substr(0, 2);
        entered = change_dir(p, &own);
    }
    if (!entered) {
        std::printf("Can't change to Install source directory.\n");
        std::fflush(stdout);
        dos_exit(0);
    }
    std::snprintf(g_install.own_dir, sizeof g_install.own_dir, "%s", own.c_str());

    // 5.
    const char* path = dos_getenv("PATH");
    // Works on a copy, so that install_dialog can shorten it without touching the environment. A
    // missing PATH is treated as an empty one.
    std::snprintf(g_install.path, sizeof g_install.path, "%s", path ? path : "");

    // 6.
    hide_cursor();
    show_window(title_win);
    print_at(title_win, 2, 1, g_title);
    tone(3000);
    menu_loop();
}
