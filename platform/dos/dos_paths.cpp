// Drives, current directories, DOS paths and their host form, errors.
#include "platform/dos/dos_internal.h"
#include <vector>
#include <sys/stat.h>
#include <fcntl.h>
#include <dirent.h>

#include <cerrno>
#include <clocale>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>

namespace dosi {

std::array<Drive, 26> g_drives;
int g_cur_drive = -1;

namespace {

int16_t g_own_flag = 0;
int16_t* g_critical = &g_own_flag;
int g_last_error = 0;
int g_last_errno = 0;

std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return "";
    return buf;
}

// An absolute path of plain names only: no "." or "..", no empty part.
bool plain_absolute(std::string_view p) {
    if (p.size() < 2 || p[0] != '/' || p.size() >= PATH_MAX) return false;
    size_t i = 1;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view part = p.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") return false;
        i = j + 1;
    }
    return true;
}

// realpath(3) with what the host said of each name on the way remembered
// in memo ("" for a name that cannot be resolved). The path is resolved a
// name at a time from the root, as realpath does: a name that is not a
// link stays, a link is replaced by its target resolved from the link's
// directory. Anything but a plain absolute path goes to realpath itself.
std::string canonical_path(const std::string& p, CanonMemo* memo, int depth = 0) {
    if (!memo || depth > 40 || !plain_absolute(p)) return real_path(p);
    std::string cur; // canonical so far, "" for the root
    size_t i = 1;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string name = cur;
        name += '/';
        name.append(p, i, j - i);
        i = j + 1;
        auto known = memo->resolved.find(name);
        if (known == memo->resolved.end()) {
            char buf[PATH_MAX];
            const ssize_t n = readlink(name.c_str(), buf, sizeof buf - 1);
            std::string res;
            if (n >= 0) {
                buf[n] = 0;
                res = canonical_path(buf[0] == '/' ? std::string(buf) : cur + "/" + buf, memo,
                                     depth + 1);
            } else if (errno == EINVAL) {
                res = name; // there, and not a link
            }
            known = memo->resolved.emplace(name, std::move(res)).first;
        }
        if (known->second.empty()) return "";
        cur = known->second == "/" ? "" : known->second;
    }
    return cur.empty() ? "/" : cur;
}

bool is_dir(const std::string& p, struct stat* out = nullptr) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (out) *out = st;
    return true;
}

// Host path of a drive's directory given as DOS parts (st: its stat
// result); false when a part does not exist (or is not a directory).
bool host_of_parts(int drive, const std::vector<std::string>& parts, std::string* host,
                   struct stat* st) {
    std::string h = g_drives[drive].root;
    for (const std::string& p : parts) {
        std::string hn;
        if (!dir_lookup(h, p, &hn)) return false;
        h = host_join(h, hn);
    }
    *host = h;
    return is_dir(h, st);
}

// The directory the host working directory was last changed into, by its
// identity. While the process stays there (nothing else in the process
// changes it), its inode cannot be freed and so cannot be reused: a
// directory of the same device and inode is that directory, and changing
// into it again would change nothing.
struct HostCwd {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};
HostCwd g_host_cwd;

