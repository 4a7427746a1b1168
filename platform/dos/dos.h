// DOS services on a Linux host.
//
// Everything the program asks of DOS goes through these calls: drives and
// paths, 8.3 names and aliases, handles, find-first/next, attributes, time
// stamps, free space, directories, the environment view, country data, the
// critical-error flag and program load. The calls keep DOS semantics
// (DOS paths, DOS error numbers, drive numbers 0 = A:) and hide the host.
//
// Results: 0 is success; any other value is a DOS error number (DOS_E_*).
// A host error that DOS would report through its critical-error handler
// (EIO, ENXIO, ENODEV, ENOMEDIUM, EROFS, ...) also sets the program's
// critical-error flag (see dos_set_critical_flag) before the call fails.
// Such errors fail with DOS_E_WRITE_PROTECT (EROFS) or DOS_E_GENERAL_FAILURE
// (EIO, ENXIO, ENODEV, ENOMEDIUM, EMEDIUMTYPE, ESTALE, EREMOTEIO, EUCLEAN; a
// write into a printer pipe whose reader has gone counts as EIO). Other
// host errors map to the nearest DOS number; unknown ones to
// DOS_E_ACCESS_DENIED.
//
// How the DOS world sits on the host, where the platform leaves room:
// - Drives: TWNDRIVES entries are LETTER=HOSTDIR separated by ";", blanks
//   kept as they are; a relative HOSTDIR counts from the host working directory at
//   start; the first valid entry of a letter wins; drive roots are kept
//   canonical (links resolved). If the start directory lies in a drive but
//   its DOS form would pass 67 characters, that drive starts at its root.
// - Names: every path part must be a valid 8.3 name once upper-cased (DOS
//   would cut a longer part to 8.3 and might name another file, so such a
//   path fails). Aliases: the rules are written above make_alias in
//   dos_names.cpp (".profile" is the hidden "PROFIL~1"; a base left empty
//   is "_"; from ~10 on the base is shortened so the name stays 8). Two host
//   names equal under upper-casing ("readme.txt", "README.TXT") both get
//   aliases. Every DOS name is bound to its host name for the whole run,
//   per host directory (device and inode): an entry that goes leaves its
//   name unused, a reappearing host name gets its old name back, and an
//   entry created through the DOS view takes the DOS name it was created by
//   (the older holder of that name, gone, loses it). A create whose
//   lower-case host name already exists under another DOS name fails
//   (DOS_E_ACCESS_DENIED) instead of overwriting it.
// - Memory of names: what is kept for the whole run is only what cannot be
//   derived again from the host names: aliases (and the next number of each
//   alias series), names that name nothing any more, names given through
//   the DOS view, and plain names of host names that are neither all lower
//   nor all upper case or that hold a "~". A plain name of an all-lower or
//   all-upper case host name costs nothing once its directory's listing is
//   given up: such names are held for only the 64 most recently used
//   directories (at most 32,768 names together, the newest always), and
//   while a search that found them is open. A
//   directory whose table was given up and that has not changed since it
//   was read (same modification time, and that time at least two seconds
//   old when it was read, as host time stamps can be coarse) finds a name
//   without reading it: a
//   kept binding, else the host name in lower or upper case unless that
//   host name holds a kept name. A directory that has changed is read again
//   and its table built again from the kept bindings by the rules above, so
//   an alias never names another entry. The one loss, for plain names only:
//   when, while its directory's table was given up, a host entry is
//   replaced by one whose name differs from it only in case (readme.txt by
//   README.TXT) the new one takes the plain name; and when such a case twin
//   appears beside it, both get aliases.
// - Resolved directories: the host path of a DOS directory is looked up once
//   and then reused while a stat of that host path shows the same device and
//   inode (one system call to open a file of a known directory besides the
//   file's own); the layer forgets them whenever it binds a name, renames or
//   removes a directory, or builds a table again with new aliases. A host
//   directory replaced by another one moved into its place (same inode)
//   keeps being reached by the path it was found by.
// - Links: a link as the last part of a DOS path is the link itself for
//   create (refused), delete and rename (the link is removed or renamed)
//   and its target for everything else; links inside a path are followed.
// - Devices: the last part of a path names a device when its name before
//   any extension is NUL, PRN, LPT1, LPT2 or LPT3, in any directory. PRN and
//   LPTn: TWNPRN is opened for appending (created when missing); without
//   TWNPRN, a pipe into the first "lpr" on the host PATH, started without a
//   shell, its output discarded; closing the last handle waits for it. CON,
//   AUX and COMn are not devices here. A host entry whose name would be a
//   device in DOS form ("nul", "Prn.txt", "LPT1.DAT") gets an alias
//   ("NUL~1", "PRN~1.TXT"), so it is listed, read and deleted as the file
//   it is, never as the device.
// - Share modes are enforced among this process's own handles only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// DOS error numbers used by this layer.
enum : int {
    DOS_OK = 0,
    DOS_E_FUNCTION = 1,       // invalid function
    DOS_E_FILE_NOT_FOUND = 2, // also: program cannot be started
    DOS_E_PATH_NOT_FOUND = 3, // also: a typed path longer than 67 characters
    DOS_E_TOO_MANY_OPEN = 4,
    DOS_E_ACCESS_DENIED = 5, // read-only file, directory not empty, exists
    DOS_E_INVALID_HANDLE = 6,
    DOS_E_NO_MEMORY = 8,
    DOS_E_INVALID_ACCESS = 12,
    DOS_E_INVALID_DRIVE = 15,
    DOS_E_CURRENT_DIR = 16, // remove current directory
    DOS_E_NOT_SAME_DEVICE = 17,
    DOS_E_NO_MORE_FILES = 18,
    DOS_E_WRITE_PROTECT = 19,
    DOS_E_GENERAL_FAILURE = 31,
    DOS_E_SHARING = 32,
    DOS_E_DISK_FULL = 39, // dos_write_whole: the bytes did not fit (full disk, size limit)
    DOS_E_FILE_EXISTS = 80,
};

