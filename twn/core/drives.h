// The drive table: which drives exist and which are chosen for scanning,
// each drive's directory at start-up, and log_disk, the one way the program
// makes a drive current.
#pragma once

#include <cstdint>

#include "twn/core/state.h"

// ------------------------------------------------------------ drive table

enum : uint16_t {
    DRIVE_AVAILABLE = 0x0001, // the drive exists and answered
    DRIVE_SELECTED = 0x0002,  // the drive is to be scanned
};
// A drive is scanned only when its flags are exactly this.
constexpr uint16_t DRIVE_SCANNABLE = DRIVE_AVAILABLE | DRIVE_SELECTED;

struct DriveTable {
    uint16_t flags[26] = {};
    char saved_dir[26][DOS_PATH_FIELD] = {}; // full path with drive ("D:\PHOTOS")
    uint64_t total_bytes[26] = {};
    int16_t available_list[27] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t iterator = -1;                      // selected-drive walk; -1 before the first drive
    int16_t logged_drive = -1;                  // drive last made current by log_disk, or -1
    char logged_saved_dir[DOS_PATH_FIELD] = {}; // its directory before log_disk
    uint8_t log_target = 0;                     // the drive the next log_disk makes current
};
// The one drive table.
extern DriveTable g_drives;

// Fills the table at start-up (C: to Z:; A: and B: are never available)
// and selects the start drive when it is C: or later.
void build_drive_table();
// Applies the value of "/d=" (already upper case).
void select_drives(const char* value);
// Rebuilds available_list: the available drives in letter order, -1 after
// the last. Returns their number.
int build_available_list();
// The selected-drive walk.
void reset_drive_iterator();
// Next drive whose flags are exactly DRIVE_SCANNABLE, in letter order, or
// 0 when none is left.
int next_selected_drive();
// Makes g_drives.log_target current (moving the previously logged drive
// back to its directory, and the new one to its root). 1 on success, 0 on
// failure (the previously current drive stays current).
int log_disk();
// Sets log_target to drive, then log_disk().
int log_disk(int drive);
// At exit: every available drive back to its saved_dir.
void restore_drive_dirs();

// Set while the program shuts down: the screen is gone, so logging a drive
// no longer refreshes the Selected Disk fields.
extern bool g_quiet_log;
