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
#include <unistd.h>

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

int dos_remove_stale_temps(const char* dir, const DosTempPattern* patterns, int count,
                           int* removed) {
    dosi::ahead_forget(); // names or contents may change
    if (removed) *removed = 0;
    Resolved r;
    if (int e = resolve(dir, false, &r, true)) return e;
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return fail(DOS_E_PATH_NOT_FOUND, ENOTDIR);
    DirLock lock(r.host);
    int dfd = open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