// chdir unless the host working directory is already the directory with
// stat result st (the result of a stat of host_dir just taken).
int host_chdir(const std::string& host_dir, const struct stat& st) {
    if (g_host_cwd.known && g_host_cwd.dev == st.st_dev && g_host_cwd.ino == st.st_ino) return 0;
    g_host_cwd.known = false;
    if (chdir(host_dir.c_str()) != 0) return -1;
    // What the path names now may differ from what was stat'ed a moment ago:
    // the identity is taken only from a stat of the directory now entered.
    struct stat now;
    if (stat(".", &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        g_host_cwd = HostCwd{true, st.st_dev, st.st_ino};
    return 0;
}

std::vector<std::string> split_cwd(const std::string& cwd) {
    std::vector<std::string> r;
    size_t i = 0;
    while (i < cwd.size()) {
        size_t j = cwd.find('\\', i);
        if (j == std::string::npos) j = cwd.size();
        if (j > i) r.push_back(cwd.substr(i, j - i));
        i = j + 1;
    }
    return r;
}

std::string join_parts(const std::vector<std::string>& parts) {
    std::string r;
    for (const std::string& p : parts) {
        if (!r.empty()) r += '\\';
        r += p;
    }
    return r;
}

void copy_out(const std::string& s, char out[DOS_PATH_FIELD]) {
    size_t n = std::min<size_t>(s.size(), DOS_MAX_PATH);
    memcpy(out, s.data(), n);
    out[n] = 0;
}

} // namespace

int ok() {
    return DOS_OK;
}

int fail(int dos_error, int host_errno) {
    g_last_error = dos_error;
    g_last_errno = host_errno;
    return dos_error;
}

// Host errors that a disk, a medium or a write protection causes go through
// DOS's critical-error path: they set the flag and fail with "write
// protect" (EROFS) or "general failure".
int fail_errno(int e, int fallback) {
    switch (e) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
    case ESTALE:
    case EREMOTEIO:
    case EUCLEAN:
        *g_critical = 1;
        return fail(DOS_E_GENERAL_FAILURE, e);
    case EROFS:
        *g_critical = 1;
        return fail(DOS_E_WRITE_PROTECT, e);
    case ENOENT:
        return fail(fallback == DOS_E_PATH_NOT_FOUND ? fallback : DOS_E_FILE_NOT_FOUND, e);
    case ENOTDIR:
    case ENAMETOOLONG:
        return fail(DOS_E_PATH_NOT_FOUND, e);
    case EMFILE:
    case ENFILE:
        return fail(DOS_E_TOO_MANY_OPEN, e);
    case EBADF:
        return fail(DOS_E_INVALID_HANDLE, e);
    case ENOMEM:
        return fail(DOS_E_NO_MEMORY, e);
    case EXDEV:
        return fail(DOS_E_NOT_SAME_DEVICE, e);
    case EEXIST:
        return fail(fallback == DOS_E_FILE_EXISTS ? fallback : DOS_E_ACCESS_DENIED, e);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case ELOOP:
    case EBUSY:
    case ETXTBSY:
    case ENOSPC:
    case EDQUOT:
        return fail(DOS_E_ACCESS_DENIED, e);
    default:
        return fail(fallback, e);
    }
}

// Parses a DOS path: an optional drive letter and colon (else the current
// drive), "\" or "/" as separators, relative paths from the drive's current
// directory, "." and ".." applied (".." above the root fails), empty parts
// (doubled separators) skipped; a part ending in a period stands for the
// name without extension ("README." and "*." as in DOS). Every part must be a valid 8.3 name once
// upper-cased; DOS would cut longer parts to 8.3, which could name another
// file, so they fail instead. The full path may have any length (a tree is
// as deep as the host makes it); dos_truename holds typed paths to 67.
int parse_path(const char* path, bool last_wild, Resolved* r) {
    if (!path) return fail(DOS_E_PATH_NOT_FOUND);
    std::string_view p(path);
    int drive = g_cur_drive;
    if (p.size() >= 2 && p[1] == ':' && isalpha(static_cast<unsigned char>(p[0]))) {
        drive = toupper(static_cast<unsigned char>(p[0])) - 'A';
        p.remove_prefix(2);
    }
    if (drive < 0 || drive > 25 || !g_drives[drive].mapped) return fail(DOS_E_PATH_NOT_FOUND);
    if (path[0] == 0) return fail(DOS_E_PATH_NOT_FOUND);
    std::vector<std::string> parts;
    if (p.empty() || (p[0] != '\\' && p[0] != '/')) parts = split_cwd(g_drives[drive].cwd);
    std::vector<std::string> raw;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = p.size();
        if (j > i) raw.emplace_back(p.substr(i, j - i));
        i = j + 1;
    }
    for (size_t k = 0; k < raw.size(); ++k) {
        const std::string& c = raw[k];
        bool last = k + 1 == raw.size();
        if (c == ".") continue;
        if (c == "..") {
            if (parts.empty()) return fail(DOS_E_PATH_NOT_FOUND);
            parts.pop_back();
            continue;
        }
        std::string u = upper(c);
        if (u.size() > 1 && u.back() == '.') u.pop_back(); // "NAME." is "NAME", "*." is "*"
        bool good = (last && last_wild) ? valid_83_pattern(u) : valid_83(u);
        if (!good) return fail(last ? DOS_E_FILE_NOT_FOUND : DOS_E_PATH_NOT_FOUND);
        parts.push_back(u);
    }
    r->drive = drive;
    r->dos = std::string(1, static_cast<char>('A' + drive)) + ":\\" + join_parts(parts);
    r->parts = std::move(parts);
    r->dos_name = r->parts.empty() ? "" : r->parts.back();
    return DOS_OK;
}

