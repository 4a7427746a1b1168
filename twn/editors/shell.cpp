// The DOS shell and the results browser.
//
// The shell closes the program's own files (the capture file and the five
// swap files) and protects them and the temporary directories while the
// interpreter runs, then puts everything back; when that fails the program
// cannot go on. The browser shows a text file five lines at a time; it
// reads only those lines, so any size of output can be browsed.
#include "twn/editors/shell.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/help/help.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"
#include "winlib/winlib.h"

namespace {

// --------------------------------------------------------------- the shell

constexpr const char* REMINDER = "Type EXIT to return to TWN.";

// The new PROMPT entry: the reminder, the prompt code for a line break,
// then as much of the old prompt as fits the 68-byte entry.
std::string prompt_with_reminder(const char* old_value) {
    char entry[DOS_PATH_FIELD];
    std::snprintf(entry, sizeof entry, "PROMPT=%s$_%s", REMINDER, old_value);
    return std::string(entry + 7);
}

bool starts_with_prompt(const char* entry) {
    static constexpr char key[] = "PROMPT=";
    for (int i = 0; i < 7; ++i) {
        char c = entry[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != key[i]) return false;
    }
    return true;
}

// The stores whose swap files the shell closes.
int* const stores[] = {&g_file_store, &g_dir_store, &g_dup_store, &g_index_store, &g_name_store};

int shell_run(const char* interpreter) {
    // The program's environment keeps a PROMPT entry only when it had one.
    // The entry keeps its own spelling of the name (any letter case).
    std::string old_prompt, prompt_name;
    bool had_prompt = false;
    for (const char* const* e = dos_environment(); e && *e; ++e) {
        if (starts_with_prompt(*e)) {
            prompt_name.assign(*e, 6);
            old_prompt = *e + 7;
            had_prompt = true;
            break;
        }
    }
    if (had_prompt)
        dos_setenv(prompt_name.c_str(), prompt_with_reminder(old_prompt.c_str()).c_str());
    // A POSIX shell takes its prompt from PS1: the reminder goes there too,
    // on a line of its own (a real line break: only some shells expand a
    // backslash-n in PS1).
    const char* ps1 = dos_getenv("PS1");
    std::string old_ps1 = ps1 ? ps1 : "";
    if (ps1) dos_setenv("PS1", (std::string(REMINDER) + "\n" + old_ps1).c_str());

    uint8_t single_drive = pc_bda_read(0x104);
    int drive = dos_get_drive();
    char dir[DOS_PATH_FIELD] = "";
    dos_getcwd(drive, dir);
    restore_drive_dirs();

    bool damaged = false;
    uint32_t capture_pos = 0;
    if (g_state.capture_handle >= 0) {
        dos_seek(g_state.capture_handle, 0, DOS_SEEK_CUR, &capture_pos);
        dos_close_kept(&g_state.capture_handle);
    }
    // Every swap file is closed, so that none is open while it carries the
    // protecting attributes (a shutdown during the shell could not remove
    // an open read-only file).
    std::array<uint32_t, std::size(stores)> positions{};
    for (size_t i = 0; i < std::size(stores); ++i)
        if (vm_close_file(*stores[i], &positions[i]) != 0) damaged = true;

    dos_set_attr(g_state.temp_dir_1, DOS_ATTR_HIDDEN);
    dos_set_attr(g_state.temp_dir_2, DOS_ATTR_HIDDEN);
    dos_set_attr(g_state.capture_path, DOS_ATTR_HIDDEN | DOS_ATTR_READONLY);
    for (int* s : stores)
        dos_set_attr(vm_swap_path(*s), DOS_ATTR_HIDDEN | DOS_ATTR_READONLY);

    // POSIX shells ignore PROMPT and most set their own PS1 (one not in
    // the environment): the reminder is then printed on the terminal,
    // handed over already, before the shell starts (the run keeps it
    // handed over; it is taken back afterwards also when the shell could
    // not be started).
    pc_suspend();
    if (!ps1) {
        const std::string line = std::string("\r\n") + REMINDER + "\r\n";
        uint32_t done = 0;
        dos_write(DOS_STDOUT, line.data(), uint32_t(line.size()), &done);
    }
    int result = run_program(RunMode::SHELL, interpreter, nullptr);
    pc_resume();

    if (dos_set_attr(g_state.temp_dir_1, 0) != 0) damaged = true;
    if (dos_set_attr(g_state.temp_dir_2, 0) != 0) damaged = true;
    if (dos_set_attr(g_state.capture_path, 0) != 0) damaged = true;
    for (int* s : stores)
        if (dos_set_attr(vm_swap_path(*s), 0) != 0) damaged = true;
    int h = -1;
    uint32_t pos = 0;
    if (dos_open(g_state.capture_path, DOS_OPEN_READWRITE, &h) == 0 &&
        dos_seek(h, static_cast<int32_t>(capture_pos), DOS_SEEK_SET, &pos) == 0)
        g_state.capture_handle = h;
    else
        damaged = true;
    for (size_t i = 0; i < std::size(stores); ++i)
        if (vm_reopen_file(*stores[i], positions[i]) != 0) damaged = true;

    pc_bda_write(0x104, single_drive);
    dos_set_drive(drive);
    char back[DOS_MAX_PATH + 2];
    std::snprintf(back, sizeof back, "\\%s", dir);
    dos_chdir(back);
    if (had_prompt) dos_setenv(prompt_name.c_str(), old_prompt.c_str());
    if (ps1) dos_setenv("PS1", old_ps1.c_str());
    return damaged ? 3 : result;
}

} // namespace

void shell_to_dos() {
    const char* comspec = dos_getenv("COMSPEC");
    const char* interpreter = comspec && *comspec ? comspec : "c:command.com";
    int result = shell_run(interpreter);
    refresh_cursor();
    switch (result) {
    case 0:
        show_message("Welcome back.");
        read_key();
        show_message();
        break;
    case 1:
        alert("Not enough memory.");
        break;
    case 2:
        alert_f("Can't run %s", interpreter);
        break;
    default:
        alert("TWN temporary files have been damaged. Must exit.");
        show_exit_screen_hook();
        dos_exit(255);
    }
}
