// Duplicate analysis: the scan modes, the external sort of the file index,
// the grouping into the duplicate list, and the content comparison of the
// two content modes (FastAlias by CRC-32, FullAlias byte by byte).
//
// The file index can hold far more entries than fit in memory, so the sort
// is external: the index is cut into runs of SORT_RUN_LENGTH entries, each
// run is ordered in memory and written back by swapping whole 41-byte file
// records in the file store, and the runs are merged by repeatedly taking
// the smallest head. Groups of equal keys are formed during the merge.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "twn/core/state.h"

struct FileRecord;

// ------------------------------------------------------------ scan modes

// The heading line of the written list for a mode, e.g. "Duplicates found
// by comparison of file NAMES." or, for Name 1..11, "... first %d letter(s)
// in the NAME." with mode - 4.
std::string scan_mode_heading(int mode);

// True for the modes whose key is (part of) the name: 0, 4 and 5..15.
bool is_name_mode(int mode);
// True for the two content modes (2 and 3).
bool is_content_mode(int mode);

// ------------------------------------------------------------- the sort

// Takes out of every group of the duplicate list each file that is the
// same host file (device and inode) as an earlier file of the group: the
// first record of each identity stays. A group left with one file leaves
// the list; the duplicate counters are counted again. Members of archives
// (no identity) are always kept. analyse runs it after the content
// grouping; the name and length sorts leave such files out the same way as
// they form their groups, so that no mode offers a file as its own
// duplicate.
void drop_same_host_files();

constexpr uint16_t SORT_RUN_LENGTH = 2000;
// The duplicate list has no limit of its own: it lives in its paged store
// (memory stays bounded) and its counters are 32 bits wide.

// The name modes compare the names the host holds (name_key_of: the host
// name, for an archive member the last part of its stored name), ignoring
// letter case as DOS does: the key is the name with its ASCII letters in
// upper case (other bytes as they are, so names that are valid 8.3 names
// keep the order of their DOS names). Mode 0 takes the whole name, 5..15
// its first mode - 4 characters (UTF-8 sequences, a byte that is no UTF-8
// counting as one), 4 the name up to its first "." (a leading "." belongs
// to the name: ".profile" is not an empty name). Keys are cut to
// NAME_KEY_MAX bytes (host names are at most 255).
// A key ends at a NUL byte of the name, as a C string would.
constexpr size_t NAME_KEY_MAX = 255;
std::string name_sort_key(int mode, std::string_view name);
// The same key written to out (room for NAME_KEY_MAX bytes, no NUL is
// added); returns its length. Makes no allocation.
size_t name_sort_key_to(int mode, std::string_view name, char* out);
// Compares two keys byte-wise, bytes unsigned, a key that is a prefix of the
// other first. <0, 0, >0. The NUL-terminated form gives the same order.
int compare_name_keys(const char* a, const char* b);
int compare_name_keys(std::string_view a, std::string_view b);
// The order of sizes in the length modes: below 4 GiB as 32-bit signed
// values (sizes from 2^31 to 4 GiB - 1 come first, as they always have),
// then the sizes of 4 GiB and more by their value. <0, 0, >0.
int compare_size_keys(uint64_t a, uint64_t b);
// That order as one signed number.
int64_t size_sort_key(uint64_t size);

// The progress measure of sorting n entries: 1 when n <= 2, otherwise the
// sum over d = 2, 4, 8, ... while n / d > 0 of (n - n / d)^2, halved.
uint32_t sort_work(uint32_t n);

// Compare callback of exchange_sort: compares the keys noted for the two
// entry numbers; <0, 0, >0.
using ExchangeCompare = int (*)(const void* context, uint16_t a, uint16_t b);

// The in-memory sort of one run: a diminishing-gap exchange sort of the
// permutation array A of n entries (gaps n/2, n/4, ..., 1; passes at each
// gap until one makes no swap). After each gap (n - g)^2 / 2 is added to
// g_progress_done and update_progress runs.
void exchange_sort(uint16_t* permutation, uint16_t count, ExchangeCompare compare,
                   const void* context);

// The in-place rearrangement of one sorted run: calls swap(context, c, j)
// for each exchange of the records noted for entries c and j, so that the
// record noted for entry j ends as the j-th smallest. permutation is used
// up. The callback returns false to stop (abort); the result is false then.
using RunSwap = bool (*)(void* context, uint16_t c, uint16_t j);
bool rearrange_run(uint16_t* permutation, uint16_t count, RunSwap swap, void* context);

// Runs the analysis for the mode after clear_duplicate_list: modes 0, 4 and
// 5..15 sort_by_name, mode 1 sort_by_length, modes 2 and 3 sort_for_contents
// and then, unless aborted, find_equal_contents. An abort during the sort
// clears abort_requested and the (partial) list.
void analyse(int16_t mode);

// Sort the file index by the name key of the mode (by size) and build the
// duplicate list with its counters during the merge.
void sort_by_name(int16_t mode);
void sort_by_length();

// The length sort of the content modes: leaves a fully size-ordered copy of
// the index as the new file index (g_dup_store and g_index_store exchange
// roles) instead of a duplicate list. On abort nothing is exchanged and
// abort_requested stays set.
void sort_for_contents();

// ---------------------------------------------------------------- CRC-32

