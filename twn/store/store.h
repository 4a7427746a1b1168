// Paged stores and the file and directory records kept in them.
//
// Every table the scan builds lives in a paged store: a swap file on the
// working disk ("VIRT%d.TWN") of which a few pages are held in memory.
// Records are addressed by 32-bit store addresses, never by pointers, and
// address 0 never names a record. A record never straddles a page.
//
// Use: map an address with vm_map (or the map_file / map_dir helpers),
// read or write the record through the pointer, and call vm_mark_changed
// for the address after writing, before the next vm_alloc or vm_map on the
// same store. A pointer stays valid until the next vm_alloc or vm_map on
// the same store that may bring in another page; every store keeps at least
// two pages resident, so two records of one store can be held at once when
// they were mapped one right after the other.
//
// Any seek, read or write failure of a swap file is fatal: the user is told
// and the program ends with the DOS error number as exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "twn/core/state.h"

// ------------------------------------------------------------ paged store

constexpr int VM_MAX_STORES = 5;

// vm_create results besides a store number (0..4).
enum : int {
    VM_E_NO_MEMORY = -1,    // slot table, LRU list or a page buffer
    VM_E_CREATE_FILE = -2,  // the swap file cannot be created
    VM_E_TOO_MANY = -3,     // 5 stores exist already
    VM_E_BAD_GEOMETRY = -4, // page size not a power of two, or mask not its complement
};

// Creates a store of page_count resident pages of page_size bytes (a power
// of two); page_mask selects the page base (the negated page size). The
// swap file is named by make_unique_name("VIRT%d.TWN") in the current
// directory. Returns the store number or one of VM_E_*.
int vm_create(uint16_t page_count, uint16_t page_size, uint32_t page_mask);

// Allocates size bytes, all zero, inside one page; *address gets the
// record's address. nullptr when size exceeds the page size.
void* vm_alloc(int store, uint16_t size, uint32_t* address);

// Pointer to the byte at address inside its resident page (paging it in);
// nullptr when address is greater than the end of the store.
void* vm_map(int store, uint32_t address);

// Marks the resident page holding address as changed.
void vm_mark_changed(int store, uint32_t address);

// Empties the store; changed pages are discarded, the file is kept.
void vm_reset(int store);

// Releases the pages, closes the swap file and deletes it.
void vm_destroy(int store);

// Closes a store's swap file while a command interpreter runs (so it can
// be protected from the shell), noting its file position in *position.
// Returns 0 or the DOS error number. No paging may happen until the file is
// reopened.
int vm_close_file(int store, uint32_t* position);
// Reopens the swap file for reading and writing and moves it back to
// position. Returns 0 or the DOS error number.
int vm_reopen_file(int store, uint32_t position);

// Next free address of a store (everything below it is allocated).
uint32_t vm_end(int store);

// Page size of a store (0 when the store does not exist).
uint16_t vm_page_size(int store);

// Full DOS path of a store's swap file ("" when the store does not exist).
const char* vm_swap_path(int store);

// Whether a store number names a live store.
bool vm_exists(int store);

// Lets a store keep more pages resident as it fills: beyond its page_count,
// one page for every share_divisor pages it holds, up to max_pages in all
// (0 for share_divisor: never more than page_count, the default). Pages
// are made when first needed and kept until the store is destroyed.
void vm_set_growth(int store, uint16_t share_divisor, uint32_t max_pages);
// The bytes of pages all stores together may keep beyond their page_count
// (no bound until set): a store that would grow past it reuses its pages.
void vm_set_growth_budget(uint64_t bytes);
// Pages a store holds in memory now.
uint32_t vm_resident_pages(int store);

// The name appended to the directory, with a backslash between them unless
// the directory is empty or already ends with "\" or "/".
std::string join_path(std::string_view dir, std::string_view name);

// A path in the current directory of the current drive, pattern formatted
// with the first n = 0, 1, 2, ... for which nothing of that name exists
// there, nor at the same path on any mapped drive from C: to Z:.
// pattern holds one "%d" ("VIRT%d.TWN").
std::string make_unique_name(const char* pattern);

// ------------------------------------------------------------ the records

#pragma pack(push, 1)

// The attribute byte of an encrypted archive member (see FileRecord::sealed).
constexpr uint8_t MEMBER_SEALED = 0x80;

