// The environment view, version, country data and the program file.
#include "platform/dos/dos_internal.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <set>
#include <unistd.h>

extern char** environ;

using namespace dosi;

namespace {

std::vector<std::string> g_env;      // NAME=VALUE
std::vector<const char*> g_env_ptrs; // into g_env, ended by nullptr

// A value in DOS form: every ";"-separated entry is a drive path ("C:...")
// or starts with "\"; a host value is anything else.
bool dos_form(std::string_view v) {
    size_t i = 0;
    bool any = false;
    while (i <= v.size()) {
        size_t j = v.find(';', i);
        if (j == std::string_view::npos) j = v.size();
        std::string_view e = v.substr(i, j - i);
        i = j + 1;
        if (e.empty()) continue;
        any = true;
        bool drive = e.size() >= 2 && e[1] == ':' && isalpha(static_cast<unsigned char>(e[0]));
        if (!drive && e[0] != '\\') return false;
    }
    return any;
}

std::string dos_of(const std::string& host, CanonMemo* memo) {
    char out[DOS_PATH_FIELD];
    if (host.empty() || from_host(host, out, memo) != 0) return "";
    return out;
}

// PATH of the view. A host PATH (":"-separated) becomes the DOS paths of
// its absolute entries that lie inside a drive, joined with ";"; relative
// and empty entries (which mean "wherever the program happens to be") and
// entries outside every drive are dropped, and so is an entry whose DOS
// path came earlier already (/bin and /usr/bin are often one directory; a
// scan of the PATH must not meet a program twice).
std::string dos_path_value(const char* host, CanonMemo* memo) {
    std::string_view v(host);
    if (dos_form(v)) return std::string(v);
    std::string out;
    std::set<std::string> seen;
    size_t i = 0;
    while (i <= v.size()) {
        size_t j = v.find(':', i);
        if (j == std::string_view::npos) j = v.size();
        std::string e(v.substr(i, j - i));
        i = j + 1;
        if (e.empty() || e[0] != '/') continue;
        std::string d = dos_of(e, memo);
        if (d.empty() || !seen.insert(d).second) continue;
        if (!out.empty()) out += ';';
        out += d;
    }
    return out;
}

} // namespace

namespace dosi {

// The view is built by dos_init from the host environment of that moment.
// TWNCFG and COMSPEC given as host paths (starting with "/") become DOS
// paths; one without a DOS form is left out of the view. Without COMSPEC
// the view holds the DOS path of $SHELL, else of /bin/sh.
void init_env_view(CanonMemo* memo) {
    CanonMemo own;
    if (!memo) memo = &own;
    g_env.clear();
    bool have_comspec = false;
    for (char** e = environ; e && *e; ++e) {
        std::string kv(*e);
        size_t eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string name = kv.substr(0, eq), value = kv.substr(eq + 1);
        if (name == "PATH") {
            value = dos_path_value(value.c_str(), memo);
        } else if (name == "TWNCFG" || name == "COMSPEC") {
            if (!value.empty() && value[0] == '/') {
                value = dos_of(value, memo);
                if (value.empty()) continue;
            }
            if (name == "COMSPEC") have_comspec = true;
        }
        g_env.push_back(name + "=" + value);
    }
    if (!have_comspec) {
        const char* sh = getenv("SHELL");
        std::string d = dos_of(sh && *sh == '/' ? sh : "/bin/sh", memo);
        if (d.empty() && sh) d = dos_of("/bin/sh", memo);
        if (!d.empty()) g_env.push_back("COMSPEC=" + d);
    }
    g_env_ptrs.clear();
    for (const std::string& s : g_env)
        g_env_ptrs.push_back(s.c_str());
    g_env_ptrs.push_back(nullptr);
}

std::vector<std::string> dos_path_entries() {
    std::vector<std::string> r;
    const char* p = dos_getenv("PATH");
    if (!p) return r;
    std::string_view v(p);
    size_t i = 0;
    while (i <= v.size()) {
        size_t j = v.find(';', i);
        if (j == std::string_view::npos) j = v.size();
        if (j > i) r.emplace_back(v.substr(i, j - i));
        i = j + 1;
    }
    return r;
}

} // namespace dosi

const char* dos_getenv(const char* name) {
    if (g_env_ptrs.empty()) init_env_view();
    size_t n = strlen(name);
    for (const std::string& s : g_env)
        if (s.size() > n && s[n] == '=' && s.compare(0, n, name) == 0) return s.c_str() + n + 1;
    return nullptr;
}

const char* const* dos_environment() {
    if (g_env_ptrs.empty()) init_env_view();
    return g_env_ptrs.data();
}

