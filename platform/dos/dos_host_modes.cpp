// Host file modes and folders that the DOS view has no words for: the run
// bit of a copied program and the per-user settings folder.
#include <cerrno>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

using namespace dosi;

// Works on the host with stat, chmod, mkdir and access, turning DOS paths into host paths first.
// The two functions that change the host drop the listings read ahead before anything else and
// report through ok and fail; the write check answers only yes or no.
int dos_copy_run_bits(const char* from, const char* to) {
    dosi::ahead_forget(); // names or contents may change
    std::string from_host, to_host;
    if (int r = dos_to_host(from, &from_host)) return r;
    if (int r = dos_to_host(to, &to_host)) return r;
    struct stat fs, ts;
    if (stat(from_host.c_str(), &fs) != 0) return fail_errno(errno);
    if (stat(to_host.c_str(), &ts) != 0) return fail_errno(errno);
    if (!S_ISREG(ts.st_mode)) return fail(DOS_E_ACCESS_DENIED);
    // Run bits are added, never taken away: source 0755 and target 0644 give 0755.
    const mode_t mode = (ts.st_mode & 07777) | (fs.st_mode & 0111);
    if (chmod(to_host.c_str(), mode) != 0) return fail_errno(errno);
    return ok();
}

int dos_make_host_dirs(const std::string& host_path) {
    dosi::ahead_forget(); // names or contents may change
    if (host_path.empty()) return fail(DOS_E_PATH_NOT_FOUND);
    // Each turn makes one prefix, parents first: "/a/b" gives "/a", then "/a/b".
    for (size_t i = 1; i <= host_path.size(); ++i) {
        if (i != host_path.size() && host_path[i] != '/') continue;
        const std::string part = host_path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail_errno(errno);
    }
    // EEXIST also comes for a plain file, so the whole path must still prove to be a directory.
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0) return fail_errno(errno);
    if (!S_ISDIR(st.st_mode)) return fail(DOS_E_PATH_NOT_FOUND);
    return ok();
}

bool dos_can_write(const char* path) {
    std::string host;
    if (dos_to_host(path, &host) != 0) return false;
    uint8_t attr = 0;
    if (dos_get_attr(path, &attr) == 0) {
        if (attr & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY)) return false;
        return access(host.c_str(), W_OK) == 0;
    }
    // Without attributes, as for a new file, the directory must allow adding an entry.
    const size_t slash = host.rfind('/');
    const std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}