namespace {

struct ResolvedDir {
    std::string host;
    dev_t dev;
    ino_t ino;
};
// Keyed by the drive letter and the DOS parts ("C:PHOTOS\2019"); bounded:
// emptied when full.
constexpr size_t kMaxResolvedDirs = 4096;
std::unordered_map<std::string, ResolvedDir> g_resolved_dirs;

} // namespace

void dir_paths_forget() {
    g_resolved_dirs.clear();
}

namespace {

int resolve_path(const char* path, bool last_wild, Resolved* r, bool follow_last, bool look_up);

} // namespace

int resolve(const char* path, bool last_wild, Resolved* r, bool follow_last) {
    return resolve_path(path, last_wild, r, follow_last, true);
}

int resolve_dir_of(const char* path, Resolved* r) {
    return resolve_path(path, false, r, false, false);
}

namespace {

// The directory of the last part comes from the resolved directories when
// a stat of its host path still shows the same directory (one system call);
// otherwise it is walked, one stat per level, each directory's stat result
// keying its name table.
int resolve_path(const char* path, bool last_wild, Resolved* r, bool follow_last, bool look_up) {
    if (int e = parse_path(path, last_wild, r)) return e;
    std::string h = g_drives[r->drive].root;
    if (r->parts.empty()) {
        r->host = r->host_dir = h;
        r->exists = true;
        if (stat(h.c_str(), &r->st) != 0) r->st = {};
        return DOS_OK;
    }
    // The walk starts at the deepest directory of the path resolved before
    // that the host still shows as the same directory (in a walk of a
    // tree, the parent of the one entered).
    const size_t dirs = r->parts.size() - 1; // parts that name directories
    auto key_of = [r](size_t n) {
        std::string key(1, static_cast<char>('A' + r->drive));
        key += ':';
        for (size_t k = 0; k < n; ++k) {
            if (k) key += '\\';
            key += r->parts[k];
        }
        return key;
    };
    struct stat dst;
    size_t start = 0;
    for (size_t n = dirs; n > 0 && start == 0; --n) {
        auto cached = g_resolved_dirs.find(key_of(n));
        if (cached == g_resolved_dirs.end()) continue;
        if (stat(cached->second.host.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode) &&
            dst.st_dev == cached->second.dev && dst.st_ino == cached->second.ino) {
            h = cached->second.host;
            start = n;
        } else {
            g_resolved_dirs.erase(cached);
        }
    }
    if (start == 0 && stat(h.c_str(), &dst) != 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    for (size_t k = start; k < dirs; ++k) {
        std::string hn;
        struct stat st;
        if (!dir_find(h, dst, r->parts[k], &hn, &st, true))
            return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
        h = host_join(h, hn);
        if (!S_ISDIR(st.st_mode) || !visible_kind(st, h)) return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
        dst = st;
    }
    if (start < dirs) {
        if (g_resolved_dirs.size() >= kMaxResolvedDirs) g_resolved_dirs.clear();
        g_resolved_dirs[key_of(dirs)] = ResolvedDir{h, dst.st_dev, dst.st_ino};
    }
    r->host_dir = h;
    r->dir_st = dst;
    std::string hn;
    errno = ENOENT;
    // A pattern names no entry: looking it up would read the directory
    // only to find nothing (the listing that follows reads it anyway).
    const bool pattern = last_wild && r->dos_name.find_first_of("*?") != std::string::npos;
    const uint64_t reads = dir_reads();
    r->exists = look_up && !pattern && dir_find(h, dst, r->dos_name, &hn, &r->st, follow_last);
    r->dir_read = dir_reads() != reads;
    r->last_errno = r->exists ? 0 : errno;
    r->host_name = r->exists ? hn : lower(r->dos_name);
    r->host = host_join(h, r->host_name);
    return DOS_OK;
}

} // namespace

bool lenient_host_path(const char* path, std::string* host) {
    std::string_view p(path);
    if (p.size() < 2 || p[1] != ':' || !isalpha(static_cast<unsigned char>(p[0]))) return false;
    int drive = toupper(static_cast<unsigned char>(p[0])) - 'A';
    if (!g_drives[drive].mapped) return false;
    p.remove_prefix(2);
    std::vector<std::string> parts;
    if (p.empty() || (p[0] != '\\' && p[0] != '/')) parts = split_cwd(g_drives[drive].cwd);
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = p.size();
        std::string c(p.substr(i, j - i));
        i = j + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    std::string h = g_drives[drive].root;
    bool existing = true;
    for (const std::string& c : parts) {
        std::string hn;
        if (existing && dir_lookup(h, upper(c), &hn)) {
            h = host_join(h, hn);
        } else {
            existing = false;
            h = host_join(h, lower(c));
        }
    }
    *host = h;
    return true;
}

void follow_cwd() {
    if (g_cur_drive < 0) return;
    Drive& d = g_drives[g_cur_drive];
    std::string h;
    struct stat st;
    if (!host_of_parts(g_cur_drive, split_cwd(d.cwd), &h, &st)) {
        d.cwd.clear(); // the directory has gone: back to the root
        h = d.root;
        if (!is_dir(h, &st)) {
            g_host_cwd.known = false;
            if (chdir(h.c_str()) != 0) {
                // Nothing better to do: the child programs start where we are.
            }
            return;
        }
    }
    if (host_chdir(h, st) != 0) {
        // Nothing better to do: the child programs start where we are.
    }
}

} // namespace dosi

