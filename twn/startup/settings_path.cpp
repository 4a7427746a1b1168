// Where the settings file lives and which disk holds the working files.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/startup/startup.h"

namespace {

constexpr const char SETTINGS_NAME[] = "TWN.SAV";
constexpr uint32_t SETTINGS_SIZE = 9210; // the settings file's one valid length

// dir + "\" (unless it ends with one) + TWN.SAV, upper case. False when the
// result does not fit a path field.
bool settings_in(std::string dir, char out[DOS_PATH_FIELD]) {
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    dir += SETTINGS_NAME;
    if (dir.size() > size_t(DOS_MAX_PATH)) return false;
    for (char& c : dir)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::strcpy(out, dir.c_str());
    return true;
}

} // namespace

// A path longer than the 67 characters of a path field cannot name the
// settings file. Such a TWNCFG value, found directory, current directory or
// program directory is passed over and the next rule is tried (the result
// is then 1); when none fits, the settings file is TWN.SAV in the root of
// the current drive.
int make_settings_path(const char* twncfg, const char* found_dir, uint16_t dos_ver, const char* cwd,
                       const char* program_path, char out[DOS_PATH_FIELD]) {
    int result = 0;
    if (twncfg) {
        std::string dir = twncfg;
        // Exactly one trailing backslash is dropped; the join puts one back.
        if (!dir.empty() && dir.back() == '\\') dir.pop_back();
        if (settings_in(dir, out)) return result;
        result = 1;
    }
    if (found_dir) {
        if (settings_in(found_dir, out)) return result;
        result = 1;
    }
    if ((dos_ver >> 8) < 3) {
        if (cwd && settings_in(cwd, out)) return result;
        result = 1;
    } else if (program_path) {
        std::string prog = program_path;
        const size_t slash = prog.rfind('\\');
        if (slash != std::string::npos) prog.resize(slash);
        if (settings_in(prog, out)) return result;
        result = 1;
    }
    char root[4] = {'C', ':', '\\', 0};
    if (cwd && std::isalpha(static_cast<unsigned char>(cwd[0])) && cwd[1] == ':')
        root[0] = char(std::toupper(static_cast<unsigned char>(cwd[0])));
    settings_in(root, out);
    return 1;
}

bool find_settings_on_path(char dir_out[DOS_PATH_FIELD]) {
    auto try_dir = [&](std::string dir) {
        if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
        const std::string candidate = dir + SETTINGS_NAME;
        DosSearch search;
        const CriticalErrorWatch watch;
        const int r = dos_find_first(candidate.c_str(), 0, &search.find);
        search.close();
        if (r != 0 || watch.hit()) return false;
        char full[DOS_PATH_FIELD];
        if (dos_truename(candidate.c_str(), full) != 0) return false;
        const size_t len = std::strlen(full) - (sizeof SETTINGS_NAME - 1);
        std::memcpy(dir_out, full, len);
        dir_out[len] = 0;
        return true;
    };
    bool found = try_dir("");
    if (!found) {
        const char* path = dos_getenv("PATH");
        std::string rest = path ? path : "";
        size_t start = 0;
        while (!found && start <= rest.size()) {
            size_t end = rest.find(';', start);
            if (end == std::string::npos) end = rest.size();
            const std::string dir = rest.substr(start, end - start);
            if (!dir.empty()) found = try_dir(dir);
            start = end + 1;
        }
    }
    critical_flag_clear();
    return found;
}

void build_settings_path() {
    const char* twncfg = dos_getenv("TWNCFG");
    char found[DOS_PATH_FIELD] = "";
    // The search runs only when TWNCFG does not give a usable directory.
    char probe[DOS_PATH_FIELD];
    const bool twncfg_fits =
        twncfg && make_settings_path(twncfg, nullptr, 0x500, nullptr, nullptr, probe) == 0;
    const bool have_found = !twncfg_fits && find_settings_on_path(found);
    char cwd[DOS_PATH_FIELD + 4] = "";
    char dir[DOS_PATH_FIELD] = "";
    if (dos_getcwd(-1, dir) == 0)
        std::snprintf(cwd, sizeof cwd, "%c:\\%s", 'A' + dos_get_drive(), dir);
    char program[DOS_PATH_FIELD] = "";
    const bool have_program = dos_program_path(program) == 0;
    make_settings_path(twncfg, have_found ? found : nullptr, dos_version(), cwd,
                       have_program ? program : nullptr, g_state.settings_path);
    use_per_user_settings();
}

