// Shared state and helpers of the DOS layer's own files (not for others).
#pragma once

#include "platform/dos/dos.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace dosi {

struct Drive {
    bool mapped = false;
    std::string root; // canonical host directory, no trailing "/" (except "/")
    std::string cwd;  // DOS form below the root: "" or "PHOTOS\2019"
};

extern std::array<Drive, 26> g_drives;
extern int g_cur_drive; // -1 when no drive is mapped

// Error reporting: remember the DOS error (and the host errno behind it)
// and return it. from_errno also sets the critical-error flag for the
// errors DOS reports through its critical-error handler.
int fail(int dos_error, int host_errno = 0);
int fail_errno(int host_errno, int fallback = DOS_E_ACCESS_DENIED);
int ok();

// ------------------------------------------------------------------ names

// True when text (already upper case) is a valid 8.3 name.
bool valid_83(std::string_view name);
// True when text is a valid 8.3 pattern ("*" and "?" allowed).
bool valid_83_pattern(std::string_view name);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// The alias of a host name with number n ("My Photo.jpeg", 1 ->
// "MYPHOT~1.JPE"); rules above its definition.
std::string make_alias(std::string_view host_name, int n);

// Joins a host directory and a name.
std::string host_join(const std::string& dir, std::string_view name);

// Name tables per host directory, keyed by the directory's (device, inode);
// the memory rule is written in dos.h and above refresh in dos_names.cpp.
// An entry of a listing: where its host name and its DOS name lie in the
// directory's tables (pinned_name and pinned_host give them).
// A host object by device and inode, as a hash key.
struct HostKey {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const HostKey&) const = default;
    static HostKey of(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }
};
// The stamp of a stat result, and a time of a stamp as the host keeps it
// (whole seconds rounded down, nanoseconds from 0 to 999,999,999).
inline DosHostStamp stamp_of(const struct stat& st) {
    return {int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}
inline struct timespec timespec_of(int64_t ns) {
    int64_t sec = ns / 1000000000, rest = ns % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --sec;
    }
    return {time_t(sec), long(rest)};
}
struct HostKeyHash {
    size_t operator()(const HostKey& k) const {
        return size_t(k.dev * 0x9E3779B97F4A7C15ull ^ k.ino);
    }
};

struct DirName {
    uint32_t host;
    uint32_t dos;
};
// Keeps the tables a listing's names lie in for as long as it is held,
// whatever the layer does with its tables meanwhile.
struct NameTable;
struct NameCursor;
struct DirPin {
    std::shared_ptr<const NameTable> tables[2];
};
// A DOS name of a listing (the view stays good while the pin is held).
std::string_view pinned_name(const DirPin& pin, uint32_t ref);
// A host name of a listing, NUL-terminated. The tables may hold it packed:
// the view stays good until cur reads another name. Each thread reads
// through a cursor of its own.
std::string_view pinned_host(const DirPin& pin, uint32_t ref, NameCursor* cur);
// Reads a directory (dst: its stat result) and gives its present entries,
// sorted bytewise by host name, with their DOS names (every present host
// name has one afterwards). false when the directory cannot be read. pin
// holds the tables the names lie in. dir_fd gets the descriptor the
// directory was read through (the caller closes it). ahead: the
// directory's names read ahead, taken instead of reading it (no dir_fd then).
struct AheadListing;
bool dir_list(const std::string& host_dir, const struct stat& dst, std::vector<DirName>* present,
              int* dir_fd, DirPin* pin, const AheadListing* ahead = nullptr);
// Looks a DOS name up in a host directory: the host name bound to it, when
// that entry exists now (lstat). Returns false otherwise.
bool dir_lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name);
// dir_lookup for a directory whose stat result the caller has already;
// st gets the entry's stat (follow) or lstat (!follow) result.
bool dir_find(const std::string& host_dir, const struct stat& dir_st, const std::string& dos_name,
              std::string* host_name, struct stat* st, bool follow);