using namespace dosi;

// ------------------------------------------------------------ start-up

namespace {

// The host directories given on the command line (dos_set_dir_drives) and
// the drives dos_init made of them; the host working directory at start.
std::vector<std::string> g_dir_drives;
std::vector<int> g_dir_drive_letters;
std::string g_start_host_dir;

} // namespace

void dos_set_dir_drives(const std::vector<std::string>& host_dirs) {
    g_dir_drives = host_dirs;
}

int dos_dir_drive(size_t index) {
    return index < g_dir_drive_letters.size() ? g_dir_drive_letters[index] : -1;
}

const std::string& dos_start_host_dir() {
    return g_start_host_dir;
}

bool dos_host_is_dir(const char* host_path) {
    struct stat st;
    return host_path && *host_path && stat(host_path, &st) == 0 && S_ISDIR(st.st_mode);
}

int dos_map_own_drive(std::string_view host_dir) {
    CanonMemo memo;
    const std::string root = canonical_path(std::string(host_dir), &memo);
    if (root.empty() || !is_dir(root)) return -1;
    for (int d = 2; d < 26; ++d)
        if (g_drives[d].mapped && g_drives[d].root == root) return d;
    for (int d = 24; d >= 2; --d) {
        if (g_drives[d].mapped) continue;
        g_drives[d].mapped = true;
        g_drives[d].root = root;
        g_drives[d].cwd.clear();
        return d;
    }
    return -1;
}

// The drive table: TWNDRIVES ("C=/home/ann;D=/mnt/usb"), when set, is the
// whole table. An entry is a letter, "=", and a host directory (relative
// directories are taken from the host working directory at start); blanks
// around the parts are not allowed. An entry whose letter is not C..Z (A:
// and B: are diskette drives), that lacks "=" or a directory, is ignored;
// so is one whose directory does not exist (the drive stays unavailable).
// The first valid entry for a letter wins. Without TWNDRIVES, C: is the
// host working directory and Z: the host root.
//
// The start drive is the drive whose root holds the host working
// directory (longest root wins); its current directory is the rest of the
// path in DOS names. When that rest has no DOS form (longer than 67
// characters), the drive starts at its root. When no drive holds it, the
// lowest mapped drive is current, at its root.
int dos_init() {
    setlocale(LC_ALL, "");
    install_signals();
    reset_handles();
    reset_temps();
    reset_finds();
    reset_caches();
    for (Drive& d : g_drives)
        d = Drive{};
    g_cur_drive = -1;
    g_last_error = 0;
    g_last_errno = 0;
    g_host_cwd = HostCwd{}; // the process may have been moved since the last run

    // The working directory, the drive roots and the host paths of the
    // environment view share the directories on their way.
    CanonMemo memo;
    char cwdbuf[PATH_MAX];
    std::string cwd = getcwd(cwdbuf, sizeof cwdbuf) ? canonical_path(cwdbuf, &memo) : "";
    auto map_drive = [&memo](int letter, const std::string& dir) {
        if (letter < 2 || letter > 25 || g_drives[letter].mapped) return;
        std::string root = canonical_path(dir, &memo);
        if (root.empty() || !is_dir(root)) return;
        g_drives[letter].mapped = true;
        g_drives[letter].root = root;
    };
    g_start_host_dir = cwd;
    const bool have_spec = getenv("TWNDRIVES") != nullptr;
    if (const char* spec = getenv("TWNDRIVES")) {
        std::string_view s(spec);
        size_t i = 0;
        while (i <= s.size()) {
            size_t j = s.find(';', i);
            if (j == std::string_view::npos) j = s.size();
            std::string_view e = s.substr(i, j - i);
            i = j + 1;
            if (e.size() < 3 || e[1] != '=' || !isalpha(static_cast<unsigned char>(e[0]))) continue;
            map_drive(toupper(static_cast<unsigned char>(e[0])) - 'A', std::string(e.substr(2)));
        }
    } else {
        if (!cwd.empty() && g_dir_drives.empty()) map_drive(2, cwd);
        map_drive(25, "/");
    }
    // The directories named on the command line take the lowest free
    // letters from C: on, in the order given. Without TWNDRIVES they stand
    // in for the start directory's C: (it is still reached through Z:).
    g_dir_drive_letters.clear();
    for (const std::string& dir : g_dir_drives) {
        int letter = 2;
        while (letter < 26 && g_drives[letter].mapped)
            ++letter;
        if (!have_spec && letter == 25) break; // Z: stays the host root
        map_drive(letter, dir);
        g_dir_drive_letters.push_back(letter < 26 && g_drives[letter].mapped ? letter : -1);
    }

    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < 26; ++d) {
        if (!g_drives[d].mapped || cwd.empty()) continue;
        const std::string& root = g_drives[d].root;
        bool inside = cwd == root || root == "/" ||
                      (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                       cwd[root.size()] == '/');
        if (inside && (best < 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
        }
    }
    if (best >= 0) {
        g_cur_drive = best;
        char out[DOS_PATH_FIELD];
        if (from_host(cwd, out, &memo) == 0 && out[0] == 'A' + best) g_drives[best].cwd = out + 3;
    } else {
        for (int d = 0; d < 26 && g_cur_drive < 0; ++d)
            if (g_drives[d].mapped) g_cur_drive = d;
    }
    follow_cwd();
    init_env_view(&memo);
    g_last_error = 0;
    return 0;
}

