// The disk scans: the walk of the selected drives and the PATH scan.
//
// A scan fills the tables of twn/store/store.h: each directory becomes a
// DirRecord, each file that matches the scan mask a FileRecord with its
// index entry, and a file of an enabled archive type is read as a
// pseudo-directory by the archive readers (twn/scan/members.h). Esc (through
// update_progress) and critical errors set g_state.abort_requested and end
// the walk; what was recorded so far stays.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"
#include "twn/core/mask.h"

// The whole scan of one Run: the selected available drives in letter order,
// or the PATH scan in the Dos Path mode (scan_mode 4). Call after
// reset_scan_data.
void scan_drives();

// Lists one directory (the record dir_record, whose path is parent_path
// followed by its name) and recurses into its subdirectories. parent_path
// is "" for a drive root, otherwise it ends with a backslash. dir_id is
// the directory's host identity (0, 0 when unknown). Within one
// scan_drives, a subdirectory met before is not entered again, and the
// program's own files and temporary directories are never recorded.
void scan_directory(uint32_t dir_record, const char* parent_path, DosHostId dir_id = {});

// The Dos Path scan: every directory of the PATH, in order, becomes a path
// directory record and its programs file records.
void scan_path();

// Makes a PATH element ("C:\DOS", "C:", "BIN") the current drive and
// directory; false (with the previous drive current again) when it is not
// a directory that can be entered.
bool enter_directory(const char* element);

// Whether a found entry is one of this program's own objects that the scans
// pass over (the capture file, the swap files, the two temporary
// directories), known by host identity however it is reached. Valid while
// scan_drives runs.
bool is_own_object(const DosFind& found);

// The members the archive at archive_path (a DOS path) of definition def
// holds, read as the scan reads it (directly, or through the definition's
// lister); -1 when it cannot be read (missing, damaged, the lister cannot
// be started). *holds tells whether one is stored exactly as stored.
int archive_member_count(const char* archive_path, int def, std::string_view stored, bool* holds);
