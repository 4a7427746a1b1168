// 8.3 names, aliases and the per-directory name caches.
#include "platform/dos/dos_internal.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <cstdio>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dosi {

namespace {

// Characters DOS allows in a name besides letters and digits.
constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";

bool allowed_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    return kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_part(std::string_view s, size_t max, bool wild) {
    if (s.empty() || s.size() > max) return false;
    for (unsigned char c : s) {
        if (c >= 'a' && c <= 'z') return false; // callers pass upper case
        if (wild && (c == '*' || c == '?')) continue;
        if (!allowed_char(c)) return false;
    }
    return true;
}

bool valid_name(std::string_view name, bool wild) {
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return valid_part(name, 8, wild);
    return valid_part(name.substr(0, dot), 8, wild) && valid_part(name.substr(dot + 1), 3, wild);
}

struct DirKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const DirKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

std::map<DirKey, DirCache> g_caches;
std::map<dev_t, bool> g_pseudo_devs;

DirCache* cache_of(const std::string& host_dir) {
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    return &g_caches[DirKey{st.st_dev, st.st_ino}];
}

bool read_names(const std::string& host_dir, std::vector<std::string>* names) {
    DIR* d = opendir(host_dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        names->emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names->begin(), names->end()); // bytewise: char_traits<char> compares unsigned
    return true;
}

} // namespace

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool valid_83(std::string_view name) {
    return valid_name(name, false);
}
bool valid_83_pattern(std::string_view name) {
    return valid_name(name, true);
}

std::string host_join(const std::string& dir, std::string_view name) {
    std::string r = dir;
    if (r.empty() || r.back() != '/') r += '/';
    r += name;
    return r;
}

// The alias of a host name:
// - The extension is the text after the last period, not counting periods
//   at the very start of the name (".profile" has no extension, it is the
//   hidden name "profile").
// - Base and extension keep only what DOS allows: blanks and periods are
//   dropped, each other forbidden character (and each non-ASCII character,
//   a whole UTF-8 sequence at a time, and each control character) becomes
//   "_"; letters are upper-cased.
// - The alias is the first up to 6 characters of the base (fewer when N has
//   more than one digit, so the name part stays within 8), "~N", and the
//   first up to 3 characters of the extension after a period. A base that
//   is empty after this becomes "_".
std::string make_alias(std::string_view host_name, int n) {
    size_t start = 0;
    while (start < host_name.size() && host_name[start] == '.')
        ++start;
    std::string_view body = host_name.substr(start);
    size_t dot = body.rfind('.');
    std::string_view base = dot == std::string_view::npos ? body : body.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : body.substr(dot + 1);
    auto clean = [](std::string_view s) {
        std::string r;
        for (size_t i = 0; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == ' ' || c == '.') continue;
            if (c >= 0x80) {
                if ((c & 0xC0) == 0x80) continue; // continuation byte: counted with its lead
                r += '_';
                continue;
            }
            if (allowed_char(c))
                r += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            else
                r += '_';
        }
        return r;
    };
    std::string b = clean(base);
    std::string e = clean(ext);
    if (b.empty()) b = "_";
    std::string num = "~" + std::to_string(n);
    size_t keep = std::min<size_t>(6, 8 - std::min<size_t>(num.size(), 7));
    std::string r = b.substr(0, std::min(keep, b.size())) + num;
    if (!e.empty()) r += "." + e.substr(0, 3);
    return r;
}

// Brings a directory's cache up to date. Names are given to new host
// entries in bytewise order of their host names: first every name that is
// a valid 8.3 name once upper-cased, unique among the present entries under
// that upper-casing and not yet given in this directory keeps it; then the
// others get aliases with the lowest free number. A name once given stays
// bound to its host name for the whole run (a name whose entry has gone
// names nothing), so the same directory gives the same names in every run
// and an alias never moves to another entry.
DirCache* dir_cache_refresh(const std::string& host_dir, std::vector<std::string>* present) {
    DirCache* c = cache_of(host_dir);
    if (!c) return nullptr;
    std::vector<std::string> names;
    if (!read_names(host_dir, &names)) return nullptr;
    std::vector<const std::string*> fresh;
    for (const std::string& n : names)
        if (!c->host_to_dos.count(n)) fresh.push_back(&n);
    if (!fresh.empty()) {
        std::map<std::string, int> folded; // upper-cased present names -> count
        for (const std::string& n : names)
            ++folded[upper(n)];
        std::vector<const std::string*> need_alias;
        for (const std::string* n : fresh) {
            std::string u = upper(*n);
            if (valid_83(u) && folded[u] == 1 && !c->dos_to_host.count(u)) {
                c->host_to_dos[*n] = u;
                c->dos_to_host[u] = *n;
            } else {
                need_alias.push_back(n);
            }
        }
        for (const std::string* n : need_alias) {
            int& next = c->next_alias[make_alias(*n, 1)];
            for (int k = std::max(next, 1); k < 10000000; ++k) {
                std::string a = make_alias(*n, k);
                if (c->dos_to_host.count(a) || folded.count(a)) continue;
                c->host_to_dos[*n] = a;
                c->dos_to_host[a] = *n;
                next = k + 1;
                break;
            }
        }
    }
    if (present) *present = std::move(names);
    return c;
}