void dos_set_critical_flag(int16_t* flag) {
    g_critical = flag ? flag : &g_own_flag;
}

int16_t* dos_critical_flag() {
    return g_critical == &g_own_flag ? nullptr : g_critical;
}

int dos_last_error() {
    return g_last_error;
}

// The system's text: for the error of the last failed call, the host's own
// text of the host error behind it; otherwise a DOS text for the number.
const char* dos_error_text(int dos_error) {
    if (dos_error == g_last_error && g_last_errno != 0) return strerror(g_last_errno);
    switch (dos_error) {
    case DOS_OK:
        return "No error";
    case DOS_E_FUNCTION:
        return "Invalid function";
    case DOS_E_FILE_NOT_FOUND:
        return "File not found";
    case DOS_E_PATH_NOT_FOUND:
        return "Path not found";
    case DOS_E_TOO_MANY_OPEN:
        return "Too many open files";
    case DOS_E_ACCESS_DENIED:
        return "Access denied";
    case DOS_E_INVALID_HANDLE:
        return "Invalid handle";
    case DOS_E_NO_MEMORY:
        return "Insufficient memory";
    case DOS_E_INVALID_ACCESS:
        return "Invalid access code";
    case DOS_E_INVALID_DRIVE:
        return "Invalid drive";
    case DOS_E_CURRENT_DIR:
        return "Attempt to remove current directory";
    case DOS_E_NOT_SAME_DEVICE:
        return "Not same device";
    case DOS_E_NO_MORE_FILES:
        return "No more files";
    case DOS_E_WRITE_PROTECT:
        return "Write protect error";
    case DOS_E_GENERAL_FAILURE:
        return "General failure";
    case DOS_E_SHARING:
        return "Sharing violation";
    case DOS_E_FILE_EXISTS:
        return "File exists";
    default:
        return "Unknown error";
    }
}

// ------------------------------------------------------------ drives, dirs

bool dos_drive_mapped(int drive) {
    return drive >= 0 && drive < 26 && g_drives[drive].mapped;
}

int dos_get_drive() {
    return g_cur_drive;
}

int dos_set_drive(int drive) {
    if (!dos_drive_mapped(drive)) return fail(DOS_E_INVALID_DRIVE);
    g_cur_drive = drive;
    follow_cwd();
    return DOS_OK;
}

// The highest mapped drive (25 = Z: without TWNDRIVES); -1 when none is.
int dos_last_drive() {
    for (int d = 25; d >= 0; --d)
        if (g_drives[d].mapped) return d;
    return -1;
}