// Identity of a host object: device and inode. Two DOS names, two drives
// or two hard links may lead to one host file; the identity tells.
struct DosHostId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const DosHostId&) const = default;
};

// When a host object was last written (its modification time) and last
// changed in any way (its change time, which no call can set back), both to
// the nanosecond. A file removed and made again under the same inode, or
// rewritten with its time put back, shows another change time: with the
// identity, the stamp tells that a file is still the very one once seen.
struct DosHostStamp {
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const DosHostStamp&) const = default;
};

constexpr int DOS_MAX_PATH = 67; // characters of a full DOS path
constexpr int DOS_NAME_LEN = 12; // characters of an 8.3 name with its dot
// Fields that hold them with their terminator.
constexpr int DOS_PATH_FIELD = DOS_MAX_PATH + 1;
constexpr int DOS_NAME_FIELD = DOS_NAME_LEN + 1;

// Attribute bits of a directory entry.
enum : uint8_t {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// ---------------------------------------------------------------- start-up

// Builds the drive table from TWNDRIVES (or the defaults), the start drive
// and its directory, and the environment view; calls setlocale(LC_ALL, "")
// and installs the signal dispositions (see exit handling). Called before
// any other call of this header. Returns 0.
//
// dos_init may be called again (tests do, after setenv): it then starts a
// new "run" of the layer: it re-reads the environment and the host working
// directory, rebuilds the drive table and the environment view, forgets
// every name cache (aliases are given afresh, as in a new run of the
// program), closes every handle above the standard ones and ends every open
// search. The exit and crash handler registries are kept.
int dos_init();

// Host directories named on the command line, set before dos_init: each
// that is a directory becomes a drive at the lowest free letter from C: on,
// in the order given, after the TWNDRIVES entries. Without TWNDRIVES they
// take the place of C: at the start directory (Z: stays the host root, so
// the start directory keeps a DOS name); they never take Z: then.
void dos_set_dir_drives(const std::vector<std::string>& host_dirs);
// The drive dos_init made of the index-th of those directories, -1 when it
// made none (no free letter).
int dos_dir_drive(size_t index);
// Whether a host path names a directory (links followed).
bool dos_host_is_dir(const char* host_path);
// The host working directory when dos_init ran (canonical), "" when it
// could not be read.
const std::string& dos_start_host_dir();
// Maps a host directory of the program's own (its working files, its
// settings) as a drive after dos_init: the drive whose root it is already,
// else the highest free letter from Y: down. -1 when it is no directory
// or no letter is free.
int dos_map_own_drive(std::string_view host_dir);

// Registers the program's critical-error flag; the layer sets *flag to 1
// whenever a call meets a critical error. Without a registered flag the
// layer keeps its own.
void dos_set_critical_flag(int16_t* flag);
// The registered flag; nullptr while the layer keeps its own.
int16_t* dos_critical_flag();

// The DOS error number of the last failed call, and the system's text for
// it (for the "message: text" standard error form): for the last failed
// call's number, the host's strerror text of the host error behind it;
// otherwise a fixed DOS text ("Access denied", ...).
int dos_last_error();
const char* dos_error_text(int dos_error);

// ------------------------------------------------------------ drives, dirs

// Drive 0 = A: ... 25 = Z:. A drive is mapped when it names a host dir.
bool dos_drive_mapped(int drive);
int dos_get_drive();          // current drive
int dos_set_drive(int drive); // 0, or DOS_E_INVALID_DRIVE
int dos_last_drive();         // highest mapped drive number, -1 when none is

// Current directory of a drive, DOS style: without drive letter and leading
// backslash ("" at the root, "PHOTOS\2019" below it). drive -1 = current.
// A current directory whose full path passes 67 characters (a scan goes as
// deep as the tree does) fails with DOS_E_PATH_NOT_FOUND rather than being
// cut. Every other call takes DOS paths of any length.
// dos_chdir keeps the path as given in DOS names (a directory reached
// through a link keeps the link's name). A current directory that has
// gone from the host falls back to the root when its drive is made
// current. dos_rmdir of the current directory of its drive (or of a
// directory above it) fails with DOS_E_CURRENT_DIR.
int dos_getcwd(int drive, char out[DOS_PATH_FIELD]);
// Changes the current directory of the drive named in path (or of the
// current drive). The host working directory follows the current drive.
int dos_chdir(const char* path);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);