int dos_setenv(const char* name, const char* value) {
    if (!name || !*name || std::strchr(name, '=')) return DOS_E_FUNCTION;
    if (g_env_ptrs.empty()) init_env_view();
    size_t n = strlen(name);
    for (size_t i = 0; i < g_env.size(); ++i) {
        const std::string& s = g_env[i];
        if (s.size() > n && s[n] == '=' && s.compare(0, n, name) == 0) {
            g_env.erase(g_env.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (value) g_env.push_back(std::string(name) + "=" + value);
    g_env_ptrs.clear();
    for (const std::string& s : g_env)
        g_env_ptrs.push_back(s.c_str());
    g_env_ptrs.push_back(nullptr);
    // Children get the host environment: the variable goes there too.
    int rc = value ? setenv(name, value, 1) : unsetenv(name);
    return rc == 0 ? DOS_OK : DOS_E_NO_MEMORY;
}

uint16_t dos_version() {
    return 5 * 256 + 0;
}

// Country data from the host locale: the date order, date separator, time
// separator and clock from LC_TIME (nl_langinfo D_FMT and T_FMT: %D, %F,
// %x forms are expanded; %I, %l or %r means a 12-hour clock); the
// thousands and decimal separators from LC_NUMERIC (localeconv). A
// thousands separator the locale leaves empty is ",", one outside ASCII
// (a narrow no-break space) is a blank.
int dos_country(DosCountry* out) {
    std::string d = nl_langinfo(D_FMT);
    std::string t = nl_langinfo(T_FMT);
    auto expand = [](std::string s) {
        std::string r;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 1 < s.size()) {
                char c = s[i + 1];
                if (c == 'D') {
                    r += "%m/%d/%y";
                    ++i;
                    continue;
                }
                if (c == 'F') {
                    r += "%Y-%m-%d";
                    ++i;
                    continue;
                }
                if (c == 'T') {
                    r += "%H:%M:%S";
                    ++i;
                    continue;
                }
                if (c == 'R') {
                    r += "%H:%M";
                    ++i;
                    continue;
                }
                if (c == 'r') {
                    r += "%I:%M:%S %p";
                    ++i;
                    continue;
                }
                if (c == 'E' || c == 'O') { // %Ey -> %y
                    r += '%';
                    ++i;
                    continue;
                }
            }
            r += s[i];
        }
        return r;
    };
    d = expand(d);
    t = expand(t);
    int pos_d = -1, pos_m = -1, pos_y = -1;
    char dsep = 0;
    for (size_t i = 0; i + 1 < d.size(); ++i) {
        if (d[i] != '%') {
            if (!dsep && (d[i] == '/' || d[i] == '-' || d[i] == '.')) dsep = d[i];
            continue;
        }
        char c = d[++i];
        if (c == 'd' || c == 'e')
            pos_d = static_cast<int>(i);
        else if (c == 'm' || c == 'b' || c == 'B')
            pos_m = static_cast<int>(i);
        else if (c == 'y' || c == 'Y')
            pos_y = static_cast<int>(i);
    }
    out->date_format = 0;
    if (pos_y >= 0 && pos_m >= 0 && pos_y < pos_m)
        out->date_format = 2;
    else if (pos_d >= 0 && pos_m >= 0 && pos_d < pos_m)
        out->date_format = 1;
    out->date_sep = dsep ? dsep : '/';
    char tsep = 0;
    bool twelve = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 1 < t.size()) {
            char c = t[++i];
            if (c == 'I' || c == 'l' || c == 'p') twelve = true;
            continue;
        }
        if (!tsep && (t[i] == ':' || t[i] == '.')) tsep = t[i];
    }
    out->time_sep = tsep ? tsep : ':';
    out->time_format = twelve ? 0 : 1;
    const lconv* lc = localeconv();
    auto sep = [](const char* s, char dflt) {
        if (!s || !*s) return dflt;
        unsigned char c = static_cast<unsigned char>(s[0]);
        if (c == '.' || c == ',' || c == '\'') return static_cast<char>(c);
        return ' ';
    };
    out->thousands_sep = sep(lc->thousands_sep, ',');
    out->decimal_sep = sep(lc->decimal_point, '.');
    if (out->decimal_sep == ' ') out->decimal_sep = '.';
    return DOS_OK;
}

std::string dos_program_host_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, size_t(n));
}

int dos_program_path(char out[DOS_PATH_FIELD]) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fail(DOS_E_FILE_NOT_FOUND, errno);
    buf[n] = 0;
    return dos_from_host(buf, out);
}

// A program: extension EXE, COM or BAT, or no extension and a regular file
// with an execute bit on the host (through a link: its target).
bool dos_is_program(const char* dos_path) {
    std::string name = upper(dos_path ? dos_path : "");
    size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot + 1);
        return ext == "EXE" || ext == "COM" || ext == "BAT";
    }
    if (name.empty()) return false;
    Resolved r;
    if (resolve(dos_path, false, &r) != 0 || !r.exists) return false;
    struct stat st;
    return stat(r.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
           visible_kind(st, r.host);
}
