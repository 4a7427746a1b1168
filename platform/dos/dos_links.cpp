// Links and clones: a copy replaced by a link to the file it duplicates,
// and what the host says of files that share their storage.
//
// The replacement is made under a temporary name beside the copy and
// renamed over it in one step, so the copy's name leads at every moment
// either to the old copy whole or to the new link. Between the making of
// the temporary name and the rename nothing here looks for a pending
// SIGTERM or SIGHUP, so the program never ends with the temporary name
// left behind (only a SIGKILL or a power cut could leave a ".twnlnk"
// file, which is a complete file of the kept contents or nothing).
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A host descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a file looks now as it did when it was first looked at: a write
// or a change of its inode moves its change time.
bool unchanged(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && same_time(before.st_mtim, now.st_mtim) &&
           same_time(before.st_ctim, now.st_ctim);
}

bool is(const struct stat& st, DosHostId id) {
    return (id.dev == 0 && id.ino == 0) ||
           (uint64_t(st.st_dev) == id.dev && uint64_t(st.st_ino) == id.ino);
}

DosLinkResult of_errno(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        return DosLinkResult::NO_SPACE;
    case EROFS:
    case EACCES:
        return DosLinkResult::DIR_READ_ONLY;
    case EPERM:
        return DosLinkResult::NOT_ALLOWED;
    case EXDEV:
        return DosLinkResult::OTHER_FS;
    default:
        return DosLinkResult::FAILED;
    }
}

DosLinkOutcome outcome(DosLinkResult r, int e = 0) {
    DosLinkOutcome o;
    o.result = r;
    o.host_errno = e;
    return o;
}

// Compares the two open files from their start, size bytes. 1 equal, 0
// not equal, -1 a read failed.
int same_bytes(int a, int b, uint64_t size) {
    constexpr size_t BLOCK = 65536;
    std::unique_ptr<char[]> buf_a(new char[BLOCK]);
    std::unique_ptr<char[]> buf_b(new char[BLOCK]);
    uint64_t at = 0;
    for (;;) {
        dos_check_signal();
        const ssize_t na = pread(a, buf_a.get(), BLOCK, off_t(at));
        const ssize_t nb = pread(b, buf_b.get(), BLOCK, off_t(at));
        if (na < 0 || nb < 0) return -1;
        if (na != nb) return 0;
        if (na == 0) return at == size ? 1 : 0;
        if (std::memcmp(buf_a.get(), buf_b.get(), size_t(na)) != 0) return 0;
        at += uint64_t(na);
    }
}

std::string dir_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The n-th temporary name in dir.
std::string temp_name(const std::string& dir, int n) {
    std::string name = dir == "/" ? "/" : dir + "/";
    name += ".twnlnk" + std::to_string(long(getpid())) + "_" + std::to_string(n);
    return name;
}

constexpr int TEMP_TRIES = 100;

// The copy's name is still the copy, and neither file changed since the
// compare: checked right before the rename. A hard link to the kept file
// moves its change time (its link count changed), so after one only its
// contents are held to the compare.
bool still_as_compared(const char* copy_host, int copy_fd, const struct stat& copy_st, int kept_fd,
                       const struct stat& kept_st, bool kept_linked) {
    struct stat now;
    if (lstat(copy_host, &now) != 0 || now.st_dev != copy_st.st_dev || now.st_ino != copy_st.st_ino)
        return false;
    if (fstat(copy_fd, &now) != 0 || !unchanged(copy_st, now)) return false;
    if (fstat(kept_fd, &now) != 0) return false;
    if (!kept_linked) return unchanged(kept_st, now);
    return now.st_size == kept_st.st_size && same_time(now.st_mtim, kept_st.st_mtim);
}

// Renames the made file over the copy (the temporary name goes either
// way) and makes the rename last.
DosLinkOutcome finish(const std::string& temp, const char* copy_host, const std::string& dir,
                      DosLinkResult made, const struct stat& copy_st) {
    struct stat st;
    if (lstat(temp.c_str(), &st) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        return outcome(DosLinkResult::FAILED, e);
    }
    if (rename(temp.c_str(), copy_host) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        return outcome(of_errno(e), e);
    }
    Fd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) fsync(d.fd);
    DosLinkOutcome o;
    o.result = made;
    o.id = DosHostId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    o.freed = copy_st.st_nlink <= 1;
    return o;
}

// Errors of the clone call that mean the file system (or the pair) cannot
// share extents: a hard link is tried instead.
bool no_clone(int e) {
    return e == EOPNOTSUPP || e == ENOTTY || e == EINVAL || e == EXDEV || e == ENOSYS ||
           e == EPERM || e == ETXTBSY;
}

} // namespace