// Whether anything at all stands on the host under the name of path in
// its directory: any entry whose host name equals the last part ignoring
// case, or that the DOS view gives that name, whatever it is (a file, a
// directory, a link that leads nowhere, a FIFO, a socket, a device) and
// whether or not the DOS view shows it.
bool dos_name_taken(const char* path);
// Removes everything inside the directory dir (the directory itself
// stays): every host entry, shown by the DOS view or not; links are
// removed as links and never followed, directories are emptied and
// removed, whatever their modes. DOS_OK, or the first error met.
int dos_empty_dir(const char* dir);
// Whether path names, without leaving dir on the way, a regular file that
// lies inside dir with no second hard link: a link as its last part
// counts only when its target lies inside dir too.
bool dos_file_within(const char* path, const char* dir);
// The DOS name the view gives the host entry host_name in the directory
// dir (an alias for "A B.TXT"), or "" when the view shows no such entry.
std::string dos_entry_name(const char* dir, std::string_view host_name);

// Canonical full DOS path ("C:\DIR\FILE.EXT", upper case) of a DOS path that
// may be relative, use "/" or "\", "." and "..". Fails with
// DOS_E_PATH_NOT_FOUND when the result is longer than 67 characters or the
// drive is not mapped. The last part need not exist.
int dos_truename(const char* path, char out[DOS_PATH_FIELD]);

// Free space: 512-byte sectors and the smallest power of two sectors per
// cluster (at most 128) that keeps the cluster counts in 16 bits; the host
// totals (statvfs f_blocks, and f_bavail for free) are first cut to
// 4 GiB - 1, so sectors x bytes x clusters never wraps in 32 bits.
struct DosFreeSpace {
    uint16_t sectors_per_cluster;
    uint16_t bytes_per_sector;
    uint16_t free_clusters;
    uint16_t total_clusters;
};
int dos_free_space(int drive, DosFreeSpace* out);
// The same file system's true figures, for what must not be cut to DOS's
// 32 bits: its size and the bytes this user may still write (statvfs
// f_blocks and f_bavail), and its block size. drive -1 = current.
struct DosDiskSpace {
    uint64_t total_bytes;
    uint64_t free_bytes;
    uint32_t block_bytes;
};
int dos_disk_space(int drive, DosDiskSpace* out);

// Host path <-> DOS path. dos_to_host resolves an existing DOS path through
// its names and aliases (new last parts in lower case); dos_from_host gives
// the DOS form of a host path (canonical, links resolved) or fails when it
// lies outside every drive or is longer than 67 characters.
int dos_to_host(const char* dos_path, std::string* host_path);
int dos_from_host(std::string_view host_path, char out[DOS_PATH_FIELD]);
// Canonical host directory of a mapped drive's root, without a trailing
// "/" (but "/" itself); "" when the drive is not mapped.
std::string dos_drive_host_root(int drive);

// What the host says of a host path (links followed), for callers that
// kept a host path and must tell whether it still names the same object.
struct DosHostStat {
    DosHostId id;
    uint64_t size = 0;
    int64_t mtime = 0; // seconds since 1970
    DosHostStamp stamp;
    bool is_dir = false;
    bool is_regular = false;
    uint64_t links = 0; // hard links of the object
};
int dos_host_stat(const char* host_path, DosHostStat* out);
// True when an absolute host path names its object without a symbolic link
// anywhere on the way (it is its own real path). A path that a scan walked
// (scans never pass through links) and that is no longer link-free has had
// a part of it replaced by a link since.
bool dos_host_path_is_real(const char* host_path);

// The naming rules of the DOS view, for names that are not in a host
// directory (archive members): whether a name is a valid 8.3 name once
// upper-cased, and the alias with number n (n >= 1) of a name that is not
// ("My Photo.jpeg", 1 -> "MYPHOT~1.JPE").
bool dos_valid_name(std::string_view name);
std::string dos_alias_name(std::string_view name, int n);

// ------------------------------------------------------------------ files

// Access modes of dos_open (bits 0-2) and share modes (bits 4-6).
enum : uint8_t {
    DOS_OPEN_READ = 0x00,
    DOS_OPEN_WRITE = 0x01,
    DOS_OPEN_READWRITE = 0x02,
    DOS_SHARE_COMPAT = 0x00,
    DOS_SHARE_DENY_ALL = 0x10,
    DOS_SHARE_DENY_WRITE = 0x20,
    DOS_SHARE_DENY_READ = 0x30,
    DOS_SHARE_DENY_NONE = 0x40,
};

// Seek origins.
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// Standard handles.
enum : int { DOS_STDIN = 0, DOS_STDOUT = 1, DOS_STDERR = 2 };

