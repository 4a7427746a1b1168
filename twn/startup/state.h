// The program state: one instance of the flags and settings that many parts
// of the program read, alive for the whole run.
#pragma once

#include <cstdint>

// Characters of a DOS path field: 67 and the terminator.
constexpr int DOS_PATH_FIELD = 68;

struct ProgramState {
    int16_t mono = 0;       // monochrome colours forced by "/MONO"
    int16_t batch_mode = 0; // an "/la=" or "/lw=" option was accepted
    int16_t scan_mode =
        0; // 0 Name, 1 Length, 2 FastAlias, 3 FullAlias, 4 Dos Path, 5..15 Name 1..11
    char scan_mask[13] = "*.*";
    char mask_name[9] = "????????";
    char mask_ext[4] = "???";
    int16_t mask_matches_all = 1;
    uint8_t start_disk = 0;  // drive restored at shutdown (0 = A:)
    char start_dir[68] = ""; // its directory, DOS form without drive and leading backslash ("WORK")
    int16_t working_disk = 0; // drive of the swap files, capture file and temporary directories
    int16_t working_disk_explicit = 0;
    char settings_path[68] = ""; // full upper-case path of TWN.SAV
    char capture_path[68] = "";  // the capture file "REDIR%d.TWN"
    char temp_dir_1[68] = "";    // "1TMP%d.TWN"
    char temp_dir_2[68] = "";    // "2TMP%d.TWN"
    int capture_handle = -1;     // the open capture file, -1 when none
    int16_t keep_running = 1;
    int16_t rescan_needed = 1;
    int16_t abort_requested = 0;
    int16_t sounds_on = 1;
    int16_t scroll_guard_active = 0;
    int16_t critical_error = 0;
    int16_t floppy_count = 0;
    uint8_t single_drive_letter = 0;
    int16_t init_window = -1;
};

// The one program state.
extern ProgramState g_state;