bool dir_find(const std::string& host_dir, const struct stat& dir_st, const std::string& dos_name,
              std::string* host_name, struct stat* st, bool follow) {
    DirCache* c = &g_caches[DirKey{dir_st.st_dev, dir_st.st_ino}];
    auto it = c->dos_to_host.find(dos_name);
    if (it == c->dos_to_host.end()) {
        c = dir_cache_refresh(host_dir, nullptr);
        if (!c) return false;
        it = c->dos_to_host.find(dos_name);
        if (it == c->dos_to_host.end()) return false;
    }
    if (it->second.empty()) return false;
    std::string p = host_join(host_dir, it->second);
    if ((follow ? stat(p.c_str(), st) : lstat(p.c_str(), st)) != 0) return false;
    *host_name = it->second;
    return true;
}

bool dir_lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name) {
    struct stat dst, st;
    if (stat(host_dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return false;
    return dir_find(host_dir, dst, dos_name, host_name, &st, false);
}

std::string dir_dos_name(const std::string& host_dir, const std::string& host_name) {
    DirCache* c = cache_of(host_dir);
    if (!c) return "";
    auto it = c->host_to_dos.find(host_name);
    if (it == c->host_to_dos.end()) {
        c = dir_cache_refresh(host_dir, nullptr);
        if (!c) return "";
        it = c->host_to_dos.find(host_name);
        if (it == c->host_to_dos.end()) return "";
    }
    return it->second;
}

// An entry created through the DOS view takes the DOS name it was created
// by, even when that name was given earlier to an entry that has gone (the
// program asked for a file of that name) or its lower-case host name was
// known earlier under another DOS name (that other name is retired).
void dir_bind_new(const std::string& host_dir, const std::string& dos_name,
                  const std::string& host_name) {
    DirCache* c = cache_of(host_dir);
    if (!c) return;
    auto old_host = c->dos_to_host.find(dos_name);
    if (old_host != c->dos_to_host.end() && !old_host->second.empty())
        c->host_to_dos.erase(old_host->second);
    auto old_dos = c->host_to_dos.find(host_name);
    if (old_dos != c->host_to_dos.end()) c->dos_to_host[old_dos->second] = "";
    c->host_to_dos[host_name] = dos_name;
    c->dos_to_host[dos_name] = host_name;
}

void reset_caches() {
    g_caches.clear();
    g_pseudo_devs.clear();
}

// Pseudo file systems are told by the magic number statfs reports; devtmpfs
// reports the magic of tmpfs, so the mount table names it (and the other
// pseudo types) by device number as well.
bool pseudo_fs(dev_t dev, const std::string& host_path) {
    auto it = g_pseudo_devs.find(dev);
    if (it != g_pseudo_devs.end()) return it->second;
    static const std::set<std::string> kTypes = {
        "proc",     "sysfs",   "devtmpfs",   "devpts",    "cgroup",      "cgroup2",
        "debugfs",  "tracefs", "securityfs", "selinuxfs", "pstore",      "bpf",
        "configfs", "fusectl", "mqueue",     "hugetlbfs", "binfmt_misc", "efivarfs",
        "nsfs",     "resctrl", "smackfs",    "autofs",    "rpc_pipefs"};
    static const std::set<unsigned long> kMagic = {
        0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720,
        0x74726163, 0x73636673, 0xf97cff8c, 0x6165676c, 0xcafe4a11, 0x62656570,
        0x65735543, 0x19800202, 0x958458f6, 0x42494e4d, 0xde5e81e4, 0x6e736673,
        0x7655821,  0x43415d53, 0x0187,     0x67596969};
    if (g_pseudo_devs.empty()) {
        // First query of this run: note the pseudo mounts of the mount table.
        g_pseudo_devs[static_cast<dev_t>(-1)] = false;
        if (FILE* f = fopen("/proc/self/mountinfo", "re")) {
            char line[4096];
            while (fgets(line, sizeof line, f)) {
                unsigned maj = 0, min = 0;
                if (sscanf(line, "%*u %*u %u:%u", &maj, &min) != 2) continue;
                const char* sep = strstr(line, " - ");
                if (!sep) continue;
                char type[64] = {};
                if (sscanf(sep + 3, "%63s", type) != 1) continue;
                if (kTypes.count(type)) g_pseudo_devs[makedev(maj, min)] = true;
            }
            fclose(f);
        }
        it = g_pseudo_devs.find(dev);
        if (it != g_pseudo_devs.end()) return it->second;
    }
    struct statfs sf;
    bool pseudo = false;
    if (statfs(host_path.c_str(), &sf) == 0)
        pseudo = kMagic.count(static_cast<unsigned long>(sf.f_type)) != 0;
    g_pseudo_devs[dev] = pseudo;
    return pseudo;
}

bool visible_kind(const struct stat& st, const std::string& host_path) {
    if (S_ISREG(st.st_mode)) return st.st_size < (int64_t{1} << 32);
    if (S_ISDIR(st.st_mode)) return !pseudo_fs(st.st_dev, host_path);
    return false;
}

} // namespace dosi