// Creates or truncates a file (never through a symbolic link: a link in the
// way fails with DOS_E_ACCESS_DENIED). "NUL", "PRN", "LPT1".."LPT3" are
// devices. A new host entry gets the DOS name in lower case. A file whose
// read-only attribute is set is neither truncated nor opened for writing
// (DOS_E_ACCESS_DENIED, also when the host user is root); attr with
// DOS_ATTR_READONLY makes the new file read-only, the handle stays
// writable. Handles are 0..254; all host descriptors are close-on-exec.
int dos_create(const char* path, uint8_t attr, int* handle);
// Creates a file that must not exist yet (DOS_E_FILE_EXISTS otherwise).
int dos_create_new(const char* path, uint8_t attr, int* handle);
int dos_open(const char* path, uint8_t mode, int* handle);
// Opens a regular file by its host path, as dos_open does otherwise (access
// and share modes, the read-only rule), without walking DOS names: for
// files whose directory a scan has already resolved, and for those whose
// DOS path would pass 67 characters. Anything but a regular file fails
// (DOS_E_ACCESS_DENIED for a directory, DOS_E_FILE_NOT_FOUND
// otherwise); the last part is never a device name here.
int dos_open_host(const char* host_path, uint8_t mode, int* handle);
// Opens a regular file by its host path to read its contents once, from
// start to end: as dos_open_host(host_path, DOS_OPEN_READ, handle), in two
// host calls (open, status), with the kernel told (for a file of more
// than 256 KiB) that the reads are sequential, so it reads ahead in large
// blocks. A read through the handle that the file cannot fill ends
// without asking the host again.
int dos_open_host_sequential(const char* host_path, int* handle);
// A regular file opened by its host path to be read, without a DOS
// handle: the only file access dos_parallel_for's work may use, on any
// thread. It is what dos_open_host_sequential opens (no link followed
// differently, the same kinds refused, a file another handle keeps from
// being read refused with DOS_E_SHARING) and records nothing in the DOS
// layer: the result codes are returned, never kept as the last error.
struct DosReader {
    int fd = -1;
    uint64_t size = 0; // the size when opened
};
int dos_reader_open(const char* host_path, DosReader* reader);
// Reads up to count bytes from offset; *done less than count only at the
// end of the file. 0, or DOS_E_GENERAL_FAILURE when nothing could be read.
int dos_reader_read_at(DosReader* reader, uint64_t offset, void* buf, uint32_t count,
                       uint32_t* done);
void dos_reader_close(DosReader* reader);
// Owns a reader: closes it when it goes out of scope.
struct DosReaderOwner {
    DosReader reader;
    DosReaderOwner() = default;
    DosReaderOwner(const DosReaderOwner&) = delete;
    DosReaderOwner& operator=(const DosReaderOwner&) = delete;
    ~DosReaderOwner() { dos_reader_close(&reader); }
};

// Calls work(context, i) for every i below count, spread over the calling
// thread and up to dos_worker_count() - 1 worker threads, in any order and
// at once; returns when every call has returned. work may use only its own
// memory, the read-only data it is given and the DosReader calls: nothing
// else of the program is safe on a worker. Signals reach the calling
// thread only; once SIGTERM or SIGHUP is pending, the calls not yet begun
// are left out (the caller's next dos_check_signal ends the program).
// One thread takes part for every items_per_thread items at most: small
// items are not worth a thread each, large ones (whole files) are. The
// workers are started once and kept; each has a table of descriptors of
// its own, so work opens what it reads itself (a host descriptor the
// calling thread holds means nothing on a worker).
void dos_parallel_for(size_t count, void (*work)(void* context, size_t index), void* context,
                      size_t items_per_thread = 4);
// How many threads dos_parallel_for uses: TWNTHREADS when it holds a
// number from 1 to 64 (1: everything on the calling thread), otherwise
// the processors the program may run on, at most 8.
int dos_worker_count();

// Identity of the host file behind an open handle (devices: fails).
int dos_handle_id(int handle, DosHostId* id);
int dos_close(int handle);
// Reads up to count bytes; *done gets the number read (0 at end of file).
int dos_read(int handle, void* buf, uint32_t count, uint32_t* done);
// Writes count bytes; *done may be less when the disk is full. A write of
// 0 bytes truncates the file at the current position, as DOS does.
int dos_write(int handle, const void* buf, uint32_t count, uint32_t* done);
// Reads or writes at a given position without moving the handle's file
// position (one system call for a whole page of a swap file): as dos_read
// and dos_write otherwise (*done less at end of file, or when the disk is
// full). On a device the position is ignored. A write of 0 bytes writes
// nothing (it does not truncate).
// A read's position is 64-bit, so a host file of any size is read to its
// end; a write stays within the 32-bit positions of DOS.
int dos_read_at(int handle, uint64_t offset, void* buf, uint32_t count, uint32_t* done);
int dos_write_at(int handle, uint32_t offset, const void* buf, uint32_t count, uint32_t* done);
// With DOS_SEEK_SET the offset counts as unsigned (as in DOS); a position
// beyond 4 GiB - 1 fails. On a device the position is always 0.
int dos_seek(int handle, int32_t offset, int origin, uint32_t* new_pos);
int dos_truncate(int handle); // cut at the current position
int dos_dup(int handle, int* new_handle);
// target now names handle's file. For the standard handles 0-2 the host
// descriptor itself is replaced (dup2), so children inherit it; closing a
// standard handle points its descriptor at /dev/null.
int dos_force_dup(int handle, int target_handle);
bool dos_is_device(int handle);   // NUL, PRN, LPT*, a terminal
bool dos_is_terminal(int handle); // a terminal only
int dos_get_ftime(int handle, uint16_t* time, uint16_t* date);
int dos_set_ftime(int handle, uint16_t time, uint16_t date);
// Length of an open file (held at 4 GiB - 1, as DOS positions are 32 bits).
int dos_file_size(int handle, uint32_t* size);
// The whole length of an open file, for readers that go by dos_read_at.
int dos_file_length(int handle, uint64_t* size);