DosLinkOutcome dos_link_copy(const char* kept_host, DosHostId kept_id, const char* copy_host,
                             DosHostId copy_id, uint64_t size) {
    dosi::ahead_forget(); // a directory's entries change
    if (!kept_host || !copy_host || copy_host[0] != '/') return outcome(DosLinkResult::NO_FILE);
    // The last part is never followed: a scan never lists links, so a link
    // there now means the name was replaced since.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd kept(open(kept_host, flags));
    if (kept.fd < 0)
        return outcome(errno == ELOOP ? DosLinkResult::CHANGED : DosLinkResult::NO_FILE, errno);
    Fd copy(open(copy_host, flags));
    if (copy.fd < 0)
        return outcome(errno == ELOOP ? DosLinkResult::CHANGED : DosLinkResult::NO_FILE, errno);
    struct stat kst, cst;
    if (fstat(kept.fd, &kst) != 0 || fstat(copy.fd, &cst) != 0 || !S_ISREG(kst.st_mode) ||
        !S_ISREG(cst.st_mode))
        return outcome(DosLinkResult::NO_FILE);
    if (!is(kst, kept_id) || !is(cst, copy_id) || uint64_t(kst.st_size) != size ||
        uint64_t(cst.st_size) != size)
        return outcome(DosLinkResult::CHANGED);
    if (kst.st_dev == cst.st_dev && kst.st_ino == cst.st_ino)
        return outcome(DosLinkResult::ALREADY_ONE);

    const std::string dir = dir_of(copy_host);
    if (access(dir.c_str(), W_OK | X_OK) != 0) return outcome(DosLinkResult::DIR_READ_ONLY, errno);

    const int same = same_bytes(kept.fd, copy.fd, size);
    if (same < 0) return outcome(DosLinkResult::FAILED, EIO);
    if (same == 0) return outcome(DosLinkResult::NOT_EQUAL);
    if (!still_as_compared(copy_host, copy.fd, cst, kept.fd, kst, false))
        return outcome(DosLinkResult::CHANGED);

    // A clone first: the copy keeps an inode of its own, with its mode,
    // owner and times.
    for (int n = 0; n < TEMP_TRIES; ++n) {
        const std::string temp = temp_name(dir, n);
        Fd made(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made.fd < 0) {
            if (errno == EEXIST) continue;
            return outcome(of_errno(errno), errno);
        }
        if (ioctl(made.fd, FICLONE, kept.fd) != 0) {
            const int e = errno;
            unlink(temp.c_str());
            if (no_clone(e)) break;
            return outcome(of_errno(e), e);
        }
        const timespec times[2] = {cst.st_atim, cst.st_mtim};
        bool kept_up = true;
        if ((cst.st_uid != geteuid() || cst.st_gid != getegid()) &&
            fchown(made.fd, cst.st_uid, cst.st_gid) != 0)
            kept_up = false;
        if (kept_up && (fchmod(made.fd, cst.st_mode & 07777) != 0 ||
                        futimens(made.fd, times) != 0 || fsync(made.fd) != 0))
            kept_up = false;
        if (!kept_up) {
            // A copy that would lose its owner or its mode is not replaced.
            const int e = errno;
            unlink(temp.c_str());
            return outcome(e == ENOSPC || e == EDQUOT ? DosLinkResult::NO_SPACE
                                                      : DosLinkResult::NOT_ALLOWED,
                           e);
        }
        if (!still_as_compared(copy_host, copy.fd, cst, kept.fd, kst, false)) {
            unlink(temp.c_str());
            return outcome(DosLinkResult::CHANGED);
        }
        return finish(temp, copy_host, dir, DosLinkResult::REFLINKED, cst);
    }

    // A hard link: the copy's name then names the kept file itself.
    for (int n = 0; n < TEMP_TRIES; ++n) {
        const std::string temp = temp_name(dir, n);
        if (link(kept_host, temp.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return outcome(of_errno(errno), errno);
        }
        struct stat st;
        if (lstat(temp.c_str(), &st) != 0 || st.st_dev != kst.st_dev || st.st_ino != kst.st_ino ||
            !still_as_compared(copy_host, copy.fd, cst, kept.fd, kst, true)) {
            // The kept name was replaced between the compare and the link.
            unlink(temp.c_str());
            return outcome(DosLinkResult::CHANGED);
        }
        return finish(temp, copy_host, dir, DosLinkResult::HARD_LINKED, cst);
    }
    return outcome(DosLinkResult::FAILED, EEXIST);
}

int dos_host_sharing(const char* host_path, DosSharing* out) {
    *out = DosSharing{};
    if (!host_path) return dosi::fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    Fd f(open(host_path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd < 0) return dosi::fail_errno(errno, DOS_E_FILE_NOT_FOUND);
    struct stat st;
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return dosi::fail(DOS_E_FILE_NOT_FOUND);
    out->links = uint32_t(st.st_nlink);
    // The extent map, a few extents at a time; a file of very many
    // extents is looked at in its first 2048 only.
    constexpr unsigned PER_CALL = 32;
    alignas(fiemap) char buf[sizeof(fiemap) + PER_CALL * sizeof(fiemap_extent)];
    uint64_t start = 0;
    for (int round = 0; round < 64; ++round) {
        std::memset(buf, 0, sizeof buf);
        auto* map = reinterpret_cast<fiemap*>(buf);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = PER_CALL;
        if (ioctl(f.fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& x = map->fm_extents[i];
            if (x.fe_flags & FIEMAP_EXTENT_SHARED) {
                out->shared_extents = true;
                return dosi::ok();
            }
            if (x.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            start = x.fe_logical + x.fe_length;
        }
        if (last) break;
    }
    return dosi::ok();
}