// One file or archive member (48 bytes). The first fields are those of a
// DOS find result, with the size in 64 bits, as host files and archive
// members of 4 GiB and more are listed like any other; the last four bytes
// link the host record, which holds what the DOS view cannot: the host
// name and the host identity.
struct FileRecord {
    uint8_t attrib;            // DOS attribute byte; for archive members 0 or
                               // MEMBER_SEALED
    uint16_t time;             // DOS packed time
    uint16_t date;             // DOS packed date
    uint64_t size;             // length in bytes
    char name[DOS_NAME_FIELD]; // 8.3 name, NUL-terminated
    uint32_t parent;           // DirRecord address in g_dir_store
    uint32_t full_crc;         // CRC-32 of the whole file (full_crc_valid)
    uint32_t head_crc;         // CRC-32 of the first 1024 bytes (head_crc_valid)
    uint32_t listed_crc;       // a non-CRC-32 checksum from a listing (listed_crc_valid)
    uint16_t flags;            // FR_* bit fields, use the accessors below
    uint32_t host;             // HostRecord address in g_name_store; 0 = none

    bool tagged() const { return flags & 0x0001; }
    void set_tagged(bool on) { set_bit(0x0001, on); }
    int drive() const { return (flags >> 1) & 0x1F; } // 0 = A:
    void set_drive(int d) { flags = uint16_t((flags & ~0x003E) | ((d & 0x1F) << 1)); }
    int archive_def() const { return (flags >> 6) & 0x0F; } // 15 = not a member
    void set_archive_def(int n) { flags = uint16_t((flags & ~0x03C0) | ((n & 0x0F) << 6)); }
    bool is_member() const { return archive_def() != 15; }
    bool has_arc_path() const { return flags & 0x0400; }
    void set_has_arc_path(bool on) { set_bit(0x0400, on); }
    bool consumed() const { return flags & 0x0800; }
    void set_consumed(bool on) { set_bit(0x0800, on); }
    bool full_crc_valid() const { return flags & 0x1000; }
    void set_full_crc_valid(bool on) { set_bit(0x1000, on); }
    bool head_crc_valid() const { return flags & 0x2000; }
    void set_head_crc_valid(bool on) { set_bit(0x2000, on); }
    bool listed_crc_valid() const { return flags & 0x4000; }
    void set_listed_crc_valid(bool on) { set_bit(0x4000, on); }
    // Replaced by a link to another file of its group in this run: its
    // space is counted as freed once.
    bool linked() const { return flags & 0x8000; }
    void set_linked(bool on) { set_bit(0x8000, on); }
    // An encrypted archive member: its listed CRC stands for its contents,
    // which are never extracted (an extractor would ask for a password).
    // A member has no DOS attributes, so the mark takes their place.
    bool sealed() const { return is_member() && (attrib & MEMBER_SEALED); }
    void set_sealed(bool on) {
        attrib = uint8_t(on ? (attrib | MEMBER_SEALED) : (attrib & ~MEMBER_SEALED));
    }

    void set_bit(uint16_t bit, bool on) { flags = uint16_t(on ? (flags | bit) : (flags & ~bit)); }
};

// Flag bits of FileRecord::flags.
enum : uint16_t {
    FR_TAGGED = 0x0001,
    FR_DRIVE_MASK = 0x003E,       // bits 1-5
    FR_ARCHIVE_DEF_MASK = 0x03C0, // bits 6-9
    FR_HAS_ARC_PATH = 0x0400,
    FR_CONSUMED = 0x0800,
    FR_FULL_CRC_VALID = 0x1000,
    FR_HEAD_CRC_VALID = 0x2000,
    FR_LISTED_CRC_VALID = 0x4000,
    FR_LINKED = 0x8000,
};
constexpr int ARCHIVE_DEF_NONE = 15;

// A directory record: drive root, subdirectory or archive (21 bytes).
struct DirRecord {
    uint32_t parent; // parent DirRecord address; 0 for a top record
    uint32_t host;   // HostRecord address in g_name_store; 0 = none
    char name[DOS_NAME_FIELD];
};

// The long form: archive path or path directory (76 bytes). Reads of the
// name through DirRecord see its first 13 bytes; use LongDirRecord or
// dir_name() for the whole name.
struct LongDirRecord {
    uint32_t parent;
    uint32_t host;
    char name[DOS_PATH_FIELD];
};

// What the host knows of a record (variable length, inside one page of
// g_name_store): the host identity and the host name, NUL-terminated.
//   - a scanned file or directory: its host name and device and inode;
//   - a top directory record (a drive root, a PATH directory): its whole
//     host path, beginning with "/";
//   - an archive's directory record: the archive file's host name and id;
//   - an archive member: its name exactly as the listing or the ZIP header
//     gave it (own case, directory part, "/" or "\" as stored), id 0;
//   - an archive-path record: the directory part as stored.
// Scanned files and archives also keep the host stamp the scan saw, so a
// delete can tell that the file is still the one listed.
struct HostRecordHead {
    uint64_t dev;
    uint64_t ino;
    int64_t mtime_ns; // the DosHostStamp of the scan; 0, 0 when none
    int64_t ctime_ns;
    uint16_t length; // bytes of the name that follows (without its NUL)
};
constexpr uint16_t HOST_NAME_MAX_STORED = 1024;