void choose_working_disk() {
    g_state.working_disk = g_state.start_disk;
    const char* disk = dos_getenv("TWNDISK");
    if (!disk || !*disk) return;
    const char letter = char(std::toupper(static_cast<unsigned char>(disk[0])));
    if (letter < 'A' || letter > 'Z') return;
    if (!(g_drives.flags[letter - 'A'] & DRIVE_AVAILABLE)) return;
    g_state.working_disk = int16_t(letter - 'A');
    g_state.working_disk_explicit = 1;
}

// ------------------------------------------------- per-user settings

namespace {

// A settings file read whole from a handle opened by the caller, which
// has started the watch for disk errors.
bool read_settings_handle(DosHandle& h, const CriticalErrorWatch& watch, std::string* bytes) {
    uint32_t size = 0;
    bool ok = dos_file_size(h.get(), &size) == 0 && size == SETTINGS_SIZE;
    if (ok) {
        bytes->assign(SETTINGS_SIZE, '\0');
        uint32_t done = 0;
        ok = dos_read(h.get(), bytes->data(), SETTINGS_SIZE, &done) == 0 && done == SETTINGS_SIZE;
    }
    h.close();
    return ok && !watch.hit();
}

bool read_settings_file(const char* path, std::string* bytes) {
    DosHandle h;
    const CriticalErrorWatch watch;
    if (dos_open(path, DOS_OPEN_READ, h.out()) != 0) return false;
    return read_settings_handle(h, watch, bytes);
}

// The same by host path: the distribution is found beside the program
// also when the program's directory has no DOS name (outside every drive).
bool read_host_settings_file(const std::string& path, std::string* bytes) {
    DosHandle h;
    const CriticalErrorWatch watch;
    if (dos_open_host(path.c_str(), DOS_OPEN_READ, h.out()) != 0) return false;
    return read_settings_handle(h, watch, bytes);
}

// The distribution's settings, for a first per-user copy: the file the
// rules found (when it is a settings file), else the distribution beside
// the program, in an installed tree (PREFIX/lib/twn beside PREFIX/bin) or
// in a build tree (dist/ beside build/twn).
bool distribution_settings(const char* found_path, std::string* bytes) {
    uint8_t attr = 0;
    if (dos_get_attr(found_path, &attr) == 0 && read_settings_file(found_path, bytes)) return true;
    std::string dir = dos_program_host_path();
    if (dir.empty()) return false;
    dir.resize(dir.rfind('/') + 1);
    for (const char* rel : {"TWN.SAV", "twn.sav", "../lib/twn/TWN.SAV", "dist/TWN.SAV"})
        if (read_host_settings_file(dir + rel, bytes)) return true;
    return false;
}

} // namespace

bool per_user_settings_dir(std::string* host_dir) {
    const char* xdg = dos_getenv("XDG_CONFIG_HOME");
    const char* home = dos_getenv("HOME");
    if (xdg && xdg[0] == '/') {
        *host_dir = std::string(xdg) + "/twn";
    } else if (home && home[0] == '/') {
        *host_dir = std::string(home) + "/.config/twn";
    } else {
        return false;
    }
    return true;
}

void use_per_user_settings() {
    // A TWN.SAV that is there is used where it is, while it can be
    // written; TWNCFG is where the user wants the file, made when missing.
    // Anywhere else a missing file is never made where the rules looked
    // (a directory being scanned, the program's directory such as
    // /usr/bin, a place a package owns): the per-user file serves.
    uint8_t attr = 0;
    const bool there = dos_get_attr(g_state.settings_path, &attr) == 0;
    critical_flag_clear();
    const bool chosen = dos_getenv("TWNCFG") != nullptr;
    if ((there || chosen) && dos_can_write(g_state.settings_path)) return;
    std::string host_dir;
    if (!per_user_settings_dir(&host_dir) || dos_make_host_dirs(host_dir) != 0) return;
    char dir[DOS_MAX_PATH + 1];
    // A folder outside every drive is reached through a drive of its own,
    // unless TWNCFG named the place (its failure is then told as such).
    if (dos_from_host(host_dir, dir) != 0) {
        if (chosen) return;
        const int drive = dos_map_own_drive(host_dir);
        if (drive < 0) return;
        std::snprintf(dir, sizeof dir, "%c:\\", 'A' + drive);
    }
    char path[DOS_PATH_FIELD];
    if (!settings_in(dir, path) || !dos_can_write(path)) return;
    if (dos_get_attr(path, &attr) != 0) {
        std::string bytes;
        if (distribution_settings(g_state.settings_path, &bytes)) {
            DosHandle h;
            CriticalErrorWatch watch;
            if (dos_create(path, 0, h.out()) == 0) {
                uint32_t done = 0;
                dos_write(h.get(), bytes.data(), uint32_t(bytes.size()), &done);
                h.close();
            }
            watch.restart(); // an error of the copy is not kept
        }
    }
    std::strcpy(g_state.settings_path, path);
}