int dos_getcwd(int drive, char out[DOS_PATH_FIELD]) {
    if (drive == -1) drive = g_cur_drive;
    if (!dos_drive_mapped(drive)) return fail(DOS_E_INVALID_DRIVE);
    // A directory the scan went down to may lie deeper than the field
    // holds: cut short it would name another directory.
    if (g_drives[drive].cwd.size() + 3 > size_t(DOS_MAX_PATH)) {
        out[0] = 0;
        return fail(DOS_E_PATH_NOT_FOUND);
    }
    copy_out(g_drives[drive].cwd, out);
    return DOS_OK;
}

// Changing into a directory named through a link goes through the link;
// the drive's current directory keeps the DOS path as given.
int dos_chdir(const char* path) {
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (!r.exists) return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    // The entry itself: a link is followed. A root's stat result is the
    // resolution's own (it follows links); asked again only when that failed,
    // for the host's error.
    struct stat st = r.st;
    const bool again = r.parts.empty() ? st.st_mode == 0 : S_ISLNK(st.st_mode);
    if (again && stat(r.host.c_str(), &st) != 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    if (!S_ISDIR(st.st_mode) || !visible_kind(st, r.host))
        return fail(DOS_E_PATH_NOT_FOUND, ENOTDIR);
    if (r.drive == g_cur_drive && host_chdir(r.host, st) != 0)
        return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    g_drives[r.drive].cwd = join_parts(r.parts);
    // What is listed next lies in it.
    if (!r.parts.empty()) {
        std::string key(1, static_cast<char>('A' + r.drive));
        key += ':';
        key += g_drives[r.drive].cwd;
        if (g_resolved_dirs.size() >= kMaxResolvedDirs) g_resolved_dirs.clear();
        g_resolved_dirs[key] = ResolvedDir{r.host, st.st_dev, st.st_ino};
    }
    return DOS_OK;
}

int dos_mkdir(const char* path) {
    dosi::ahead_forget(); // names or contents may change
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    if (r.parts.empty() || r.exists) return fail(DOS_E_ACCESS_DENIED, EEXIST);
    struct stat st;
    if (lstat(r.host.c_str(), &st) == 0) return fail(DOS_E_ACCESS_DENIED, EEXIST);
    if (mkdir(r.host.c_str(), 0777) != 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    dir_bind_new(r.host_dir, r.dos_name, r.host_name);
    return DOS_OK;
}

int dos_rmdir(const char* path) {
    Resolved r;
    if (int e = resolve(path, false, &r)) return e;
    return remove_dir(r);
}

// r.st is the lstat result of the look-up just made: the entry itself.
int dosi::remove_dir(const Resolved& r) {
    ahead_forget(); // names or contents may change
    if (r.parts.empty()) return fail(DOS_E_ACCESS_DENIED);
    if (!r.exists) return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    if (!S_ISDIR(r.st.st_mode)) return fail(DOS_E_PATH_NOT_FOUND, ENOTDIR);
    std::string joined = join_parts(r.parts);
    for (int d = 0; d < 26; ++d) {
        if (d != r.drive || !g_drives[d].mapped) continue;
        const std::string& cwd = g_drives[d].cwd;
        if (cwd == joined ||
            (cwd.size() > joined.size() && cwd.compare(0, joined.size(), joined) == 0 &&
             cwd[joined.size()] == '\\'))
            return fail(DOS_E_CURRENT_DIR);
    }
    if (rmdir(r.host.c_str()) != 0) return fail_errno(errno, DOS_E_ACCESS_DENIED);
    dir_paths_forget();
    return DOS_OK;
}

// The DOS name is looked up as every name is (a name bound in the tables
// to an entry that stands is taken without reading the directory); then
// any host name equal to it ignoring case (the lower-case host name among
// them), from the tables when the directory is unchanged since it was read
// or was read for the look-up just made; else the lower-case host name is
// asked of the host and the directory read.
bool dos_name_taken(const char* path) {
    Resolved r;
    if (resolve(path, false, &r) != 0) return false;
    if (r.parts.empty() || r.exists) return true;
    if (int known = dir_holds_folded(r.host_dir, r.dos_name, r.dir_st, r.dir_read); known >= 0)
        return known == 1;
    struct stat st;
    if (lstat(r.host.c_str(), &st) == 0) return true;
    const int fd = open(r.host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string want = upper(r.dos_name);
    bool taken = false;
    for_each_entry(fd, [&](const char* n, size_t) { return !(taken = upper(n) == want); });
    close(fd);
    return taken;
}

namespace {

// Empties the open directory dfd without following a link; depth bounds
// the recursion into directories an extractor may have nested.
int empty_host_dir(int dfd, int depth) {
    const std::vector<std::string> names = entry_names(dfd);
    int result = DOS_OK;
    for (const std::string& n : names) {
        struct stat st;
        if (fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth <= 0) {
                if (result == DOS_OK) result = fail(DOS_E_ACCESS_DENIED, ENAMETOOLONG);
                continue;
            }
            // A directory left without access is opened after giving it
            // back to its owner: it is ours, made inside our directory.
            int sub = openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 && errno == EACCES && fchmodat(dfd, n.c_str(), 0700, 0) == 0)
                sub = openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (result == DOS_OK) result = fail_errno(errno);
                continue;
            }
            struct stat sst;
            if (fstat(sub, &sst) == 0 && !(sst.st_mode & S_IWUSR)) fchmod(sub, sst.st_mode | 0700);
            int inner = empty_host_dir(sub, depth - 1);
            close(sub);
            if (inner != DOS_OK && result == DOS_OK) result = inner;
            if (unlinkat(dfd, n.c_str(), AT_REMOVEDIR) != 0 && result == DOS_OK)
                result = fail_errno(errno);
        } else if (unlinkat(dfd, n.c_str(), 0) != 0 && result == DOS_OK) {
            result = fail_errno(errno);
        }
    }
    return result;
}

} // namespace

