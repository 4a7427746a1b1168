// The file commands of the Duplicate Window, the drive windows, the shell
// and the results browser: the commands the command loop runs for F2, F7,
// F8, F10, F, S, R and the disk statistics.
#pragma once

#include <cstdint>
#include <string>

// ---- drives (F2, Analyze / Disk Stats)

// The Choose Disks window: Space toggles a drive's DRIVE_SELECTED at once;
// Enter or Esc closes it.
void choose_disks();
// The disk statistics list: 0 when cancelled, else 0x8000 | (drive + 1),
// the code of the drive's Ctrl-letter key (bit 15 alone for a blank row).
uint16_t pick_stats_disk();
// The row texts of the two windows, for drawing and tests.
void format_choose_row(char out[40], bool selected, int drive, uint64_t total_bytes);
void format_stats_row(char out[40], int drive, uint64_t total_bytes);

// ---- file commands

// Compare results (the command loop turns them into messages).
enum : int {
    CMP_SAME = 0,
    CMP_NOT_EQUAL = 1,
    CMP_NOT_A_FILE = 2,
    CMP_EXTRACT_MARKED = 3,
    CMP_EXTRACT_CURRENT = 4,
    CMP_NO_MEMORY = 5,
    CMP_NONE_MARKED = 6,
    CMP_SAME_ENTRY = 7,
    CMP_SIZES_DIFFER = 8,
    CMP_OPEN_MARKED = 9,
    CMP_OPEN_CURRENT = 10,
    CMP_EMPTY_LIST = 11,
    CMP_NO_OUTPUT = 12,
    CMP_CANT_RUN = 13,
    CMP_ABORTED = 14, // Esc during a byte compare: no message
};
// Byte compare and outside-program compare of the marked and the current
// entry (indexes into the duplicate list).
int byte_compare(int32_t marked, int32_t current);
int text_compare(int32_t marked, int32_t current);
// The byte compare of two open DOS handles: a 512-byte first read, then
// blocks of 16384 bytes. CMP_SAME, CMP_NOT_EQUAL or CMP_NO_MEMORY. With
// progress, each block counts one in g_progress_done, every 16th goes
// through update_progress, and an Esc there gives CMP_ABORTED.
int compare_handles(int a, int b, bool progress = false);
// F10: views the current entry (extracting an archive member first).
void view_current();
// F8 with tagged files: 0 when they were deleted, 1 when nothing is tagged
// or the question was not answered with Y, 2 when the second question (the
// tagged files include every file of a group) was not answered with Y and
// nothing was deleted.
int delete_tagged();
// F8 on the current entry: 1 when a file was deleted.
int delete_current();
// Removes entry i of the duplicate list (its file is gone): the rest of its
// group moves up, a separator fills the group's end.
void remove_dup_entry(uint32_t index);
// Drops groups left with one file and runs of separators; recounts
// g_dup_entry_count and g_dup_file_count.
void compact_dup_list();

// ---- keep one, link

// K: tags every file of every group but one: the file under the bar in
// its group, in every other group its first file on disk (its first row
// when all of its files are archive members). Only tags. 0 with an empty
// list, else 1 (the rows are to be drawn again).
int keep_one();
// L: replaces every tagged file on disk by a link to an untagged file on
// disk of its group (a clone where the file system shares extents, else a
// hard link), after the identity checks of a delete and a byte compare of
// the two. With ask, the question names how many and the space saved. A
// file that cannot be linked stays tagged, with the reason told; linked
// files are untagged and stay in the list. Returns the number of tagged
// files left unlinked (0 also when nothing was asked of it).
uint32_t link_tagged(bool ask);
// The batch form: every group keeps its first file on disk and the others
// are linked to it, without a question. The number of files not linked.
uint32_t link_all_groups();
// "1.2 GB": a byte amount for a question, in B, KB, MB, GB or TB
// (1024-based, one decimal from KB on).
std::string format_amount(uint64_t bytes);