#pragma pack(pop)

static_assert(sizeof(FileRecord) == 48);
static_assert(sizeof(DirRecord) == 21);
static_assert(sizeof(LongDirRecord) == 76);
static_assert(sizeof(HostRecordHead) == 34);
static_assert(sizeof(DosFindBlock) == 22);

constexpr uint16_t FILE_RECORD_SIZE = sizeof(FileRecord);
constexpr uint16_t DIR_RECORD_SIZE = sizeof(DirRecord);
constexpr uint16_t LONG_DIR_RECORD_SIZE = sizeof(LongDirRecord);
constexpr uint16_t FILE_PLACEHOLDER_SIZE = 10;

// ------------------------------------------------------------ the stores

// Store numbers by role. g_dup_store and g_index_store exchange roles during
// the content modes: always go through these names.
extern int g_file_store;  // FileRecords, 16 x 4096
extern int g_dir_store;   // DirRecords, 5 x 1024
extern int g_dup_store;   // the duplicate list, 4-byte entries, 5 x 1024
extern int g_index_store; // the file index, 4-byte entries, 5 x 1024
extern int g_name_store;  // HostRecords, 8 x 4096

// Bytes of pages the five stores keep together beyond their first ones.
constexpr uint64_t STORE_PAGE_BUDGET = 12u << 20;

// Creates the five stores in order (file, dir, dup, index, name). Returns 0, or
// the first failing vm_create result (VM_E_NO_MEMORY, VM_E_CREATE_FILE).
int create_record_stores();
// Destroys the stores that exist (their swap files are deleted).
void destroy_record_stores();
// Exchanges the roles of g_dup_store and g_index_store.
void swap_dup_index_stores();

// ------------------------------------------------------------ counters

// g_dir_count, g_file_count, g_dup_file_count, g_dup_bytes, g_dup_bytes_by_drive and
// the progress measure are in twn/core/state.h (the status fields show them).
extern uint32_t g_dup_entry_count; // duplicate list entries incl. separators
extern uint32_t g_last_file_addr;
extern uint32_t g_last_dir_addr;
extern uint32_t g_last_index_addr;

// The drive whose files the scan is recording (0 = A:); copied into the
// drive field of every new file record. The scan sets it for each drive.
extern int g_scan_drive;

// ------------------------------------------------------------ operations

// Empties file, index and dir stores, makes the null directory and the
// file placeholder, zeroes g_dir_count and g_file_count, sets rescan_needed and
// clears the duplicate list.
void reset_scan_data();
// Empties g_dup_store, zeroes the duplicate counters, redraws the status.
void clear_duplicate_list();

// A short directory record (name at most 12 characters), counted in
// g_dir_count and g_progress_done, shown in the progress window and Directys.
// host_name and id go to its host record (none when host_name is null).
uint32_t new_dir_record(uint32_t parent, const char* name, const char* host_name = nullptr,
                        DosHostId id = {}, DosHostStamp stamp = {});
// The same with a long record (name at most 67 characters).
uint32_t new_long_dir_record(uint32_t parent, const char* name, const char* host_name = nullptr,
                             DosHostId id = {});
// A long archive-path record under an archive record, name upper-cased,
// without counting or display; the directory part as stored goes to its
// host record.
uint32_t new_arc_path_record(uint32_t archive_record, const char* dir_part);

// A file record from a find result, with its index entry; drive =
// g_scan_drive, archive_def 15; the host name and identity of the find go
// to its host record. Counts g_file_count (shown every 8).
uint32_t new_file_record(uint32_t parent, const DosFind& found);
// No host record; size is the find block's unless given.
uint32_t new_file_record(uint32_t parent, const DosFindBlock& found);
uint32_t new_file_record(uint32_t parent, const DosFindBlock& found, uint64_t size);

// A host record of name (cut to HOST_NAME_MAX_STORED bytes), id and stamp;
// returns its address in g_name_store, 0 when it cannot be made.
uint32_t new_host_record(std::string_view name, DosHostId id, DosHostStamp stamp = {});
// The name, identity and stamp of a host record (empty and 0 for address 0).
std::string host_record_name(uint32_t host_address);
DosHostId host_record_id(uint32_t host_address);
DosHostStamp host_record_stamp(uint32_t host_address);
// Gives a host record another identity and stamp (an archive a deleter
// rewrote is the archive the list now stands for); false when it has none.
bool set_host_record_identity(uint32_t host_address, DosHostId id, DosHostStamp stamp);