// Deleting a link removes the link; a read-only file is refused.
int dos_delete(const char* path);
// Within one drive (DOS_E_NOT_SAME_DEVICE otherwise); the target must not
// exist; directories too. The new host name is the DOS name in lower case.
int dos_rename(const char* from, const char* to);
// Writes a file whole or not at all: the bytes go to a new file in the
// same host directory, are flushed to the disk and the new file is then
// renamed over path, so a write that fails (full disk, a file-size limit)
// or a process killed on the way leaves the old file as it was. A new
// file keeps the old one's permission bits (0666 less the umask when there
// was none). Like dos_create, never through a link at path (access
// denied); DOS_OK or the error, with nothing left behind.
int dos_write_whole(const char* path, const void* data, uint32_t size);
// Attributes: directory; read-only when the owner write bit is clear;
// hidden when the host name begins with "."; archive on regular files;
// system never. Setting read-only clears every write bit, clearing it
// gives the owner the write bit back; hidden, system and archive change
// nothing; the volume bit, and the directory bit on a file, cannot be set
// (a directory's attributes as read may be passed back). A link named
// exactly gives its target's attributes (hidden by the link's name).
int dos_get_attr(const char* path, uint8_t* attr);
int dos_set_attr(const char* path, uint8_t attr);

// ------------------------------------------------------ links and clones

// Why dos_link_copy left a copy as it was, or what it made of it.
enum class DosLinkResult : uint8_t {
    REFLINKED,     // the copy shares the kept file's extents, with an inode of its
                   // own that keeps its mode, owner and times
    HARD_LINKED,   // the copy's name now names the kept file (its mode, owner, times)
    ALREADY_ONE,   // both names lead to one host file already: nothing to do
    NOT_EQUAL,     // the contents differ
    OTHER_FS,      // the two files are not on one file system
    CHANGED,       // a file is not the one expected, or changed while it was compared
    NO_FILE,       // a file cannot be opened, or is not a regular file
    DIR_READ_ONLY, // the copy's directory cannot be written (or its file system)
    NOT_ALLOWED,   // the host refuses (owner, sticky directory, protected links)
    NO_SPACE,      // the file system is full (blocks or inodes)
    FAILED,        // any other host error
};
struct DosLinkOutcome {
    DosLinkResult result = DosLinkResult::FAILED;
    DosHostId id;       // the identity the copy's name leads to afterwards
    bool freed = false; // the copy's old data had no other name: its space is free
    int host_errno = 0; // behind a failure, when the host gave one
};
// Replaces the file at copy_host by a link to the file at kept_host (both
// host paths), after checking that both are still the files expected
// (identities, 0 and 0 for "any", and the size, checked on the opened
// files; a link as the last part of either path is refused) and comparing
// their bytes: a clone of the kept file's extents where the file system
// can share them (the copy's mode, owner, access and modification times
// are given to it; a copy that would lose its owner is left as it is),
// else a hard link when both lie on one file system. The new file is made
// under a temporary name (".twnlnk" and numbers) in the copy's directory
// and renamed over the copy, right after checking that neither file has
// changed since the compare, so a failure, a full disk or a signal leaves
// the copy whole, and the temporary name never outlives the call. Neither
// file is written. A pending SIGTERM or SIGHUP is acted on
// (dos_check_signal) during the compare, before anything is made.
DosLinkOutcome dos_link_copy(const char* kept_host, DosHostId kept_id, const char* copy_host,
                             DosHostId copy_id, uint64_t size);
// What the host says of the sharing of a file's space: how many names it
// has (hard links) and whether any of its extents are shared with another
// file (by the file system's extent map, its first 2048 extents; false
// where the file system keeps none). 0 or a DOS error.
struct DosSharing {
    uint32_t links = 0;
    bool shared_extents = false;
};
int dos_host_sharing(const char* host_path, DosSharing* out);

// ----------------------------------------------------------- find-first

