// The installer: copies the main program and its settings file TWN.SAV
// from the distribution directory (the installer's own) into directories
// the user picks, by default where earlier copies live on the PATH, and
// shows the distribution's text files in the file viewer.
//
// How its DOS names meet the host:
// - A program carries no extension on this host. The distributed main
//   program, TWN311S.EXE on a DOS disk, is the host file "twn311s" (DOS name
//   TWN311S) beside the installer; the plain name TWN.EXE is the host file
//   "twn". The screens keep the DOS names ("Copy TWN311S.EXE ->").
// - A previous copy on the PATH is a program whose name starts with TWN:
//   TWN*.EXE, or a name without extension that the host marks executable
//   (TWN, TWN311S). Aliases ("TWN-IN~1" for twn-install) are not copies the
//   installer made and are passed over.
// - The copy of a program gets the run bits of its source.
#pragma once

#include <cstdint>

constexpr int INSTALL_VERSION_MAJOR = 3;
constexpr int INSTALL_VERSION_MINOR = 11;
constexpr char INSTALL_VERSION_LETTER = 's';

// Characters of the two destination fields.
constexpr int INSTALL_DIR_FIELD = 45;

struct InstallState {
    char start_dir[68] = ""; // full DOS path current at start
    char own_dir[68] = "";   // the installer's directory (the distribution)
    char path[256] = "";     // copy of PATH
    char exe_dir[INSTALL_DIR_FIELD + 1] = "";
    char sav_dir[INSTALL_DIR_FIELD + 1] = "";
    char exe_found_name[13] = ""; // name of the previous copy found
    int16_t exe_found = 0;
    int16_t sav_found = 0;
    int16_t rename = 0; // 1: the copy is named TWN
    int16_t dialog_item = 0;
    int16_t menu_item = 0; // index into the menu's selectable rows
    int16_t critical_error = 0;
};
extern InstallState g_install;

// The whole installer; ends through dos_exit(0) on every path.
[[noreturn]] void install_main(int argc, char** argv);

// dir joined with name: a "\" between them unless dir is empty or already
// ends with "\" or "/". out holds 80 bytes.
void install_join(const char* dir, const char* name, char out[80]);