// The DOS name of an existing host entry of a directory ("" when none).
std::string dir_dos_name(const std::string& host_dir, const std::string& host_name);
// Whether a host entry whose name equals name ignoring case stands in the
// directory, told without reading it: 1 yes, 0 no, -1 when the layer cannot
// tell (the directory changed or was never read in this run). dst is the
// directory's stat result taken in the same request; just_read: the
// caller read the directory a moment ago, in that request, so that its
// tables stand for it whatever its modification time.
int dir_holds_folded(const std::string& host_dir, std::string_view name, const struct stat& dst,
                     bool just_read);
// How many times the layer has read a directory in this process (a caller
// compares two counts to tell whether a lookup read one).
uint64_t dir_reads();
// Directories the name caches hold something of (bounded, whatever the tree).
size_t dir_cache_entries();
// How many directories holding nothing of their own are kept at most
// (kMaxBareDirs); tests make it small.
constexpr size_t kMaxBareDirs = 4096;
void set_bare_dir_bound(size_t n);
// Binds dos_name to host_name in the directory's cache for an entry about
// to be created through the DOS view (see dos_create).
void dir_bind_new(const std::string& host_dir, const std::string& dos_name,
                  const std::string& host_name);

// True for a device number that holds a pseudo file system.
bool pseudo_fs(dev_t dev, const std::string& host_path);
// Whether an entry with this lstat/stat result shows in the DOS view:
// regular files of any size and directories that are not on a pseudo file
// system.
bool visible_kind(const struct stat& st, const std::string& host_path);

// ------------------------------------------------------------------ paths

struct Resolved {
    int drive = -1;
    std::vector<std::string> parts; // DOS components below the root
    std::string dos;                // "C:\A\B"
    std::string host;               // host path of the last part
    std::string host_dir;           // host path of its directory
    std::string dos_name;           // last DOS component ("" at the root)
    std::string host_name;          // its host name (lower case when new)
    bool exists = false;            // last part exists on the host (lstat)
    struct stat st = {};            // its lstat (stat with follow_last) result when it exists
    struct stat dir_st = {};        // stat result of host_dir (below the root)
    int last_errno = 0;             // why it does not: ENOENT, or the host's error for its name
    bool dir_read = false;          // host_dir was read for the lookup of the last part
};
// Parses a DOS path into drive and components (".", ".." applied, of any
// length: the paths a scan reaches have no limit; the paths the user types
// are held to 67 characters by dos_truename). last_wild allows wildcards
// in the last component.
int parse_path(const char* path, bool last_wild, Resolved* r);
// parse_path, then walks the host: every part but the last must exist (as
// a directory, through links); the last need not. With follow_last, the
// last part counts as existing when its target does (stat, not lstat).
int resolve(const char* path, bool last_wild, Resolved* r, bool follow_last = false);
// resolve without looking the last part up: its directory only (exists is
// false, host_name its lower case form), for callers that read or lock
// that directory themselves.
int resolve_dir_of(const char* path, Resolved* r);
// The canonical form (links resolved) of the host paths met in one
// request, by path: several paths of one request (the entries of a PATH)
// share the directories on their way, and each is asked of the host once.
struct CanonMemo {
    std::unordered_map<std::string, std::string> resolved; // "" when it cannot be
};
// dos_from_host, with the canonical forms kept in memo (nullptr: none).
int from_host(std::string_view host_path, char out[DOS_PATH_FIELD], CanonMemo* memo);
// dos_rmdir of a path resolved (not following its last part) a moment ago.
int remove_dir(const Resolved& r);
// Host path of a DOS path for a child's word: existing parts through their
// names, the rest in lower case. False when it is not a DOS path.
bool lenient_host_path(const char* path, std::string* host);

// Host time stamps may be coarser than the changes they record: a
// modification time younger than two seconds when a directory is read may
// stay the same after a change that follows at once, so such a reading is
// never taken as "unchanged" later. settled: the time is two seconds old.
bool settled(const struct timespec& mtime);
bool same_time(const struct timespec& a, const struct timespec& b);
// The monotonic clock in nanoseconds.
int64_t monotonic_ns();

// A directory of this many entries or more has its entries' stats spread
// over the workers; fewer are not worth the threads.
constexpr size_t kParallelStats = 512;