// The table step of the reflected CRC-32 (ZIP, IEEE 802.3) over count bytes,
// on a running register: no initial value and no final inversion are applied
// here. A whole CRC is crc32_update(0xFFFFFFFF, ...) ^ 0xFFFFFFFF, which is
// 0x352441C2 for "abc".
uint32_t crc32_update(uint32_t crc, const void* bytes, uint32_t count);
// The finished CRC-32 of a block (initial value and final inversion applied).
uint32_t crc32_of(const void* bytes, uint32_t count);

// CRC-32 of a whole file (read in blocks of 4000 bytes until a read returns
// nothing or fails); 0 when it cannot be opened. path is a DOS path.
uint32_t file_crc(const char* path);
// CRC-32 of the first 1024 bytes (one read; the whole file when shorter);
// 0 when it cannot be opened.
uint32_t head_crc_of(const char* path);

constexpr uint32_t HEAD_CRC_BYTES = 1024;
// A file on disk of at most this many bytes whose head CRC the content
// pass asks for is read whole at once, for both CRCs: a small file costs
// about the same to read whole as its head, most of that being its
// opening, and a file whose head another shares needs its whole CRC next,
// which then takes no second opening.
constexpr uint32_t WHOLE_WITH_HEAD = 16 * 1024;

// file_crc (head_only false) or head_crc_of (true) that also tells whether
// the file could be opened: false, with *crc 0, when it could not.
bool read_crc(const char* path, bool head_only, uint32_t* crc);

// The CRC of what is left to read of an open file (head_only: of at most
// its next 1024 bytes), read in large blocks; the handle stays open.
uint32_t handle_crc(int handle, bool head_only);
// CRC-32 of up to count bytes of a reader's file from offset (fewer at
// its end; a read error ends the reading as the end would). Safe on
// dos_parallel_for's workers.
uint32_t reader_crc(DosReader* reader, uint64_t offset, uint64_t count);
// The same from the start of the file, which also gives, in *head, the CRC
// of its first HEAD_CRC_BYTES bytes (of the whole file when shorter): one
// opening and one reading for both CRCs.
uint32_t reader_crc_with_head(DosReader* reader, uint64_t count, uint32_t* head);

// Byte comparison of two open files from their current positions, as
// files_equal does it; the handles stay open.
bool handles_equal(int a, int b);

// Known-CRC set of a base/candidate pair.
enum : uint8_t {
    KNOWN_CAND_HEAD = 1,
    KNOWN_CAND_FULL = 2,
    KNOWN_BASE_HEAD = 4,
    KNOWN_BASE_FULL = 8,
};

// What must be computed so that both files of a pair have a CRC of the
// same kind.
enum class CrcWork : uint8_t {
    NONE,                   // a common kind is already known
    BOTH_HEAD,              // nothing known: head CRC of both
    BASE_HEAD,              // base head CRC
    BASE_FULL,              // base full CRC
    CAND_HEAD,              // candidate head CRC
    CAND_FULL,              // candidate full CRC
    BASE_FULL_OR_CAND_HEAD, // base full CRC, or the candidate's head when the base is archived
    BASE_HEAD_OR_CAND_FULL, // base head CRC, or the candidate's full when the base is archived
};

// The known-CRC table, by known set 0..15.
inline constexpr std::array<CrcWork, 16> CRC_FILL_TABLE = {
    CrcWork::BOTH_HEAD,              // 0
    CrcWork::BASE_HEAD,              // 1 cand head
    CrcWork::BASE_FULL,              // 2 cand full
    CrcWork::BASE_HEAD,              // 3 cand head + full
    CrcWork::CAND_HEAD,              // 4 base head
    CrcWork::NONE,                   // 5
    CrcWork::BASE_FULL_OR_CAND_HEAD, // 6 cand full, base head
    CrcWork::NONE,                   // 7
    CrcWork::CAND_FULL,              // 8 base full
    CrcWork::BASE_HEAD_OR_CAND_FULL, // 9 cand head, base full
    CrcWork::NONE,                   // 10
    CrcWork::NONE,                   // 11
    CrcWork::CAND_HEAD,              // 12 base head + full
    CrcWork::NONE,                   // 13
    CrcWork::NONE,                   // 14
    CrcWork::NONE,                   // 15
};

// Known-CRC set of a pair from their records.
uint8_t known_crc_set(const FileRecord& base, const FileRecord& candidate);

// True when what is already known proves the pair different: both full CRCs
// valid and different, both head CRCs valid and different, or both listed
// CRCs valid with the same archive definition and different.
bool crcs_reject(const FileRecord& base, const FileRecord& candidate);

// Gives a path to the contents of a file record: its file_path for a plain
// file (extracted = false), or, for an archive member, extracts it with the
// member's archive definition into temp_dir and gives the extracted copy's
// path (extracted = true). Returns 0; the path buffer holds 68 bytes.
int locate_contents(const FileRecord& record, const char* temp_dir, char path[DOS_PATH_FIELD],
                    bool* extracted);

// Byte comparison of two files as the content comparison does it (512
// bytes first, then blocks of 16384): true only when both open and every
// read gives the same count and bytes.
bool files_equal(const char* path_a, const char* path_b);

// The grouping of the content modes, on the size-ordered index left by
// sort_for_contents: MODE_FAST_ALIAS decides equality by full CRC-32,
// MODE_FULL_ALIAS byte by byte. CRCs computed are kept in the records.
void find_equal_contents(int16_t mode);
// The two content modes by name.
inline void fast_alias() {
    find_equal_contents(MODE_FAST_ALIAS);
}
inline void full_alias() {
    find_equal_contents(MODE_FULL_ALIAS);
}
