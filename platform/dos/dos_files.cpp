// Handles, devices, attributes, time stamps and find-first/next.
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_name_pack.h"

#include <algorithm>
#include <memory>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace dosi;

namespace {

// One DOS handle over a host descriptor. Handles 0, 1 and 2 are always the
// host's descriptors 0, 1 and 2, so redirecting the standard output with
// dos_force_dup redirects what a child inherits.
struct Handle {
    int fd = -1;
    bool device = false;
    pid_t printer = -1; // lpr reading the other end of the pipe
    uint8_t access = DOS_OPEN_READWRITE;
    uint8_t share = DOS_SHARE_COMPAT;
    bool has_id = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool sequential = false; // a regular file read once from start to end
};

constexpr int kMaxHandles = 255;
std::array<Handle, kMaxHandles> g_handles;
bool g_handles_ready = false;
// Every handle ever given lies below this: the checks that look at every
// open handle (one for each file a scan reads) look no further.
int g_handles_top = 3;

void note_given(int h) {
    if (h >= g_handles_top) g_handles_top = h + 1;
}

void init_std_handles() {
    for (int i = 0; i < 3; ++i) {
        g_handles[i] = Handle{};
        g_handles[i].fd = i;
        g_handles[i].access = i == 0 ? DOS_OPEN_READ : DOS_OPEN_WRITE;
        struct stat st;
        g_handles[i].device = isatty(i) || (fstat(i, &st) == 0 && S_ISCHR(st.st_mode));
    }
    g_handles_ready = true;
}

Handle* get(int h) {
    if (!g_handles_ready) init_std_handles();
    if (h < 0 || h >= kMaxHandles || g_handles[h].fd < 0) return nullptr;
    return &g_handles[h];
}

int alloc_handle(const Handle& proto, int* out) {
    if (!g_handles_ready) init_std_handles();
    for (int h = 3; h < kMaxHandles; ++h) {
        if (g_handles[h].fd < 0) {
            g_handles[h] = proto;
            note_given(h);
            *out = h;
            return DOS_OK;
        }
    }
    close(proto.fd);
    return fail(DOS_E_TOO_MANY_OPEN, EMFILE);
}

void release(Handle& hd) {
    int fd = hd.fd;
    pid_t child = hd.printer;
    hd = Handle{};
    if (fd >= 0) close(fd);
    if (child > 0) {
        for (const Handle& o : g_handles)
            if (o.fd >= 0 && o.printer == child) return; // another handle still feeds it
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Share modes are kept per handle and enforced among this process's own
// handles only (the host has no mandatory locks): an open fails with
// DOS_E_SHARING when an open handle of the same file denies the access
// asked for, or the share mode asked for denies the access of an open
// handle. Compatibility mode counts as deny-none.
bool share_conflict(const struct stat& st, uint8_t access, uint8_t share) {
    auto denies_read = [](uint8_t s) {
        return s == DOS_SHARE_DENY_ALL || s == DOS_SHARE_DENY_READ;
    };
    auto denies_write = [](uint8_t s) {
        return s == DOS_SHARE_DENY_ALL || s == DOS_SHARE_DENY_WRITE;
    };
    bool reads = access != DOS_OPEN_WRITE;
    bool writes = access != DOS_OPEN_READ;
    for (int h = 0; h < g_handles_top; ++h) {
        const Handle& o = g_handles[size_t(h)];
        if (o.fd < 0 || !o.has_id || o.dev != st.st_dev || o.ino != st.st_ino) continue;
        bool o_reads = o.access != DOS_OPEN_WRITE;
        bool o_writes = o.access != DOS_OPEN_READ;
        if ((reads && denies_read(o.share)) || (writes && denies_write(o.share))) return true;
        if ((o_reads && denies_read(share)) || (o_writes && denies_write(share))) return true;
    }
    return false;
}

std::string last_component(const char* path) {
    std::string_view p(path);
    size_t cut = p.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? p : p.substr(cut + 1));
}

// The host's lpr, searched along the host PATH.
std::string find_lpr() {
    const char* path = getenv("PATH");
    std::string_view s(path ? path : "/usr/bin:/bin");
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find(':', i);
        if (j == std::string_view::npos) j = s.size();
        std::string dir(s.substr(i, j - i));
        i = j + 1;
        if (dir.empty() || dir[0] != '/') continue;
        std::string p = host_join(dir, "lpr");
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

// NUL is /dev/null. PRN and LPT1..LPT3 are the printer: the host file named
// by TWNPRN (opened for appending, created when missing, so several print
// jobs follow each other), else a pipe into the host's lpr, started without
// a shell with its output discarded. When TWNPRN is set but cannot be
// opened, or lpr is not installed, the open fails (DOS_E_FILE_NOT_FOUND or
// the host's error).
int open_device(const std::string& dev, int* handle) {
    Handle hd;
    hd.device = true;
    hd.access = DOS_OPEN_READWRITE;
    if (dev == "NUL") {
        hd.fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (hd.fd < 0) return fail_errno(errno);
        return alloc_handle(hd, handle);
    }
    hd.access = DOS_OPEN_WRITE;
    const char* prn = getenv("TWNPRN");
    if (prn && *prn) {
        hd.fd = open(prn, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
        if (hd.fd < 0) return fail_errno(errno, DOS_E_FILE_NOT_FOUND);
        return alloc_handle(hd, handle);
    }
    std::string lpr = find_lpr();
    if (lpr.empty()) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return fail_errno(errno);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t def;
    sigemptyset(&def);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP})
        sigaddset(&def, s);
    posix_spawnattr_setsigdefault(&at, &def);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>("lpr"), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, lpr.c_str(), &fa, &at, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    close(p[0]);
    if (rc != 0) {
        close(p[1]);
        return fail(DOS_E_FILE_NOT_FOUND, rc);
    }
    hd.fd = p[1];
    hd.printer = pid;
    return alloc_handle(hd, handle);
}

uint8_t attr_of(const struct stat& st, std::string_view host_name) {
    uint8_t a = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
    if (!host_name.empty() && host_name[0] == '.') a |= DOS_ATTR_HIDDEN;
    return a;
}

int create_file(const char* path, uint8_t attr, int* handle, bool must_be_new) {
    std::string dev;
    if (path && device_name(last_component(path), &dev)) {
        if (must_be_new) return fail(DOS_E_FILE_EXISTS, EEXIST);
        return open_device(dev, handle);
    }
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (r.parts.empty()) return fail(DOS_E_ACCESS_DENIED, EISDIR);
    Handle hd;
    hd.access = DOS_OPEN_READWRITE;
    struct stat st;
    if (r.exists) {
        if (lstat(r.host.c_str(), &st) != 0) return fail_errno(errno);
        if (!S_ISREG(st.st_mode))
            return fail(DOS_E_ACCESS_DENIED, S_ISLNK(st.st_mode) ? ELOOP : EISDIR);
        if (must_be_new) return fail(DOS_E_FILE_EXISTS, EEXIST);
        if (!(st.st_mode & S_IWUSR)) return fail(DOS_E_ACCESS_DENIED, EACCES);
        if (share_conflict(st, DOS_OPEN_READWRITE, DOS_SHARE_COMPAT)) return fail(DOS_E_SHARING);
        hd.fd =
            open(r.host.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (hd.fd < 0) return fail_errno(errno);
    } else {
        // The lower-case host name may exist under another DOS name (beside
        // a name that differs only in case): never overwrite that one.
        if (lstat(r.host.c_str(), &st) == 0)
            return fail(must_be_new ? DOS_E_FILE_EXISTS : DOS_E_ACCESS_DENIED, EEXIST);
        hd.fd = open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                     0666);
        if (hd.fd < 0)
            return fail_errno(errno, must_be_new ? DOS_E_FILE_EXISTS : DOS_E_ACCESS_DENIED);
        dir_bind_new(r.host_dir, r.dos_name, r.host_name);
    }
    fcntl(hd.fd, F_SETFL, fcntl(hd.fd, F_GETFL) & ~O_NONBLOCK);
    if (fstat(hd.fd, &st) == 0) {
        hd.has_id = true;
        hd.dev = st.st_dev;
        hd.ino = st.st_ino;
        if (attr & DOS_ATTR_READONLY) fchmod(hd.fd, st.st_mode & 07555);
    }
    return alloc_handle(hd, handle);
}

// Find-first snapshots: the entries of one search, taken when it starts.
// One entry of a listing snapshot, in 48 bytes, as a directory of many
// entries holds many: its DOS block but the name (the size in 64 bits),
// the host identity and stamp of what it names (the device as its place
// among the snapshot's devices), and where its host name and its DOS name
// lie in the directory's tables, which the snapshot holds ("." and ".."
// stand for themselves).
struct FoundEntry {
    uint32_t ino[2];
    uint32_t stamp[4]; // mtime_ns, ctime_ns, low words first
    uint32_t size[2];  // low and high 32 bits
    uint16_t time;
    uint16_t date;
    uint32_t host;
    uint32_t dos;
    uint16_t dev;
    uint8_t attrib;
};
static_assert(sizeof(FoundEntry) == 48);
constexpr uint32_t kDotRef = 0xFFFFFFFFu, kDotDotRef = 0xFFFFFFFEu;
constexpr uint16_t kMoreDevs = 0xFFFF; // the device is in more_devs

struct Snapshot {
    DirPin pin;
    std::vector<FoundEntry> entries;
    std::vector<uint64_t> devs;                           // most often one
    std::vector<std::pair<uint32_t, uint64_t>> more_devs; // entry, device: past 65,535 devices
    uint16_t last_dev = 0;
    NameCursor cur; // reads the host names in order
    void add(const DosFindBlock& block, uint64_t size, uint32_t host, uint32_t dos,
             const DosHostId& id, const DosHostStamp& stamp) {
        const auto m = uint64_t(stamp.mtime_ns), c = uint64_t(stamp.ctime_ns);
        FoundEntry e{{static_cast<uint32_t>(id.ino), static_cast<uint32_t>(id.ino >> 32)},
                     {uint32_t(m), uint32_t(m >> 32), uint32_t(c), uint32_t(c >> 32)},
                     {static_cast<uint32_t>(size), static_cast<uint32_t>(size >> 32)},
                     block.time,
                     block.date,
                     host,
                     dos,
                     0,
                     block.attrib};
        if (last_dev < devs.size() && devs[last_dev] == id.dev) {
            e.dev = last_dev;
        } else if (auto it = std::find(devs.begin(), devs.end(), id.dev); it != devs.end()) {
            e.dev = last_dev = static_cast<uint16_t>(it - devs.begin());
        } else if (devs.size() < kMoreDevs) {
            devs.push_back(id.dev);
            e.dev = last_dev = static_cast<uint16_t>(devs.size() - 1);
        } else {
            e.dev = kMoreDevs;
            more_devs.emplace_back(static_cast<uint32_t>(entries.size()), id.dev);
        }
        entries.push_back(e);
    }
    uint64_t dev_of(size_t i) const {
        const FoundEntry& e = entries[i];
        if (e.dev != kMoreDevs) return devs[e.dev];
        auto it = std::lower_bound(
            more_devs.begin(), more_devs.end(), i,
            [](const std::pair<uint32_t, uint64_t>& m, size_t at) { return m.first < at; });
        return it->second;
    }
};

void fill_name(DosFindBlock* b, std::string_view name) {
    memset(b->name, 0, sizeof b->name);
    memcpy(b->name, name.data(), std::min<size_t>(name.size(), 12));
}

void set_found(DosFind* dta, Snapshot& snap, size_t i) {
    const FoundEntry& e = snap.entries[i];
    DosFindBlock& b = dta->found;
    b.attrib = e.attrib;
    b.time = e.time;
    b.date = e.date;
    dta->size = uint64_t(e.size[0]) | uint64_t(e.size[1]) << 32;
    b.size = saturated_size(dta->size);
    const bool dot = e.host == kDotRef || e.host == kDotDotRef;
    fill_name(&b, dot ? (e.host == kDotRef ? "." : "..") : pinned_name(snap.pin, e.dos));
    if (dot)
        dta->host_name.assign(e.host == kDotRef ? "." : "..");
    else
        dta->host_name.assign(pinned_host(snap.pin, e.host, &snap.cur));
    dta->id = DosHostId{snap.dev_of(i), uint64_t(e.ino[0]) | uint64_t(e.ino[1]) << 32};
    dta->stamp = DosHostStamp{int64_t(uint64_t(e.stamp[0]) | uint64_t(e.stamp[1]) << 32),
                              int64_t(uint64_t(e.stamp[2]) | uint64_t(e.stamp[3]) << 32)};
}

DosHostId id_of(const struct stat& st) {
    return DosHostId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

struct FindSlot {
    bool used = false;
    const DosFind* owner = nullptr;
    Snapshot snap;
    size_t next = 0;
};
std::vector<FindSlot> g_finds;

// DOS matching: name and pattern as 8 + 3 blank-padded fields; "*" fills
// the rest of its field with "?"; "?" matches any character, a blank too.
// So "*.*" matches every name, "*" only names without extension.
std::string fcb_form(std::string_view s, bool pattern) {
    std::string out(11, ' ');
    if (!pattern && (s == "." || s == "..")) {
        out.replace(0, s.size(), s);
        return out;
    }
    size_t dot = s.find('.');
    std::string_view parts[2] = {s.substr(0, dot),
                                 dot == std::string_view::npos ? "" : s.substr(dot + 1)};
    size_t base[2] = {0, 8}, len[2] = {8, 3};
    for (int k = 0; k < 2; ++k) {
        size_t i = 0;
        for (char c : parts[k]) {
            if (i >= len[k]) break;
            if (pattern && c == '*') {
                while (i < len[k])
                    out[base[k] + i++] = '?';
                break;
            }
            out[base[k] + i++] = c;
        }
    }
    return out;
}

bool fcb_match(const std::string& pat, const std::string& name) {
    for (size_t i = 0; i < 11; ++i)
        if (pat[i] != '?' && pat[i] != name[i]) return false;
    return true;
}

// Hidden, system and directory entries come only when the mask asks for
// them; read-only and archive entries always.
// A mask of the volume bit alone asks for the volume label only, and no
// drive here has one.
bool mask_allows(uint8_t attr, uint8_t mask) {
    if (mask == DOS_ATTR_VOLUME) return false;
    uint8_t special = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    return (special & ~mask) == 0;
}

uint64_t size_of(const struct stat& st) {
    return S_ISDIR(st.st_mode) || st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
}

void fill_block(DosFindBlock* b, const struct stat& st, uint8_t attr, std::string_view name) {
    b->attrib = attr;
    uint16_t t, d;
    dos_pack_time(st.st_mtime, &t, &d);
    b->time = t;
    b->date = d;
    b->size = saturated_size(size_of(st));
    fill_name(b, name);
}

// The lstat results of a listing's entries, taken a batch at a time; a
// large batch is spread over the worker threads, which only ask the host
// (the results are gathered before the listing goes on).
struct EntryStat {
    int rc;
    struct stat st;
};
constexpr size_t kStatBatch = 4096;
constexpr size_t kStatChunk = 64; // entries per worker call

struct StatWork {
    int dfd;
    const std::string* dir;
    const DirPin* pin;
    const DirName* entries;
    size_t count;
    EntryStat* out;
};

void stat_one(const StatWork& w, int dfd, size_t i, NameCursor* cur) {
    const std::string_view host = pinned_host(*w.pin, w.entries[i].host, cur);
    w.out[i].rc = dfd >= 0 ? fstatat(dfd, host.data(), &w.out[i].st, AT_SYMLINK_NOFOLLOW)
                           : lstat(host_join(*w.dir, host).c_str(), &w.out[i].st);
}

void stat_chunk(void* context, size_t chunk) {
    const StatWork& w = *static_cast<const StatWork*>(context);
    const size_t end = std::min(w.count, (chunk + 1) * kStatChunk);
    NameCursor cur;
    // A worker with descriptors of its own opens the directory itself (its
    // number may well be the caller's, in the other table).
    const bool own = w.dfd >= 0 && t_own_files;
    const int dfd = own ? open(w.dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : w.dfd;
    for (size_t i = chunk * kStatChunk; i < end; ++i)
        stat_one(w, dfd, i, &cur);
    if (own && dfd >= 0) close(dfd);
}

constexpr int kNotAsked = 1; // rc of an entry a worker left out

void stat_entries(int dfd, const std::string& dir, const DirPin& pin, const DirName* entries,
                  size_t count, EntryStat* out) {
    StatWork w{dfd, &dir, &pin, entries, count, out};
    NameCursor cur;
    if (count < kParallelStats) {
        for (size_t i = 0; i < count; ++i)
            stat_one(w, w.dfd, i, &cur);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        out[i].rc = kNotAsked;
    dos_parallel_for((count + kStatChunk - 1) / kStatChunk, stat_chunk, &w);
    // Calls a pending signal kept from starting are made here.
    for (size_t i = 0; i < count; ++i)
        if (out[i].rc == kNotAsked) stat_one(w, w.dfd, i, &cur);
}

// The lstat results of a batch of present entries from a listing read
// ahead (both in bytewise order of host names; *at walks the listing). An
// entry the listing lacks is asked of the host.
void ahead_stats(const AheadListing& ahead, size_t* at, const std::string& dir, const DirPin& pin,
                 const DirName* entries, size_t count, EntryStat* out) {
    NameCursor cur;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view host = pinned_host(pin, entries[i].host, &cur);
        size_t& k = *at;
        while (k < ahead.at.size() && ahead.name(ahead.at[k]) < host)
            ++k;
        if (k < ahead.at.size() && ahead.name(ahead.at[k]) == host) {
            out[i].rc = ahead.stats[k].rc;
            ahead.stats[k].to(&out[i].st);
        } else {
            out[i].rc = lstat(host_join(dir, host).c_str(), &out[i].st);
        }
    }
}

void free_slot(DosFind* dta) {
    if (dta->slot >= 0 && dta->slot < static_cast<int32_t>(g_finds.size()) &&
        g_finds[dta->slot].owner == dta) {
        g_finds[dta->slot] = FindSlot{};
    }
    dta->slot = -1;
}

} // namespace

namespace dosi {

bool device_name(std::string_view name, std::string* dev) {
    const std::string_view base = name.substr(0, name.find('.'));
    if (base.size() != 3 && base.size() != 4) return false;
    std::string u = upper(base);
    if (u == "NUL" || u == "PRN" || u == "LPT1" || u == "LPT2" || u == "LPT3") {
        *dev = u;
        return true;
    }
    return false;
}

void reset_handles() {
    if (!g_handles_ready) init_std_handles();
    for (int h = 3; h < kMaxHandles; ++h)
        if (g_handles[h].fd >= 0) release(g_handles[h]);
    for (int i = 0; i < 3; ++i)
        if (g_handles[i].fd < 0) g_handles[i].fd = i;
}

void reset_finds() {
    g_finds.clear();
}

int handle_fd(int handle) {
    Handle* hd = get(handle);
    return hd ? hd->fd : -1;
}

} // namespace dosi

// ------------------------------------------------------------------ files

int dos_create(const char* path, uint8_t attr, int* handle) {
    dosi::ahead_forget(); // names or contents may change
    return create_file(path, attr, handle, false);
}
int dos_create_new(const char* path, uint8_t attr, int* handle) {
    dosi::ahead_forget(); // names or contents may change
    return create_file(path, attr, handle, true);
}

// Opening a file named through a link opens the link's target. A file
// whose read-only attribute is set cannot be opened for writing (also for
// root, whom the host would let write).
namespace {

// The part of dos_open after the name is resolved: st is the stat of what
// host names (a link's target).
int open_resolved(const std::string& host, struct stat st, uint8_t acc, uint8_t share,
                  int* handle) {
    int flags = acc == DOS_OPEN_READ ? O_RDONLY : acc == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR;
    if (S_ISDIR(st.st_mode)) return fail(DOS_E_ACCESS_DENIED, EISDIR);
    if (!visible_kind(st, host)) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    if (acc != DOS_OPEN_READ && !(st.st_mode & S_IWUSR)) return fail(DOS_E_ACCESS_DENIED, EACCES);
    if (acc != DOS_OPEN_READ) ahead_forget(); // its size and date may change
    if (share_conflict(st, acc, share)) return fail(DOS_E_SHARING);
    Handle hd;
    hd.access = acc;
    hd.share = share;
    hd.fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (hd.fd < 0) return fail_errno(errno);
    if (fstat(hd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(hd.fd);
        return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    }
    fcntl(hd.fd, F_SETFL, 0); // no O_NONBLOCK (nor any other status flag) from now on
    hd.has_id = true;
    hd.dev = st.st_dev;
    hd.ino = st.st_ino;
    return alloc_handle(hd, handle);
}

bool open_mode_valid(uint8_t mode) {
    return (mode & 0x07) <= DOS_OPEN_READWRITE && (mode & 0x70) <= DOS_SHARE_DENY_NONE;
}

} // namespace

int dos_open(const char* path, uint8_t mode, int* handle) {
    if (!open_mode_valid(mode)) return fail(DOS_E_INVALID_ACCESS, EINVAL);
    std::string dev;
    if (path && device_name(last_component(path), &dev)) return open_device(dev, handle);
    Resolved r;
    if (int e = resolve(path, false, &r, true)) return e;
    if (!r.exists) // a link whose target is missing, looping or out of reach
        return r.last_errno && r.last_errno != ENOENT ? fail_errno(r.last_errno)
                                                      : fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    return open_resolved(r.host, r.st, mode & 0x07, mode & 0x70, handle);
}

int dos_open_host(const char* host_path, uint8_t mode, int* handle) {
    if (!open_mode_valid(mode)) return fail(DOS_E_INVALID_ACCESS, EINVAL);
    if (!host_path || host_path[0] != '/') return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    struct stat st;
    if (stat(host_path, &st) != 0) return fail_errno(errno, DOS_E_FILE_NOT_FOUND);
    return open_resolved(host_path, st, mode & 0x07, mode & 0x70, handle);
}

namespace {

// The files an open DOS handle keeps others from reading, noted before
// readers run on worker threads (which never look at the handle table).
std::vector<std::pair<dev_t, ino_t>> g_read_denied;
bool g_readers_noted = false;

bool read_denied(const struct stat& st) {
    if (!g_readers_noted) return share_conflict(st, DOS_OPEN_READ, DOS_SHARE_COMPAT);
    for (const auto& [dev, ino] : g_read_denied)
        if (dev == st.st_dev && ino == st.st_ino) return true;
    return false;
}

// Opens a host file to read it through, as both the sequential handles and
// the workers' readers do: a regular file of any size, not kept from being
// read by a handle. O_NONBLOCK keeps a FIFO put in the file's place from
// blocking the open; on the regular file that is all it can name, reads
// ignore it. Touches no state of the layer, so workers use it too.
struct ReadOpen {
    int fd = -1;
    struct stat st = {};
    int call_errno = 0; // the open (at_open) or its status failed with this
    bool at_open = false;
    int error = DOS_OK; // else a refusal, standing for error_errno
    int error_errno = 0;
};

ReadOpen open_to_read(const char* host_path) {
    ReadOpen r;
    r.fd = open(host_path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (r.fd < 0) {
        r.call_errno = errno;
        r.at_open = true;
        return r;
    }
    if (fstat(r.fd, &r.st) != 0) {
        r.call_errno = errno;
    } else if (S_ISDIR(r.st.st_mode)) {
        r.error = DOS_E_ACCESS_DENIED;
        r.error_errno = EISDIR;
    } else if (!S_ISREG(r.st.st_mode)) {
        r.error = DOS_E_FILE_NOT_FOUND;
        r.error_errno = ENOENT;
    } else if (read_denied(r.st)) {
        r.error = DOS_E_SHARING;
    }
    if (r.call_errno != 0 || r.error != DOS_OK) {
        close(r.fd);
        r.fd = -1;
        return r;
    }
    // A small file is read by the kernel's first read-ahead anyway.
    if (r.st.st_size > 256 * 1024) posix_fadvise(r.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return r;
}

} // namespace

int dos_open_host_sequential(const char* host_path, int* handle) {
    if (!host_path || host_path[0] != '/') return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    const ReadOpen r = open_to_read(host_path);
    if (r.call_errno != 0)
        return fail_errno(r.call_errno, r.at_open ? DOS_E_FILE_NOT_FOUND : DOS_E_ACCESS_DENIED);
    if (r.error != DOS_OK) return fail(r.error, r.error_errno);
    Handle hd;
    hd.fd = r.fd;
    hd.access = DOS_OPEN_READ;
    hd.share = DOS_SHARE_COMPAT;
    hd.has_id = true;
    hd.dev = r.st.st_dev;
    hd.ino = r.st.st_ino;
    hd.sequential = true;
    return alloc_handle(hd, handle);
}

// ------------------------------------------------------------- readers

void dosi::note_read_denials(bool on) {
    g_read_denied.clear();
    g_readers_noted = on;
    if (!on) return;
    for (const Handle& o : g_handles)
        if (o.fd >= 0 && o.has_id &&
            (o.share == DOS_SHARE_DENY_ALL || o.share == DOS_SHARE_DENY_READ))
            g_read_denied.emplace_back(o.dev, o.ino);
}

int dos_reader_open(const char* host_path, DosReader* reader) {
    reader->fd = -1;
    reader->size = 0;
    if (!host_path || host_path[0] != '/') return DOS_E_PATH_NOT_FOUND;
    const ReadOpen r = open_to_read(host_path);
    if (r.call_errno != 0)
        return r.call_errno == EACCES || r.call_errno == EPERM || !r.at_open ? DOS_E_ACCESS_DENIED
                                                                             : DOS_E_FILE_NOT_FOUND;
    if (r.error != DOS_OK) return r.error;
    reader->fd = r.fd;
    reader->size = uint64_t(r.st.st_size);
    return DOS_OK;
}

int dos_reader_read_at(DosReader* reader, uint64_t offset, void* buf, uint32_t count,
                       uint32_t* done) {
    *done = 0;
    if (reader->fd < 0) return DOS_E_INVALID_HANDLE;
    auto* p = static_cast<uint8_t*>(buf);
    while (*done < count) {
        ssize_t n = pread(reader->fd, p + *done, count - *done, off_t(offset) + *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return *done ? DOS_OK : DOS_E_GENERAL_FAILURE;
        if (n == 0) break;
        *done += uint32_t(n);
        // A regular file gives less only at its end: no read to be told so.
        if (uint32_t(n) < count - (*done - uint32_t(n))) break;
    }
    return DOS_OK;
}

void dos_reader_close(DosReader* reader) {
    if (reader->fd >= 0) close(reader->fd);
    reader->fd = -1;
}

int dos_handle_id(int handle, DosHostId* id) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (!hd->has_id) return fail(DOS_E_INVALID_HANDLE, EBADF);
    *id = DosHostId{static_cast<uint64_t>(hd->dev), static_cast<uint64_t>(hd->ino)};
    return DOS_OK;
}

bool dos_host_path_is_real(const char* host_path) {
    if (!host_path || host_path[0] != '/') return false;
    char buf[PATH_MAX];
    return realpath(host_path, buf) && std::strcmp(buf, host_path) == 0;
}

int dos_host_stat(const char* host_path, DosHostStat* out) {
    struct stat st;
    if (!host_path || stat(host_path, &st) != 0)
        return fail_errno(host_path ? errno : ENOENT, DOS_E_FILE_NOT_FOUND);
    out->id = DosHostId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    out->size = static_cast<uint64_t>(st.st_size);
    out->mtime = st.st_mtime;
    out->stamp = stamp_of(st);
    out->is_dir = S_ISDIR(st.st_mode);
    out->is_regular = S_ISREG(st.st_mode);
    out->links = static_cast<uint64_t>(st.st_nlink);
    return DOS_OK;
}

std::string dos_drive_host_root(int drive) {
    if (drive < 0 || drive >= 26 || !g_drives[drive].mapped) return std::string();
    return g_drives[drive].root;
}

// Closing a standard handle points its host descriptor at /dev/null (so no
// later file takes its number and is handed to children as their output);
// dos_force_dup can bring it back.
int dos_close(int handle) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (handle < 3) {
        int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nul >= 0) {
            dup2(nul, handle);
            close(nul);
        }
        *hd = Handle{};
        return DOS_OK;
    }
    release(*hd);
    return DOS_OK;
}

int dos_read(int handle, void* buf, uint32_t count, uint32_t* done) {
    *done = 0;
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (hd->access == DOS_OPEN_WRITE && handle >= 3) return fail(DOS_E_ACCESS_DENIED, EBADF);
    auto* p = static_cast<uint8_t*>(buf);
    while (*done < count) {
        ssize_t n = read(hd->fd, p + *done, count - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return *done ? DOS_OK : fail_errno(errno);
        if (n == 0) break;
        *done += static_cast<uint32_t>(n);
        if (hd->device) break; // a device gives what it has
        // A regular file gives less only at its end: no read to be told so.
        if (hd->sequential && uint32_t(n) < count - (*done - uint32_t(n))) break;
    }
    return DOS_OK;
}

int dos_write(int handle, const void* buf, uint32_t count, uint32_t* done) {
    *done = 0;
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (hd->access == DOS_OPEN_READ && handle >= 3) return fail(DOS_E_ACCESS_DENIED, EBADF);
    if (count == 0) return dos_truncate(handle);
    const auto* p = static_cast<const uint8_t*>(buf);
    while (*done < count) {
        ssize_t n = write(hd->fd, p + *done, count - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) return DOS_OK; // disk full: fewer bytes
        if (n < 0 && errno == EPIPE) { // the printer went away: DOS's "not ready"
            return fail_errno(EIO);
        }
        if (n < 0) return fail_errno(errno);
        *done += static_cast<uint32_t>(n);
    }
    return DOS_OK;
}

int dos_read_at(int handle, uint64_t offset, void* buf, uint32_t count, uint32_t* done) {
    *done = 0;
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (hd->device) return dos_read(handle, buf, count, done);
    if (hd->access == DOS_OPEN_WRITE && handle >= 3) return fail(DOS_E_ACCESS_DENIED, EBADF);
    auto* p = static_cast<uint8_t*>(buf);
    while (*done < count) {
        ssize_t n = pread(hd->fd, p + *done, count - *done, static_cast<off_t>(offset + *done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return *done ? DOS_OK : fail_errno(errno);
        if (n == 0) break;
        *done += static_cast<uint32_t>(n);
    }
    return DOS_OK;
}

int dos_write_at(int handle, uint32_t offset, const void* buf, uint32_t count, uint32_t* done) {
    *done = 0;
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (hd->device) return count ? dos_write(handle, buf, count, done) : DOS_OK;
    if (hd->access == DOS_OPEN_READ && handle >= 3) return fail(DOS_E_ACCESS_DENIED, EBADF);
    const auto* p = static_cast<const uint8_t*>(buf);
    while (*done < count) {
        if (off_t{offset} + *done > off_t{0xFFFFFFFF}) return fail(DOS_E_FUNCTION, EOVERFLOW);
        ssize_t n = pwrite(hd->fd, p + *done, count - *done, off_t{offset} + *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) return DOS_OK; // disk full: fewer bytes
        if (n < 0) return fail_errno(errno);
        *done += static_cast<uint32_t>(n);
    }
    return DOS_OK;
}

// A position beyond 4 GiB - 1 or before 0 fails (DOS positions are 32
// bits); with DOS_SEEK_SET the offset counts as unsigned, as in DOS.
int dos_seek(int handle, int32_t offset, int origin, uint32_t* new_pos) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    int wh = origin == DOS_SEEK_SET   ? SEEK_SET
             : origin == DOS_SEEK_CUR ? SEEK_CUR
             : origin == DOS_SEEK_END ? SEEK_END
                                      : -1;
    if (wh < 0) return fail(DOS_E_FUNCTION, EINVAL);
    off_t off = origin == DOS_SEEK_SET ? static_cast<off_t>(static_cast<uint32_t>(offset)) : offset;
    if (hd->device) {
        if (new_pos) *new_pos = 0;
        return DOS_OK;
    }
    off_t cur = lseek(hd->fd, 0, SEEK_CUR);
    off_t r = lseek(hd->fd, off, wh);
    if (r < 0) return fail_errno(errno, DOS_E_FUNCTION);
    if (r > 0xFFFFFFFFll) {
        lseek(hd->fd, cur, SEEK_SET);
        return fail(DOS_E_FUNCTION, EOVERFLOW);
    }
    if (new_pos) *new_pos = static_cast<uint32_t>(r);
    return DOS_OK;
}

int dos_truncate(int handle) {
    dosi::ahead_forget(); // names or contents may change
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (hd->device) return DOS_OK;
    off_t cur = lseek(hd->fd, 0, SEEK_CUR);
    if (cur < 0) return DOS_OK; // a pipe or terminal: nothing to cut
    if (ftruncate(hd->fd, cur) != 0) return fail_errno(errno);
    return DOS_OK;
}

int dos_dup(int handle, int* new_handle) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    Handle copy = *hd;
    copy.fd = fcntl(hd->fd, F_DUPFD_CLOEXEC, 3);
    if (copy.fd < 0) return fail_errno(errno);
    return alloc_handle(copy, new_handle);
}

int dos_force_dup(int handle, int target_handle) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (target_handle < 0 || target_handle >= kMaxHandles) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (handle == target_handle) return DOS_OK;
    Handle copy = *hd;
    if (target_handle < 3) {
        if (dup2(hd->fd, target_handle) < 0) return fail_errno(errno);
        copy.fd = target_handle;
        g_handles[target_handle] = copy;
        return DOS_OK;
    }
    int fd = fcntl(hd->fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return fail_errno(errno);
    if (g_handles[target_handle].fd >= 0) release(g_handles[target_handle]);
    copy.fd = fd;
    g_handles[target_handle] = copy;
    note_given(target_handle);
    return DOS_OK;
}

bool dos_is_device(int handle) {
    Handle* hd = get(handle);
    if (!hd) return false;
    if (hd->device || isatty(hd->fd)) return true;
    struct stat st;
    return fstat(hd->fd, &st) == 0 && S_ISCHR(st.st_mode);
}

int dos_get_ftime(int handle, uint16_t* time, uint16_t* date) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    struct stat st;
    if (fstat(hd->fd, &st) != 0) return fail_errno(errno);
    dos_pack_time(st.st_mtime, time, date);
    return DOS_OK;
}

int dos_set_ftime(int handle, uint16_t time, uint16_t date) {
    dosi::ahead_forget(); // names or contents may change
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    struct tm tm = {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[0].tv_sec = 0;
    ts[1].tv_sec = mktime(&tm);
    ts[1].tv_nsec = 0;
    if (futimens(hd->fd, ts) != 0) return fail_errno(errno);
    return DOS_OK;
}

int dos_file_size(int handle, uint32_t* size) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    struct stat st;
    if (fstat(hd->fd, &st) != 0) return fail_errno(errno);
    *size = static_cast<uint32_t>(std::min<int64_t>(st.st_size, 0xFFFFFFFF));
    return DOS_OK;
}

int dos_file_length(int handle, uint64_t* size) {
    Handle* hd = get(handle);
    if (!hd) return fail(DOS_E_INVALID_HANDLE, EBADF);
    struct stat st;
    if (fstat(hd->fd, &st) != 0) return fail_errno(errno);
    *size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return DOS_OK;
}

// Deleting a link removes the link; a read-only file is refused.
int dos_delete(const char* path) {
    dosi::ahead_forget(); // names or contents may change
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (!r.exists || r.parts.empty()) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    struct stat st;
    if (lstat(r.host.c_str(), &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail(DOS_E_ACCESS_DENIED, EISDIR);
    if (S_ISREG(st.st_mode)) {
        if (!visible_kind(st, r.host)) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
        if (!(st.st_mode & S_IWUSR)) return fail(DOS_E_ACCESS_DENIED, EACCES);
    } else if (!S_ISLNK(st.st_mode)) {
        return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    }
    if (unlink(r.host.c_str()) != 0) return fail_errno(errno);
    return DOS_OK;
}

// Renames a file or directory within one drive (other directories of the
// drive allowed, as DOS does for files); the target must not exist.
int dos_rename(const char* from, const char* to) {
    dosi::ahead_forget(); // names or contents may change
    Resolved a, b;
    if (int e = resolve(from, false, &a)) return e;
    if (!a.exists || a.parts.empty()) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    if (int e = resolve(to, false, &b)) return e;
    if (a.drive != b.drive) return fail(DOS_E_NOT_SAME_DEVICE, EXDEV);
    if (b.parts.empty() || b.exists) return fail(DOS_E_ACCESS_DENIED, EEXIST);
    struct stat st;
    if (lstat(b.host.c_str(), &st) == 0) return fail(DOS_E_ACCESS_DENIED, EEXIST);
    if (lstat(a.host.c_str(), &st) != 0) return fail_errno(errno);
    if (!S_ISLNK(st.st_mode) && !visible_kind(st, a.host))
        return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return fail_errno(errno);
        if (rename(a.host.c_str(), b.host.c_str()) != 0) return fail_errno(errno);
    }
    dir_bind_new(b.host_dir, b.dos_name, b.host_name);
    return DOS_OK;
}

namespace {

bool write_fd_whole(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A hidden name beside the target for the new file, free at the moment.
std::string beside(const Resolved& r, int n) {
    return r.host_dir + "/." + r.host_name + ".new" + std::to_string(getpid()) + "-" +
           std::to_string(n);
}

// Gives the unnamed file fd a free name beside the target; false when the
// host cannot (no /proc, no unnamed files).
bool name_unnamed(int fd, const Resolved& r, std::string* temp) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int n = 0; n < 100; ++n) {
        *temp = beside(r, n);
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) break;
    }
    temp->clear();
    return false;
}

int open_named(const Resolved& r, std::string* temp) {
    for (int n = 0; n < 100; ++n) {
        *temp = beside(r, n);
        int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    temp->clear();
    return -1;
}

} // namespace

int dos_write_whole(const char* path, const void* data, uint32_t size) {
    dosi::ahead_forget(); // names or contents may change
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (r.parts.empty()) return fail(DOS_E_ACCESS_DENIED, EISDIR);
    struct stat old;
    const bool had = lstat(r.host.c_str(), &old) == 0;
    if (had && !S_ISREG(old.st_mode))
        return fail(DOS_E_ACCESS_DENIED, S_ISLNK(old.st_mode) ? ELOOP : EISDIR);
    if (had && !(old.st_mode & S_IWUSR)) return fail(DOS_E_ACCESS_DENIED, EACCES);
    // First a file without a name, so that a kill while it is written
    // leaves nothing; it is named only once it is whole on the disk.
    bool unnamed = true;
    std::string temp;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = unnamed ? open(r.host_dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                         : open_named(r, &temp);
        if (fd < 0) {
            if (!unnamed) return fail_errno(errno, DOS_E_ACCESS_DENIED);
            unnamed = false;
            continue;
        }
        if (had) {
            fchmod(fd, old.st_mode & 07777);
            if (fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Not ours to give away: the file stays the writer's.
            }
        }
        const bool whole =
            write_fd_whole(fd, static_cast<const uint8_t*>(data), size) && fsync(fd) == 0;
        const int e = errno;
        if (whole && unnamed && !name_unnamed(fd, r, &temp)) {
            close(fd);
            unnamed = false;
            continue;
        }
        close(fd);
        if (!whole || rename(temp.c_str(), r.host.c_str()) != 0) {
            const int why = whole ? errno : e;
            if (!temp.empty()) unlink(temp.c_str());
            if (!whole && (why == ENOSPC || why == EFBIG || why == EDQUOT))
                return fail(DOS_E_DISK_FULL, why);
            return fail_errno(why, DOS_E_ACCESS_DENIED);
        }
        // The new name in the directory reaches the disk too.
        const int dfd = open(r.host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
        if (!had) dir_bind_new(r.host_dir, r.dos_name, r.host_name);
        return DOS_OK;
    }
    return fail(DOS_E_ACCESS_DENIED, EEXIST);
}

int dos_get_attr(const char* path, uint8_t* attr) {
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (!r.exists) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0) return fail_errno(errno);
    if (!visible_kind(st, r.host)) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    *attr = attr_of(st, r.host_name);
    return DOS_OK;
}

// Read-only maps to the write bits: setting it clears every write bit,
// clearing it gives the owner the write bit back. Hidden, system and
// archive change nothing on the host; the volume bit, and the directory bit
// on a file, cannot be set (DOS_E_ACCESS_DENIED): a directory's own
// attributes, as dos_get_attr gave them, may be passed back.
int dos_set_attr(const char* path, uint8_t attr) {
    dosi::ahead_forget(); // names or contents may change
    if (attr & DOS_ATTR_VOLUME) return fail(DOS_E_ACCESS_DENIED, EPERM);
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (!r.exists || r.parts.empty()) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0) return fail_errno(errno);
    if (!visible_kind(st, r.host)) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    if ((attr & DOS_ATTR_DIRECTORY) && !S_ISDIR(st.st_mode))
        return fail(DOS_E_ACCESS_DENIED, EPERM);
    mode_t m = st.st_mode & 07777;
    mode_t n = (attr & DOS_ATTR_READONLY) ? (m & ~mode_t{0222}) : (m | S_IWUSR);
    if (n != m && chmod(r.host.c_str(), n) != 0) return fail_errno(errno);
    return DOS_OK;
}

// ----------------------------------------------------------- find-first

// A pattern with wildcards lists the directory: "." and ".." first in a
// directory below the root (when the mask asks for directories, as DOS
// does), then the entries in bytewise order of their host names. Links,
// FIFOs, sockets, devices and directories on
// pseudo file systems are left out; a directory on a pseudo file system
// lists nothing. A pattern without wildcards looks up that one name (a link
// is resolved: the entry shows its target's attributes, size and time under
// the link's name). No match: DOS_E_FILE_NOT_FOUND for one name,
// DOS_E_NO_MORE_FILES for a pattern. A search that has found its last
// entry holds no slot.
int dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* dta) {
    free_slot(dta);
    Resolved r;
    if (int e = resolve(pattern, true, &r)) return e;
    if (r.parts.empty()) return fail(DOS_E_NO_MORE_FILES);
    bool wild = r.dos_name.find_first_of("*?") != std::string::npos;
    if (!wild) {
        struct stat st;
        if (!r.exists) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
        if (stat(r.host.c_str(), &st) != 0) return fail_errno(errno);
        if (!visible_kind(st, r.host)) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
        uint8_t a = attr_of(st, r.host_name);
        if (!mask_allows(a, attr_mask)) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
        fill_block(&dta->found, st, a, r.dos_name);
        dta->size = size_of(st);
        dta->host_name = r.host_name;
        dta->id = id_of(st);
        dta->stamp = stamp_of(st);
        return DOS_OK;
    }
    const struct stat& dst = r.dir_st; // taken by resolve a moment ago
    Snapshot found;
    std::string pat = fcb_form(r.dos_name, true);
    // A pattern of "?" only ("*.*") matches every name: no name is put in
    // its fields then.
    const bool every = pat.find_first_not_of('?') == std::string::npos;
    if (!pseudo_fs(dst.st_dev, r.host_dir)) {
        // A search of every name, directories included, is taken for a
        // step of a walk: the subdirectories it finds are read ahead.
        const bool walk = every && (attr_mask & DOS_ATTR_DIRECTORY);
        const std::unique_ptr<AheadListing> ahead = ahead_enter(dst);
        std::vector<AheadChild> children;
        std::vector<DirName> present;
        int dfd = -1; // the lstat calls go relative to the directory read
        if (!dir_list(r.host_dir, dst, &present, ahead ? nullptr : &dfd, &found.pin, ahead.get()))
            return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
        // Names read ahead without their stats: the stats go relative to
        // the directory as for a directory read now.
        if (ahead && !ahead->stated)
            dfd = open(r.host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (r.parts.size() > 1 && (attr_mask & DOS_ATTR_DIRECTORY)) {
            std::string parent = r.host_dir + "/..";
            for (const char* dot : {".", ".."}) {
                struct stat s = dst;
                if (dot[1]) stat(parent.c_str(), &s);
                if (!fcb_match(pat, fcb_form(dot, false))) continue;
                DosFindBlock block{};
                fill_block(&block, s, DOS_ATTR_DIRECTORY, dot);
                const uint32_t ref = dot[1] ? kDotDotRef : kDotRef;
                found.add(block, 0, ref, ref, id_of(s), stamp_of(s));
            }
        }
        // One lstat per matching entry, relative to the open directory.
        const DirPin& pin = found.pin;
        if (!every)
            present.erase(std::remove_if(present.begin(), present.end(),
                                         [&](const DirName& e) {
                                             return !fcb_match(
                                                 pat, fcb_form(pinned_name(pin, e.dos), false));
                                         }),
                          present.end());
        found.entries.reserve(found.entries.size() + present.size());
        // Every result is written before it is read: the buffer is not cleared.
        auto stats =
            std::make_unique_for_overwrite<EntryStat[]>(std::min(kStatBatch, present.size()));
        size_t in_ahead = 0; // the listing read ahead, walked beside present
        NameCursor cur;
        for (size_t from = 0; from < present.size(); from += kStatBatch) {
            const size_t n = std::min(kStatBatch, present.size() - from);
            if (ahead && ahead->stated)
                ahead_stats(*ahead, &in_ahead, r.host_dir, pin, present.data() + from, n,
                            stats.get());
            else
                stat_entries(dfd, r.host_dir, pin, present.data() + from, n, stats.get());
            for (size_t i = 0; i < n; ++i) {
                const std::string_view host = pinned_host(pin, present[from + i].host, &cur);
                const std::string_view dos = pinned_name(pin, present[from + i].dos);
                const struct stat& st = stats[i].st;
                if (stats[i].rc != 0 || S_ISLNK(st.st_mode)) continue;
                if (S_ISDIR(st.st_mode) && !visible_kind(st, host_join(r.host_dir, host))) continue;
                if (!S_ISDIR(st.st_mode) && !visible_kind(st, std::string())) continue;
                uint8_t a = attr_of(st, host);
                if (!mask_allows(a, attr_mask)) continue;
                DosFindBlock block{};
                fill_block(&block, st, a, dos);
                found.add(block, size_of(st), present[from + i].host, present[from + i].dos,
                          id_of(st), stamp_of(st));
                if (walk && S_ISDIR(st.st_mode))
                    children.push_back(AheadChild{host_join(r.host_dir, host), HostKey::of(st),
                                                  int64_t(st.st_size)});
            }
        }
        if (dfd >= 0) close(dfd);
        if (walk) {
            ahead_push(dst, std::move(children));
            ahead_fill();
        }
    }
    if (found.entries.empty()) return fail(DOS_E_NO_MORE_FILES);
    set_found(dta, found, 0);
    if (found.entries.size() == 1) return DOS_OK;
    size_t s = 0;
    while (s < g_finds.size() && g_finds[s].used)
        ++s;
    if (s == g_finds.size()) g_finds.emplace_back();
    g_finds[s].used = true;
    g_finds[s].owner = dta;
    g_finds[s].snap = std::move(found);
    g_finds[s].next = 1;
    dta->slot = static_cast<int32_t>(s);
    return DOS_OK;
}

int dos_find_next(DosFind* dta) {
    if (dta->slot < 0 || dta->slot >= static_cast<int32_t>(g_finds.size()) ||
        !g_finds[dta->slot].used || g_finds[dta->slot].owner != dta) {
        dta->slot = -1;
        return fail(DOS_E_NO_MORE_FILES);
    }
    FindSlot& f = g_finds[dta->slot];
    set_found(dta, f.snap, f.next++);
    if (f.next >= f.snap.entries.size()) free_slot(dta);
    return DOS_OK;
}

void dos_find_close(DosFind* dta) {
    free_slot(dta);
}

// ---------------------------------------------------------- time and date

// Local time; before 1980 gives 1 January 1980 00:00, after the last DOS
// date 31 December 2107 23:59:58.
void dos_pack_time(int64_t unix_seconds, uint16_t* time, uint16_t* date) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *time = 0;
        *date = (1 << 5) | 1;
        return;
    }
    if (tm.tm_year > 207) {
        *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

int dos_utc_offset_minutes() {
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    return static_cast<int>(tm.tm_gmtoff / 60);
}

DosDateTime dos_now() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    DosDateTime d;
    d.year = static_cast<uint16_t>(tm.tm_year + 1900);
    d.month = static_cast<uint8_t>(tm.tm_mon + 1);
    d.day = static_cast<uint8_t>(tm.tm_mday);
    d.hour = static_cast<uint8_t>(tm.tm_hour);
    d.minute = static_cast<uint8_t>(tm.tm_min);
    d.second = static_cast<uint8_t>(tm.tm_sec);
    d.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
    d.weekday = static_cast<uint8_t>(tm.tm_wday);
    return d;
}

// ------------------------------------------------- output by host path

int dos_host_output_probe(const char* host_path, DosHostOutput* out) {
    *out = DosHostOutput{};
    if (!host_path || !*host_path) return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    struct stat st;
    if (lstat(host_path, &st) != 0) {
        if (errno != ENOENT) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
        // A new file: its directory must be there.
        std::string dir = host_path;
        const size_t slash = dir.find_last_of('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
        struct stat dst;
        if (stat(dir.c_str(), &dst) != 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
        if (!S_ISDIR(dst.st_mode)) return fail(DOS_E_PATH_NOT_FOUND, ENOTDIR);
        if (access(dir.c_str(), W_OK) != 0) return fail_errno(errno, DOS_E_ACCESS_DENIED);
        return DOS_OK;
    }
    out->exists = true;
    out->is_link = S_ISLNK(st.st_mode);
    out->is_dir = S_ISDIR(st.st_mode);
    out->hidden = false;
    const char* base = std::strrchr(host_path, '/');
    base = base ? base + 1 : host_path;
    out->hidden = base[0] == '.' && base[1] != 0 && std::strcmp(base, "..") != 0;
    out->read_only = !out->is_link && !out->is_dir && !(st.st_mode & S_IWUSR);
    out->is_regular = S_ISREG(st.st_mode);
    return DOS_OK;
}

int dos_create_host_output(const char* host_path, bool append, int* handle) {
    dosi::ahead_forget(); // names or contents may change
    if (!host_path || !*host_path) return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    // Never through a link as the last part, never a directory; an
    // existing file keeps its modes, a new one gets 0666 less the umask.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                      (append ? O_APPEND : O_TRUNC);
    struct stat st = {};
    const bool there = lstat(host_path, &st) == 0;
    if (there) {
        if (S_ISLNK(st.st_mode)) return fail(DOS_E_ACCESS_DENIED, ELOOP);
        if (S_ISDIR(st.st_mode)) return fail(DOS_E_ACCESS_DENIED, EISDIR);
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            return fail(DOS_E_ACCESS_DENIED, EACCES);
    }
    Handle hd;
    hd.access = DOS_OPEN_WRITE;
    // A FIFO with no reader, or a terminal, does not hold the open up.
    hd.fd = open(host_path, there && S_ISFIFO(st.st_mode) ? (flags & ~O_NONBLOCK) : flags, 0666);
    if (hd.fd < 0) return fail_errno(errno, DOS_E_ACCESS_DENIED);
    fcntl(hd.fd, F_SETFL, append ? O_APPEND : 0);
    if (fstat(hd.fd, &st) == 0) {
        hd.device = !S_ISREG(st.st_mode);
        hd.has_id = S_ISREG(st.st_mode);
        hd.dev = st.st_dev;
        hd.ino = st.st_ino;
    }
    return alloc_handle(hd, handle);
}

int dos_remove_host_output(const char* host_path) {
    dosi::ahead_forget();
    struct stat st;
    if (!host_path || lstat(host_path, &st) != 0) return fail_errno(host_path ? errno : ENOENT);
    if (!S_ISREG(st.st_mode)) return fail(DOS_E_ACCESS_DENIED, EPERM);
    if (unlink(host_path) != 0) return fail_errno(errno, DOS_E_ACCESS_DENIED);
    return DOS_OK;
}

int dos_take_back_output(int handle, uint32_t start, bool remove) {
    const int fd = handle_fd(handle);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return fail(DOS_E_INVALID_HANDLE, EBADF);
    if (!S_ISREG(st.st_mode)) return DOS_OK; // a device, a pipe: nothing to take back
    dosi::ahead_forget();
    if (ftruncate(fd, off_t(start)) != 0) return fail_errno(errno, DOS_E_ACCESS_DENIED);
    if (!remove) return DOS_OK;
    // The file by the name it has now, and only when that name still leads
    // to this very file.
    char path[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(proc.c_str(), path, sizeof path - 1);
    if (n <= 0) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    path[n] = 0;
    struct stat now;
    if (path[0] != '/' || lstat(path, &now) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino)
        return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    if (unlink(path) != 0) return fail_errno(errno, DOS_E_ACCESS_DENIED);
    dir_paths_forget();
    return DOS_OK;
}

bool dos_is_terminal(int handle) {
    Handle* hd = get(handle);
    return hd && isatty(hd->fd);
}