// The 22 bytes of a DOS find result. Its size field holds 32 bits: a file
// of 4 GiB or more shows 4 GiB - 1 there, and its true size is in
// DosFind::size.
#pragma pack(push, 1)
struct DosFindBlock {
    uint8_t attrib;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[DOS_NAME_FIELD];
};
#pragma pack(pop)
static_assert(sizeof(DosFindBlock) == 22);
// What the 32-bit size field of a find result holds for a size.
constexpr uint32_t saturated_size(uint64_t size) {
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

// The disk transfer area of one search: the layer's snapshot slot, then the
// found entry. Entries come in the order of their host names sorted
// bytewise. Hidden, system and directory entries are returned only when
// attr_mask asks for them. Symbolic links, FIFOs and devices are never
// returned (regular files are, whatever their size); a pattern without wildcards that names
// a link exactly is resolved through it. Pseudo file systems (proc, sysfs,
// devtmpfs, devpts, cgroup, autofs, ...: by the mount table, read before
// any statfs so that an automount point is never mounted by looking at it,
// and by statfs magic numbers) list nothing and are not reachable.
// As in DOS, "." and ".." come first below the root when directories are
// asked for; a mask of the volume bit alone finds nothing (no labels).
// Matching is DOS's: "*" fills the rest of the name or extension with "?",
// "?" also matches a blank, so "*.*" matches every name and "*" only names
// without extension. No match: DOS_E_FILE_NOT_FOUND for an exact name,
// DOS_E_NO_MORE_FILES for a pattern. A search that returned its last entry
// (or found only one) holds no slot; a new dos_find_first on the same
// DosFind ends the search it held.
//
// Besides the DOS block, each found entry carries what the host knows of
// it: its host name as the host spells it ("My Photo.jpeg" behind
// MYPHOT~1.JPE; "." and ".." as themselves) and its identity (device and
// inode of the entry itself; for an exact name that is a link, of its
// target), so callers can tell one host file reached twice.
struct DosFind {
    int32_t slot = -1; // -1: no search open
    DosFindBlock found;
    uint64_t size = 0; // the entry's size in 64 bits (0 for a directory)
    std::string host_name;
    DosHostId id;
    DosHostStamp stamp; // of the same object as id
};
int dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* dta);
// The size of a found entry: the block's, and where that is held at
// 4 GiB - 1, the whole size.
constexpr uint64_t dos_found_size(const DosFind& found) {
    return found.found.size == 0xFFFFFFFFu ? found.size : found.found.size;
}
int dos_find_next(DosFind* dta);
// dos_find_next gives DOS_E_NO_MORE_FILES at the end (and frees the slot).
void dos_find_close(DosFind* dta); // frees the slot of a search left early

// ---------------------------------------------------------- time and date

// Packs a host time into DOS form (local time; before 1980 -> 1 Jan 1980).
void dos_pack_time(int64_t unix_seconds, uint16_t* time, uint16_t* date);
struct DosDateTime {
    uint16_t year;
    uint8_t month, day, hour, minute, second, hundredths;
    uint8_t weekday; // 0 = Sunday
};
DosDateTime dos_now();
// The host's offset of local time from UTC now, in minutes (east positive).
int dos_utc_offset_minutes();

// ---------------------------------------------------------- environment

// The DOS view of the environment: PATH in DOS form (entries outside every
// drive dropped), TWNCFG and COMSPEC as DOS paths, COMSPEC defaulting to the
// DOS path of the host shell. Other variables as on the host. nullptr when
// unset. The view is built by dos_init. PATH is taken as DOS form when every
// ";"-separated entry starts with a drive letter and colon or with "";
// otherwise it is a host PATH (":"-separated) and its relative and empty
// entries are dropped along with those outside every drive, and an entry
// whose DOS path came before is dropped too (/bin and /usr/bin are often
// one directory: a PATH scan must not meet a program twice). TWNCFG and
// COMSPEC starting with "/" are host paths (a missing last part keeps its
// name when that is a valid 8.3 name); one without a DOS form is left out.
const char* dos_getenv(const char* name);
// The DOS view as NAME=VALUE strings, ended by nullptr.
const char* const* dos_environment();
// Sets (value nullptr: removes) a variable in the DOS view and in the host
// environment that child programs get. 0, or an error for a bad name.
int dos_setenv(const char* name, const char* value);

uint16_t dos_version(); // major * 256 + minor: 5.0

// Country data from the host locale (setlocale(LC_ALL, "") in dos_init):
// date order, date and time separators and the clock from LC_TIME
// (nl_langinfo D_FMT, T_FMT; %I, %l or %p make a 12-hour clock), thousands
// and decimal separators from LC_NUMERIC (localeconv); an empty thousands
// separator is ",", a non-ASCII one (narrow no-break space) a blank.
struct DosCountry {
    uint16_t date_format; // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char thousands_sep;   // ',' or '.' or ' '
    char decimal_sep;     // '.' or ','
    char date_sep;        // '-' '/' '.'
    char time_sep;        // ':' or '.'
    uint8_t time_format;  // bit 0: 24-hour clock
};
int dos_country(DosCountry* out);

// DOS path of the running program file ("Z:\USR\LOCAL\BIN\TWN").
int dos_program_path(char out[DOS_PATH_FIELD]);
// The program file's host path (links resolved), "" when unknown.
std::string dos_program_host_path();

// Whether a found file counts as a program: extension EXE, COM or BAT, or
// no extension and marked executable on the host. dos_path is a full path.
bool dos_is_program(const char* dos_path);

// ------------------------------------------------------ temporary objects

