// Temporary files and directories that belong to one run, and the removal
// of those that a run killed without its shutdown left behind.
//
// A run holds each of its temporary objects through a descriptor of its
// own (not a DOS handle, so closing and reopening a swap file around a
// shell never lets go) with an exclusive flock on it; the lock goes when
// the process does, however it ends. Another run that finds an object of
// a temporary name that it can lock knows that no live run holds it.
//
// Creating and sweeping are serialised through a flock on the directory
// that holds the objects: a run creates and locks its object while holding
// the directory, so a sweep never sees a new object before its lock.
#include "platform/dos/dos_internal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <algorithm>
#include <unistd.h>
#include <vector>

using namespace dosi;

namespace {

std::vector<int> g_held; // descriptors holding this run's temporary objects

// The directory lock: waits at most about two seconds for another run's
// creation or sweep (each takes a few milliseconds); a directory that
// cannot be locked at all (a file system without flock) is used unlocked.
struct DirLock {
    int fd = -1;
    explicit DirLock(const std::string& host_dir) {
        fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        for (int i = 0; i < 400; ++i) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            timespec ts{0, 5000000};
            nanosleep(&ts, nullptr);
        }
        close(fd);
        fd = -1;
    }
    ~DirLock() {
        if (fd >= 0) close(fd); // closing lets go of the lock
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;
};

// Holds the object at host path for the rest of the run.
void hold(const std::string& host, bool directory) {
    int fd = open(host.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    g_held.push_back(fd);
}

// "VIRT%d.TWN": the name is the text before %d, one or more digits, the
// text after it, case ignored.
bool fits_pattern(const char* name, const char* pattern) {
    const char* mark = std::strstr(pattern, "%d");
    if (!mark) return false;
    const size_t head = size_t(mark - pattern);
    const char* tail = mark + 2;
    if (strncasecmp(name, pattern, head) != 0) return false;
    const char* p = name + head;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == digits) return false;
    return strcasecmp(p, tail) == 0;
}

// Gives the owner every right on a directory about to be emptied.
void open_up(int dir, mode_t mode) {
    if ((mode & S_IRWXU) != S_IRWXU) fchmod(dir, mode | S_IRWXU);
}

// Removes everything inside the open directory dir (links themselves,
// never their targets).
void empty_tree(int dir) {
    const std::vector<std::string> names = entry_names(dir);
    for (const std::string& n : names) {
        struct stat st;
        if (fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                open_up(sub, st.st_mode);
                empty_tree(sub);
                close(sub);
            }
            unlinkat(dir, n.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dir, n.c_str(), 0);
        }
    }
}

} // namespace

namespace dosi {

void reset_temps() {
    for (int fd : g_held)
        close(fd);
    g_held.clear();
}

} // namespace dosi

int dos_create_temp(const char* path, int* handle) {
    Resolved r; // the directory to lock; the creation below looks the name up
    if (int e = resolve_dir_of(path, &r)) return e;
    DirLock lock(r.host_dir);
    if (int e = dos_create_new(path, 0, handle)) return e;
    hold(r.host, false);
    return DOS_OK;
}

int dos_mkdir_temp(const char* path) {
    Resolved r; // the directory to lock; the creation below looks the name up
    if (int e = resolve_dir_of(path, &r)) return e;
    DirLock lock(r.host_dir);
    if (int e = dos_mkdir(path)) return e;
    hold(r.host, true);
    return DOS_OK;
}

int dos_remove_temp_dir(const char* path) {
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (r.parts.empty()) return fail(DOS_E_ACCESS_DENIED);
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return fail(DOS_E_PATH_NOT_FOUND, ENOTDIR);
    int fd = open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    open_up(fd, r.st.st_mode);
    empty_tree(fd);
    close(fd);
    return remove_dir(r);
}

namespace {

// The host path of a directory that holds temporary objects (a DOS path).
int temp_dir_host(const char* dir, std::string* host) {
    Resolved r;
    if (int e = resolve(dir, false, &r, true)) return e;
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return fail(DOS_E_PATH_NOT_FOUND, ENOTDIR);
    *host = r.host;
    return DOS_OK;
}

} // namespace

int dos_remove_stale_temps(const char* dir, const DosTempPattern* patterns, int count,
                           int* removed) {
    dosi::ahead_forget(); // names or contents may change
    if (removed) *removed = 0;
    std::string host;
    if (int e = temp_dir_host(dir, &host)) return e;
    DirLock lock(host);
    int dfd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    std::vector<std::pair<std::string, bool>> found; // name, directory
    for (const std::string& name : entry_names(dfd)) {
        for (int i = 0; i < count; ++i) {
            if (fits_pattern(name.c_str(), patterns[i].pattern)) {
                found.emplace_back(name, patterns[i].directory);
                break;
            }
        }
    }
    for (const auto& [name, directory] : found) {
        struct stat st;
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
        int fd =
            openat(dfd, name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
        if (fd < 0) continue;
        // A live run holds its objects: those are never touched.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (directory) {
                open_up(fd, st.st_mode);
                empty_tree(fd);
            }
            if (unlinkat(dfd, name.c_str(), directory ? AT_REMOVEDIR : 0) == 0 && removed)
                ++*removed;
        }
        close(fd);
    }
    close(dfd);
    dir_paths_forget();
    return DOS_OK;
}

// ------------------------------------------------ files kept around a change

