// The Write File List command: the name dialog, the checks of the name and
// the question whether an existing list is appended to or written over.
#include "twn/report/report.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/pc.h"
#include "twn/help/help.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/ui/ui.h"
#include "winlib/winlib.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Characters the name field accepts.
constexpr const char LIST_NAME_CHARS[] =
    "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?.*\\:";
// The BIOS byte that names the drive a single-diskette machine shows as
// its one diskette (segment 50h, offset 4).
constexpr uint16_t BDA_SINGLE_DRIVE = 0x104;

void list_help() {
    show_help(HELP_WRITE_LIST);
}

// Where the user's relative names land: the drive and directory current
// when the program started.
void go_to_start_dir() {
    g_drives.log_target = g_state.start_disk;
    if (log_disk() != 0) {
        std::string dir =
            std::string(1, static_cast<char>('A' + g_state.start_disk)) + ":\\" + g_state.start_dir;
        dos_chdir(dir.c_str());
    } else {
        alert("Use caution in selecting an output path");
    }
}

enum class Answer { APPEND, WRITE_OVER, RE_ENTER };

Answer ask_append() {
    show_message("File exists. (A)ppend, (W)rite over or (R)e-enter ?");
    Answer answer;
    for (;;) {
        const uint16_t key = read_key();
        if (key == KEY_F1) {
            list_help();
            continue;
        }
        const int c = key < 0x100 ? std::toupper(key) : 0;
        if (c == 'A') {
            answer = Answer::APPEND;
            break;
        }
        if (c == 'W') {
            answer = Answer::WRITE_OVER;
            break;
        }
        if (c == 'R') {
            answer = Answer::RE_ENTER;
            break;
        }
        error_blip();
    }
    show_message();
    return answer;
}

// Trailing blanks off, as the field editor leaves them after Enter.
void trim(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
}

} // namespace

void write_list_command() {
    go_to_start_dir();
    const int window = g_windows.list_file;
    show_window(window);

    char field[LIST_NAME_MAX + 1];
    std::strcpy(field, g_report.list_name);
    DosHandle handle;
    bool append = false;
    for (;;) {
        const int result = edit_field(
            window, field, LIST_NAME_MAX, 3, 2, LIST_NAME_CHARS, 1, list_help,
            [] { return read_key(); },
            [](int) {
                error_blip();
                return 0;
            });
        if (result != EDIT_ENTER) {
            // Esc (or a field that cannot be edited) leaves without writing.
            hide_window(window);
            return;
        }
        trim(field);
        if (field[0] == 0 || std::strpbrk(field, "*?") != nullptr) {
            error_blip();
            continue;
        }
        if (field[1] == ':' && (field[0] == 'A' || field[0] == 'B') && g_state.floppy_count < 2)
            pc_bda_write(BDA_SINGLE_DRIVE, static_cast<uint8_t>(field[0] - 'A'));
        std::strcpy(g_report.list_name, field);
        const CriticalErrorWatch watch;

        append = false;
        int opened = 1;
        DosSearch search;
        if (is_device_name(field)) {
            // A device is opened like a file: the report goes straight to it.
            opened = open_report_output(field, false, handle.out());
        } else if (dos_find_first(field,
                                  DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM |
                                      DOS_ATTR_DIRECTORY,
                                  &search.find) != 0) {
            opened = open_report_output(field, false, handle.out());
        } else {
            const uint8_t attrib = search.find.found.attrib;
            search.close();
            if (attrib & DOS_ATTR_DIRECTORY) {
                alert("That is a DIRECTORY. Hit a key...");
                continue;
            }
            if (attrib & DOS_ATTR_READONLY) {
                alert("That is a READ ONLY file. Hit a key...");
                continue;
            }
            if (attrib & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) {
                alert("That is a HIDDEN or SYSTEM file. Hit a key...");
                continue;
            }
            const Answer answer = ask_append();
            if (answer == Answer::RE_ENTER) continue;
            append = answer == Answer::APPEND;
            opened = open_report_output(field, append, handle.out());
        }
        if (watch.hit() || opened != 0) {
            handle.close();
            alert("Unable to open the file. Hit a key...");
            continue;
        }
        break;
    }

    hide_window(window);
    show_message("List of duplicate files being written.");
    write_report_to_handle(handle.release(), append);
    show_message();
}