// A run's temporary files and directories are held for the whole run: a
// descriptor of the layer's own (not a DOS handle, so closing and reopening
// the file leaves it held) carries an exclusive flock, which goes only when
// the process ends, however it ends. Another run can so tell what a live
// run holds from what a killed one left. Creation and removal take a flock
// on the directory too, so a removal never meets an object before its
// lock.
//
// dos_create_temp creates a file that must not exist yet, as
// dos_create_new does (DOS_E_FILE_EXISTS when it does), and holds it;
// dos_mkdir_temp makes a directory as dos_mkdir does and holds it.
int dos_create_temp(const char* path, int* handle);
int dos_mkdir_temp(const char* path);

// Removes a directory of this run's own with everything in it (links are
// removed, never followed); otherwise as dos_rmdir.
int dos_remove_temp_dir(const char* path);

// A temporary name: "VIRT%d.TWN" stands for the text around %d (case
// ignored) with one or more digits in its place; directory tells whether
// such names are directories (else regular files).
struct DosTempPattern {
    const char* pattern;
    bool directory;
};
// Removes from directory dir (a DOS path) every regular file or directory
// whose host name fits one of the patterns and that no live run holds:
// files are deleted, directories with everything in them (links are
// removed, never followed). Entries of another kind, and those held, stay.
// *removed gets the number of objects removed.
int dos_remove_stale_temps(const char* dir, const DosTempPattern* patterns, int count,
                           int* removed);

// ---------------------------------------------------------- program load

// Finds a program as DOS does: the name as given (relative to the current
// directory when it has no path), then each PATH directory; a name without
// extension is tried bare, then with .COM, then .EXE. The full DOS path of
// the first match goes to out. A name with a drive or directory is looked
// for only there. A bare candidate must be executable on the host (only
// host programs carry no extension); .COM and .EXE need only exist. Links
// named this way count as their targets.
int dos_search_program(const char* name, char out[DOS_PATH_FIELD]);

// How a child runs.
enum class DosRunMode : uint8_t {
    CAPTURED,    // stdin /dev/null, stdout and stderr into capture_handle
    FULL_SCREEN, // the terminal is handed to the child and taken back
    SHELL,       // the interpreter, full screen, interactive
};

// Runs program (a DOS path, or a bare name searched as above) with the DOS
// command tail split into host words (a word starting with a mapped drive
// letter and colon becomes its host path; "\" becomes "/" in others). Never
// through a shell. Returns 0 when the child ran (its exit status is not
// examined), DOS_E_FILE_NOT_FOUND (2) when it cannot be started.
// capture_handle is used with CAPTURED only; the caller truncates it first.
//
// The tail: double quotes group a word and are removed; nothing else
// (";", "$", "'", "*", ...) means anything. A drive word's existing parts
// go through their names and aliases, missing parts become lower case.
// The child is started with fork and execve (argv[0] is the host path),
// with the real host environment, in the host working directory, with the
// default signal dispositions; a failing execve comes back through a
// close-on-exec pipe. CAPTURED: standard input /dev/null, standard output
// and error on the open file of capture_handle (the child writes at that
// handle's position; to keep only this run's output the caller seeks to 0
// and truncates first), in a new session without a controlling terminal so
// it cannot reach the keyboard or the screen through /dev/tty. FULL_SCREEN
// and SHELL: the screen is handed over before (dos_set_handover) and taken
// back after, the child inherits
// the standard handles. A terminating signal while a full-screen child runs
// is passed on to it, a child still running 150 ms later is killed, and
// once it is gone the program ends by the signal (dos_check_signal), the
// terminal still handed over. A captured child (a lister, an extractor, a
// deleter halfway through rewriting an archive) is let finish: only when
// it still runs 5 seconds after the signal does its process group get
// SIGTERM, and SIGKILL 150 ms later (dos_child_stopped then tells); the
// program ends at the caller's next dos_check_signal, so the caller can
// put right what the child left first (see dos_hold_signals).
int dos_exec(const char* program, const char* tail, DosRunMode mode, int capture_handle);

// The screen's hand-over around a FULL_SCREEN or SHELL child: leave runs
// before the child starts, take_back once it is gone. The screen layer
// above sets them when it starts; until then nothing is handed over.
void dos_set_handover(void (*leave)(), void (*take_back)());

// ------------------------------------------ what a rewriting program may lose

// Before a program that rewrites a file runs (a deleter rewrites its
// archive), the file is kept: a hard link to it (or, on a file system
// without hard links, a copy) beside it under a hidden name of TWN's own
// (".NAME.keepPID-N"). A note of the run in the working directory
// ("KEEPn.TWN", held as the temporary objects are and removed at exit)
// names both before the keep is made. Afterwards the caller either puts the
// kept file back (dos_keep_restore: it is renamed over whatever the
// program left at the path) or lets it go (dos_keep_end). The next start
// settles what a killed run left (dos_keep_recover): a kept file whose
// original is gone is put back, one whose original is there is removed.
struct DosKeep {
    std::string original; // host path of the file kept
    std::string kept;     // host path of the keep ("" when there is none)
    DosHostId id;         // of the file when it was kept
};
// Keeps the regular file at host_path (no link), the note in note_dir (a
// DOS path). DOS_OK, or the error: nothing was kept then.
int dos_keep_begin(const char* host_path, const char* note_dir, DosKeep* keep);
int dos_keep_restore(DosKeep* keep);
void dos_keep_end(DosKeep* keep);
// Settles the notes in dir (a DOS path) that no live run holds; *restored
// counts the files put back.
int dos_keep_recover(const char* dir, int* restored);

