// The DOS world of the unit tests: a temporary host root whose folders are
// the drives, the DOS layer started on them with the critical-error flag of
// the program state, a working drive made current and the record stores
// made there. make_root, then whatever the test sets in the environment
// (TWN_SCREEN, TWNPRN, ...), then start; finish takes it all away.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "twn/core/drives.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

struct DosWorld {
    std::filesystem::path root;
    std::string letters;
    ProgramState kept_state;
    DriveTable kept_drives;

    // A fresh root named from prefix, with one folder per drive letter
    // (root/c for C:, ...).
    void make_root(const char* prefix, std::string_view drive_letters) {
        std::string pattern = "/tmp/" + std::string(prefix) + "_XXXXXX";
        char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        root = made;
        letters = std::string(drive_letters);
        for (char l : letters)
            std::filesystem::create_directories(drive(l));
    }
    // The host folder of a drive.
    std::filesystem::path drive(char letter) const {
        return root / std::string(1, char(std::tolower(static_cast<unsigned char>(letter))));
    }
    // Maps the drives (and the extra "X=/host" entries, each starting with
    // ";"), starts the DOS layer headless, makes working:\ current and the
    // record stores there.
    void start(char working, const std::string& extra = "") {
        map(working, letters, extra);
        ASSERT_EQ(create_record_stores(), 0);
    }
    // start without the record stores, mapping only the drives in mapped
    // (each of them one of the root's letters) and the extra entries.
    void map(char working, std::string_view mapped, const std::string& extra = "") {
        std::string drives;
        for (char l : mapped)
            drives += (drives.empty() ? "" : ";") + std::string(1, l) + "=" + drive(l).string();
        drives += extra;
        setenv("TWNDRIVES", drives.c_str(), 1);
        setenv("TWN_HEADLESS", "1", 1);
        dos_init();
        dos_set_critical_flag(&g_state.critical_error);
        dos_set_drive(working - 'A');
        const char root_dir[4] = {working, ':', '\\', 0};
        dos_chdir(root_dir);
    }
    // The program state and the drive table as the world has set them up
    // (after start and whatever the world sets on top): each test starts
    // from them.
    void keep_state() {
        kept_state = g_state;
        kept_drives = g_drives;
    }
    // Before each test: every one-per-program record back to its start
    // value, then the program state and drive table kept by keep_state.
    void begin_test() const {
        reset_program_state();
        g_state = kept_state;
        g_drives = kept_drives;
    }
    void finish() {
        destroy_record_stores();
        remove_root();
    }
    // The host root with everything in it.
    void remove_root() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};