// Calls each(name, length) for every entry of the open directory fd but
// "." and "..", in the order the host gives them; each returns false to
// stop. false when the host reported an error (the entries before it were
// given).
template <class Each> bool for_each_entry(int fd, Each&& each) {
    alignas(8) char buf[32768];
    for (;;) {
        const ssize_t got = getdents64(fd, buf, sizeof buf);
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            at += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (!each(n, strlen(n))) return true;
        }
    }
}

// The names in the open directory dir but "." and "..", read through dir
// itself (its position moves; the callers only use it for calls relative
// to it). An error ends the listing as the end does. Never inlined: the
// recursive emptiers that call it would hold its reading buffer on every
// level.
[[gnu::noinline]] std::vector<std::string> entry_names(int dir);

// Resolved directories: the host path and identity of a drive's directory
// named by its DOS parts, used while a stat of that host path still shows
// the same device and inode. Forgotten whenever the layer binds a name or
// renames or removes a directory, and when a table built again may have
// changed a name.
void dir_paths_forget();

// The host working directory follows the current drive's directory.
void follow_cwd();

// ------------------------------------------------ listings read ahead

// The lstat result of an entry read ahead, as much of it as a listing uses.
struct AheadStat {
    int32_t rc = -1; // the lstat's return
    uint32_t mode = 0;
    int64_t size = 0;
    int64_t mtime = 0;
    DosHostStamp stamp;
    uint64_t dev = 0;
    uint64_t ino = 0;
    void to(struct stat* st) const; // the fields above, the rest zero
};

// A directory's names, each ended by a NUL in text, at offsets sorted
// bytewise by name, with the lstat of each (stats[i] belongs to at[i])
// unless the directory was too large for them.
struct AheadListing {
    struct stat dir_st = {}; // of the directory, taken before its names
    int64_t taken_ns = 0;
    bool stated = false; // stats holds every entry's lstat
    std::vector<char> text;
    std::vector<uint32_t> at;
    std::vector<AheadStat> stats;
    std::string_view name(uint32_t offset) const;
};

struct AheadChild {
    std::string host_path;
    HostKey key = {};
    int64_t size = 0; // the directory's size, a measure of its entries
};

// A search of the directory dir_st begins: the walk moves to it, and its
// listing read ahead comes back when one is held and still true.
std::unique_ptr<AheadListing> ahead_enter(const struct stat& dir_st);
// A search that lists a directory with its subdirectories (every name,
// directories included) gives them, in the order it returns them.
void ahead_push(const struct stat& dir_st, std::vector<AheadChild>&& children);
// Reads the next directories of the walk on the workers when the next one
// is not read yet.
void ahead_fill();
// Forgets everything read ahead (the layer changed a name or a file, or a
// program ran); the walk goes on, and what it meets next is read again.
void ahead_forget();
// Forgets the walk as well (a search left it, or the caches are reset).
void ahead_end_walk();
// How many listings read ahead searches have taken in this run.
size_t ahead_taken();

// --------------------------------------------------------------- others

// Notes (on) which files the open handles keep others from reading, for
// readers on worker threads, or (off) lets readers look at the handles
// themselves again.
void note_read_denials(bool on);
// A batch the workers work through while the calling thread goes on, the
// program thread's own (at most one at a time; dos_parallel_for and the
// next start finish it first). work runs on the workers only, or here
// when there are none. parallel_done: nothing of it is left to run;
// parallel_finish takes what the workers have not begun and waits for them.
void parallel_start(size_t count, void (*work)(void* context, size_t index), void* context);
bool parallel_done();
void parallel_finish();
// True on a worker thread that has a table of descriptors of its own: a
// descriptor the program thread opened is not valid there.
extern thread_local bool t_own_files;

void init_env_view(CanonMemo* memo = nullptr);
void reset_handles();
// Host descriptor of an open DOS handle, -1 when it is not open.
int handle_fd(int handle);
void reset_finds();
void reset_caches();
// Lets go of the temporary objects this run holds (a new run of dos_init).
void reset_temps();
void install_signals();
bool device_name(std::string_view dos_name, std::string* dev); // "NUL", "PRN"

// Converts a host environment value for the PATH variable (helper shared
// by the environment view and dos_search_program).
std::vector<std::string> dos_path_entries();

} // namespace dosi