namespace {

constexpr char kKeepMagic[] = "TWNKEEP";

struct KeepNote {
    int fd = -1;      // held for the run, as the other temporaries
    std::string host; // its host path
};
KeepNote g_note;

void remove_note() {
    if (g_note.fd < 0) return;
    unlink(g_note.host.c_str());
    close(g_note.fd);
    g_note = KeepNote{};
}

// The note of this run in the directory dir (a DOS path): "KEEPn.TWN",
// made at its first use and held until the run ends.
bool open_note(const char* dir) {
    if (g_note.fd >= 0) return true;
    Resolved r;
    if (resolve(dir, false, &r, true) != 0 || !r.exists || !S_ISDIR(r.st.st_mode)) return false;
    DirLock lock(r.host);
    for (int n = 0; n < 1000; ++n) {
        const std::string host = r.host + "/keep" + std::to_string(n) + ".twn";
        int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        flock(fd, LOCK_EX | LOCK_NB);
        g_note = KeepNote{fd, host};
        dos_at_exit(remove_note);
        return true;
    }
    return false;
}

// The note says: the file at original is kept at kept (nothing when both
// are empty). Written and flushed before the keep is made.
bool write_note(const std::string& original, const std::string& kept) {
    std::string text;
    if (!original.empty()) {
        text.append(kKeepMagic, sizeof kKeepMagic); // with its NUL
        text.append(original.c_str(), original.size() + 1);
        text.append(kept.c_str(), kept.size() + 1);
    }
    if (ftruncate(g_note.fd, 0) != 0) return false;
    if (!text.empty() && pwrite(g_note.fd, text.data(), text.size(), 0) != ssize_t(text.size()))
        return false;
    return fdatasync(g_note.fd) == 0;
}

// A whole copy of the open file from into a new file at to, flushed.
bool copy_whole(int from, const std::string& to, mode_t mode) {
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (out < 0) return false;
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ok = ok && fsync(out) == 0;
    close(out);
    if (!ok) unlink(to.c_str());
    return ok;
}

} // namespace

int dos_keep_begin(const char* host_path, const char* note_dir, DosKeep* keep) {
    *keep = DosKeep{};
    if (!host_path || host_path[0] != '/') return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    const std::string original = host_path;
    const size_t slash = original.rfind('/');
    const std::string dir = slash == 0 ? "/" : original.substr(0, slash);
    const std::string base = original.substr(slash + 1);
    int fd = open(original.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail_errno(errno, DOS_E_FILE_NOT_FOUND);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail(DOS_E_ACCESS_DENIED, EISDIR);
    }
    if (!open_note(note_dir)) {
        close(fd);
        return fail(DOS_E_ACCESS_DENIED, EACCES);
    }
    int rc = DOS_E_ACCESS_DENIED;
    for (int n = 0; n < 100; ++n) {
        const std::string kept = (dir == "/" ? "" : dir) + "/." + base + ".keep" +
                                 std::to_string(getpid()) + "-" + std::to_string(n);
        struct stat there;
        if (lstat(kept.c_str(), &there) == 0) continue;
        if (!write_note(original, kept)) break;
        // A hard link costs nothing; a file system that has none gets a copy.
        bool made = link(original.c_str(), kept.c_str()) == 0;
        if (!made && errno == EEXIST) continue;
        if (!made) made = copy_whole(fd, kept, st.st_mode);
        if (!made) {
            rc = fail_errno(errno, DOS_E_ACCESS_DENIED);
            write_note("", "");
            break;
        }
        keep->original = original;
        keep->kept = kept;
        keep->id = DosHostId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
        rc = DOS_OK;
        break;
    }
    close(fd);
    return rc;
}

int dos_keep_restore(DosKeep* keep) {
    if (keep->kept.empty()) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    dosi::ahead_forget(); // names or contents change
    const int rc = rename(keep->kept.c_str(), keep->original.c_str()) == 0
                       ? DOS_OK
                       : fail_errno(errno, DOS_E_ACCESS_DENIED);
    if (rc == DOS_OK) {
        keep->kept.clear();
        write_note("", "");
        dir_paths_forget();
    }
    return rc;
}

void dos_keep_end(DosKeep* keep) {
    if (keep->kept.empty()) return;
    unlink(keep->kept.c_str());
    keep->kept.clear();
    write_note("", "");
}

int dos_keep_recover(const char* dir, int* restored) {
    if (restored) *restored = 0;
    std::string host;
    if (int e = temp_dir_host(dir, &host)) return e;
    DirLock lock(host);
    int dfd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    for (const std::string& name : entry_names(dfd)) {
        if (!fits_pattern(name.c_str(), "KEEP%d.TWN")) continue;
        int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        // A live run holds its note: it is never touched.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        std::string text(size_t(std::min<off_t>(st.st_size, 65536)), '\0');
        const ssize_t n = pread(fd, text.data(), text.size(), 0);
        text.resize(n > 0 ? size_t(n) : 0);
        const size_t a = text.find('\0');
        const size_t b = a == std::string::npos ? a : text.find('\0', a + 1);
        const size_t c = b == std::string::npos ? b : text.find('\0', b + 1);
        bool settled = true;
        if (c != std::string::npos && text.compare(0, a, kKeepMagic) == 0) {
            const std::string original = text.substr(a + 1, b - a - 1);
            const std::string kept = text.substr(b + 1, c - b - 1);
            struct stat ks, os;
            if (!kept.empty() && lstat(kept.c_str(), &ks) == 0 && S_ISREG(ks.st_mode)) {
                if (lstat(original.c_str(), &os) != 0 && errno == ENOENT) {
                    // The program was killed between removing the file and
                    // putting its new form in place: the kept one goes back.
                    settled = rename(kept.c_str(), original.c_str()) == 0;
                    if (settled && restored) ++*restored;
                } else if (S_ISREG(os.st_mode)) {
                    unlink(kept.c_str());
                } else {
                    settled = false; // something else took its place: both stay
                }
            }
        }
        if (settled) unlinkat(dfd, name.c_str(), 0);
        close(fd);
    }
    close(dfd);
    dir_paths_forget();
    return DOS_OK;
}