// The allocation part of new_file_record, for the archive readers: a
// zeroed file record plus its index entry (marked changed). The caller
// fills the record, calls vm_mark_changed(g_file_store, *address), then
// count_file_record().
FileRecord* alloc_file_record(uint32_t* address);
// Increments g_file_count and shows it in Scan Stats at every multiple of 8.
void count_file_record();

// Record access helpers (vm_map on the role stores; nullptr past the end).
FileRecord* map_file(uint32_t address);
DirRecord* map_dir(uint32_t address);
LongDirRecord* map_long_dir(uint32_t address);

// 4-byte entries of the index and the duplicate list: entry k is at
// address 4 * k.
uint32_t entry_at(int store, uint32_t k);
void set_entry_at(int store, uint32_t k, uint32_t value); // k < number of entries
uint32_t append_entry(int store, uint32_t value);         // returns k
uint32_t entry_count(int store);                          // vm_end / 4
// Entries k, k + 1, ... of a store into out, a page at a time; returns how
// many were read (fewer than count at the end of the store).
uint32_t read_entries(int store, uint32_t k, uint32_t count, uint32_t* out);

// Paths rebuilt from the parent links.
std::string dir_path(uint32_t dir_address);      // "C:\DOS\" ("" for 0)
std::string file_path(uint32_t file_address);    // dir_path(parent) + name
std::string display_path(uint32_t file_address); // "C:\A.ZIP\ -> SRC/LIB" for archive paths
// For an archive member: the name inside the archive (archive path joined
// to the name) and the archive file's path (dir_path of the archive record
// without its trailing backslash).
std::string member_name_in_archive(uint32_t file_address);
std::string archive_file_path(uint32_t file_address);
// The whole name of a directory record (long records: up to 67 chars).
std::string dir_name(uint32_t dir_address);

// ------------------------------------------------------------ host side

// The host name of a file record ("" when it has none). For an archive
// member: its name as stored in the archive, directory part included.
std::string host_name_of(uint32_t file_address);
// The host identity of a file record (0, 0 for members and records
// without a host record).
DosHostId host_id_of(uint32_t file_address);
// The host identity of a directory record (an archive's: of its file).
DosHostId dir_host_id(uint32_t dir_address);
// The host path of a scanned directory record, ending in "/"; "" when a
// record of the chain has no host record. An archive's directory record
// gives the archive file's path with a "/" after it.
std::string dir_host_path(uint32_t dir_address);
// The host path of a scanned file; for an archive member the host path of
// its archive file. Falls back on the DOS path through the DOS view when
// the records hold no host names ("" when that fails too).
std::string host_path(uint32_t file_address);
// For an archive member: its name exactly as the archive stores it
// (directory part and case as listed); "" for other records.
std::string member_stored_name(uint32_t file_address);
// The name the name modes compare: the host name; for a member the last
// part of its stored name. Falls back on the DOS name.
std::string name_key_of(uint32_t file_address);
// The same name for a record already read, without allocating: its first
// capacity bytes go to out; returns how many were written. With id, also
// gives the record's host identity as host_id_of does.
size_t name_key_into(const FileRecord& record, char* out, size_t capacity, DosHostId* id = nullptr);
// host_id_of for a record already read.
DosHostId host_id_of(const FileRecord& record);

// ------------------------------------------------------------ identity

// Whether the host file a file record stands for is still the very file
// the scan listed: its path leads to it without a symbolic link anywhere on
// the way (the scan never walks through links, so a directory swapped for
// a link leads elsewhere), with the same host identity (device and inode),
// size and DOS time, and the same modification and change times to the
// nanosecond (a file removed and made again under the same inode, or
// rewritten with its time put back, has another change time). For an
// archive member the file is its archive. Every delete asks this first.
bool unchanged_since_scan(uint32_t file_address);
// The directory record of a member's archive; 0 for other records.
uint32_t member_archive_record(uint32_t file_address);
// After TWN changed an archive itself (a deleter rewrote it), its record
// takes the host file as it is now; false when that is no plain file.
bool refresh_archive_identity(uint32_t archive_record);
// After TWN replaced a file on disk itself (a link or a clone under the
// same name), its record takes the file as it is now: DOS time stamp,
// host identity and stamp. false when that is no plain file of the
// record's size.
bool refresh_file_identity(uint32_t file_address);