int dos_empty_dir(const char* dir) {
    dosi::ahead_forget(); // names or contents may change
    Resolved r;
    if (int e = resolve(dir, false, &r, true)) return e;
    if (!r.exists) return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    int dfd = open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail_errno(errno, DOS_E_PATH_NOT_FOUND);
    int result = empty_host_dir(dfd, 32);
    close(dfd);
    dir_paths_forget();
    return result;
}

bool dos_file_within(const char* path, const char* dir) {
    Resolved f, d;
    if (resolve(path, false, &f) != 0 || resolve(dir, false, &d, true) != 0 || !f.exists ||
        !d.exists)
        return false;
    char* file_real = realpath(f.host.c_str(), nullptr);
    char* dir_real = realpath(d.host.c_str(), nullptr);
    bool inside = false;
    if (file_real && dir_real) {
        std::string a = file_real, b = dir_real;
        if (b.empty() || b.back() != '/') b += '/';
        struct stat st;
        inside = a.size() > b.size() && a.compare(0, b.size(), b) == 0 &&
                 stat(file_real, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
    }
    std::free(file_real);
    std::free(dir_real);
    return inside;
}

std::string dos_entry_name(const char* dir, std::string_view host_name) {
    Resolved d;
    if (resolve(dir, false, &d, true) != 0 || !d.exists) return "";
    return dir_dos_name(d.host, std::string(host_name));
}

// Pure name work, as DOS does it: nothing need exist.
// A path the user types holds at most 67 characters. A search pattern is
// the exception: as on DOS, "*.*" lists a current directory of up to 67
// characters, so only the directory part of a wildcard pattern is held to
// the limit.
int dos_truename(const char* path, char out[DOS_PATH_FIELD]) {
    Resolved r;
    if (int e = parse_path(path, true, &r)) return e;
    size_t limit_len = r.dos.size();
    if (!r.parts.empty() && r.parts.back().find_first_of("*?") != std::string::npos)
        limit_len -= r.parts.back().size() + (r.parts.size() > 1 ? 1 : 0);
    if (limit_len > DOS_MAX_PATH) return fail(DOS_E_PATH_NOT_FOUND);
    copy_out(r.dos, out);
    return DOS_OK;
}

// Free space as DOS reports it: 512-byte sectors, and the smallest power of
// two sectors per cluster (up to 128) that keeps the cluster counts within
// 16 bits. Sizes above 4 GiB - 1 are first cut to that, so the 32-bit
// product sectors x bytes x clusters never wraps: it saturates near 4 GiB.
int dos_free_space(int drive, DosFreeSpace* out) {
    if (drive == -1) drive = g_cur_drive;
    if (!dos_drive_mapped(drive)) return fail(DOS_E_INVALID_DRIVE);
    struct statvfs sv;
    if (statvfs(g_drives[drive].root.c_str(), &sv) != 0)
        return fail_errno(errno, DOS_E_INVALID_DRIVE);
    unsigned long long unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    unsigned long long total = static_cast<unsigned long long>(sv.f_blocks) * unit;
    unsigned long long avail = static_cast<unsigned long long>(sv.f_bavail) * unit;
    total = std::min<unsigned long long>(total, 0xFFFFFFFFull);
    avail = std::min<unsigned long long>(avail, total);
    unsigned spc = 1;
    while (spc < 128 && total / (512ull * spc) > 0xFFFF)
        spc *= 2;
    out->bytes_per_sector = 512;
    out->sectors_per_cluster = static_cast<uint16_t>(spc);
    out->total_clusters =
        static_cast<uint16_t>(std::min<unsigned long long>(total / (512ull * spc), 0xFFFF));
    out->free_clusters =
        static_cast<uint16_t>(std::min<unsigned long long>(avail / (512ull * spc), 0xFFFF));
    return DOS_OK;
}

int dos_disk_space(int drive, DosDiskSpace* out) {
    if (drive == -1) drive = g_cur_drive;
    if (!dos_drive_mapped(drive)) return fail(DOS_E_INVALID_DRIVE);
    struct statvfs sv;
    if (statvfs(g_drives[drive].root.c_str(), &sv) != 0)
        return fail_errno(errno, DOS_E_INVALID_DRIVE);
    const uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    out->total_bytes = uint64_t(sv.f_blocks) * unit;
    out->free_bytes = std::min<uint64_t>(uint64_t(sv.f_bavail) * unit, out->total_bytes);
    out->block_bytes = unit != 0 && unit <= 0xFFFFFFFFu ? uint32_t(unit) : 512;
    return DOS_OK;
}

int dos_to_host(const char* dos_path, std::string* host_path) {
    Resolved r;
    if (int e = resolve(dos_path, false, &r)) return e;
    *host_path = r.host;
    return DOS_OK;
}

// The host path is made canonical first (links resolved); a last part that
// does not exist keeps its name when that is a valid 8.3 name once
// upper-cased. Fails with DOS_E_PATH_NOT_FOUND outside every drive, beyond
// 67 characters, or through a pseudo file system.
int dos_from_host(std::string_view host_path, char out[DOS_PATH_FIELD]) {
    return from_host(host_path, out, nullptr);
}

int dosi::from_host(std::string_view host_path, char out[DOS_PATH_FIELD], CanonMemo* memo) {
    std::string hp(host_path);
    if (hp.empty()) return fail(DOS_E_PATH_NOT_FOUND);
    std::string canon = canonical_path(hp, memo);
    std::string missing;
    if (canon.empty()) {
        while (hp.size() > 1 && hp.back() == '/')
            hp.pop_back();
        size_t slash = hp.rfind('/');
        std::string dir =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : hp.substr(0, slash));
        missing = slash == std::string::npos ? hp : hp.substr(slash + 1);
        canon = canonical_path(dir, memo);
        std::string taken;
        if (canon.empty() || !valid_83(upper(missing)) || dir_lookup(canon, upper(missing), &taken))
            return fail(DOS_E_PATH_NOT_FOUND, ENOENT);
    }
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < 26; ++d) {
        if (!g_drives[d].mapped) continue;
        const std::string& root = g_drives[d].root;
        bool inside = canon == root || root == "/" ||
                      (canon.size() > root.size() && canon.compare(0, root.size(), root) == 0 &&
                       canon[root.size()] == '/');
        if (inside && (best < 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
        }
    }
    if (best < 0) return fail(DOS_E_PATH_NOT_FOUND);
    const std::string& root = g_drives[best].root;
    std::string rest = canon.substr(root == "/" ? 1 : root.size());
    std::string dos = std::string(1, static_cast<char>('A' + best)) + ":\\";
    std::string h = root;
    bool first = true;
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == '/') {
            ++i;
            continue;
        }
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string name = rest.substr(i, j - i);
        i = j;
        std::string dn = dir_dos_name(h, name);
        h = host_join(h, name);
        struct stat st;
        if (dn.empty() || lstat(h.c_str(), &st) != 0 || !visible_kind(st, h))
            return fail(DOS_E_PATH_NOT_FOUND);
        if (!first) dos += '\\';
        dos += dn;
        first = false;
    }
    if (!missing.empty()) {
        if (!first) dos += '\\';
        dos += upper(missing);
    }
    if (dos.size() > DOS_MAX_PATH) return fail(DOS_E_PATH_NOT_FOUND);
    copy_out(dos, out);
    return DOS_OK;
}