// ---------------------------------------------------------- exit handling

// Registers a handler that runs at program exit, the last registered
// first: at dos_exit, and when SIGTERM or SIGHUP ends the program. Interrupt
// keys (SIGINT, SIGQUIT) are ignored; SIGPIPE is ignored too (a printer pipe
// whose lpr died makes the write fail instead of killing the program), and
// SIGXFSZ (a write past the file size limit fails as on a full disk).
// Children get the default dispositions back.
//
// Every signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
// SIGSTKFLT, the real-time signals): the handler only notes the signal
// (the first one counts) and writes a byte into the signal pipe (dos_signal_fd), which
// every wait of the program watches: the key wait of both backends, the
// headless script read, the wait for a child (dos_exec) and pc_delay_ms.
// The program ends at the next dos_check_signal, in normal context: the
// exit handlers run once (terminal restored, drives and directories
// restored, temporary files removed), then the process ends by the same
// signal. The platform's own waits and polls (pc_read_key, pc_key_waiting,
// pc_delay_ms, dos_exec) call it; long work above polls it too, so that
// the program ends within a quarter of a second whatever it is doing.
// A signal that comes while dos_exit runs its handlers ends the process by
// that signal instead of the exit code.
void dos_at_exit(void (*handler)());
// Registers a handler that runs when the program crashes (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP), the last registered first, before the signal is
// raised again with its default action. Only what must happen even then
// belongs here: the terminal restore. Runs on an alternate signal stack.
void dos_at_crash(void (*handler)());
// Runs the exit handlers once and ends the process with code.
[[noreturn]] void dos_exit(int code);
// The SIGTERM or SIGHUP that is waiting to end the program, 0 when none.
int dos_pending_signal();
// Ends the program when a signal is pending (the exit handlers run here,
// then the process dies by the signal); otherwise returns at once. Does
// nothing while the exit handlers are running already. Cheap: long loops
// call it at every step.
void dos_check_signal();
// While held (calls nest), dos_check_signal lets a pending signal wait:
// work that must not be left halfway (an archive kept around its deleter)
// holds it, and checks when it lets go.
void dos_hold_signals(bool hold);
// Whether the last captured child was stopped because of a signal (it did
// not end by itself within its grace time).
bool dos_child_stopped();
// The largest file the children started from now on may write (their
// RLIMIT_FSIZE: a write past it fails, and SIGXFSZ ends a child that does
// not catch it); 0 gives them the program's own limit.
void dos_set_child_file_limit(uint64_t bytes);
// How long a captured child may go on after a signal (5000 ms; tests
// shorten it).
void dos_set_captured_grace_ms(int ms);
// The read end of the signal pipe (-1 before dos_init): readable from the
// first SIGTERM or SIGHUP on, and never drained, so a poll that watches it
// wakes at once.
int dos_signal_fd();

// ------------------------------------------------- output by host path

// The list files a user names by host path ("dups.json", "../x",
// "/tmp/list"): what stands at the path now, seen without following a
// link as the last part. A missing file is fine when its directory is
// there and writable (else the call fails).
struct DosHostOutput {
    bool exists = false;
    bool is_link = false;
    bool is_dir = false;
    bool is_regular = false;
    bool read_only = false; // a file whose owner write bit is clear
    bool hidden = false;    // a name that begins with "."
};
int dos_host_output_probe(const char* host_path, DosHostOutput* out);
// Opens a host path for writing the list: created when missing, else
// written over (append false) or appended to. Never through a link as the
// last part, never a directory or a read-only file (DOS_E_ACCESS_DENIED).
// A FIFO or a character device is written as it is.
int dos_create_host_output(const char* host_path, bool append, int* handle);
// Removes a regular file by its host path (not a link, nothing else).
int dos_remove_host_output(const char* host_path);
// Takes back what was written through handle to a regular file since the
// file was start bytes long: it is cut back to start, and with remove it
// is removed too (an output written over that did not come out whole);
// devices, pipes and terminals are left alone.
int dos_take_back_output(int handle, uint32_t start, bool remove);

// ------------------------------------------------- host modes and folders

// Gives the file `to` the execute bits that `from` has (owner, group,
// other), so a program copied through the DOS view still runs on the host.
// Both are DOS paths; links are followed. 0 or a DOS error.
int dos_copy_run_bits(const char* from, const char* to);
// Makes a host directory and any missing parents (new ones with mode 0700,
// as per-user settings folders are made). The path is a host path because
// such folders (~/.config) often have no 8.3 name. 0 when it exists as a
// directory afterwards, else a DOS error.
int dos_make_host_dirs(const std::string& host_path);
// Whether the program could write the file at a DOS path: an existing file
// that is not read-only and that the host lets this user write, or a
// missing file in a directory the user may write into. Nothing is made.
bool dos_can_write(const char* path);
