// The command line: options, the usage text and the arming of batch mode.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/report/report.h"
#include "twn/startup/startup.h"
#include "winlib/winlib.h"

namespace {

// The longest scan mask the mask field holds.
constexpr size_t MAX_MASK_LEN = 12;
// A "%s is a ..." message about a list file name of this length or more is
// printed alone, without the usage text.
constexpr size_t LONG_NAME = 28;
// The longest list file name the list command's name field takes.
constexpr size_t MAX_LIST_NAME = 56;

OptionOutcome fail(OptionStatus status, const char* message) {
    OptionOutcome o;
    o.status = status;
    std::snprintf(o.message, sizeof o.message, "%s", message);
    return o;
}

OptionOutcome usage(const char* message = "") {
    return fail(OptionStatus::USAGE, message);
}

// The scan mode word of "/m=": the whole word must match. -1 when unknown.
int parse_mode(const char* value) {
    if (std::strcmp(value, "NAME") == 0) return 0;
    if (std::strcmp(value, "LENGTH") == 0) return 1;
    if (std::strcmp(value, "FASTALIAS") == 0) return 2;
    if (std::strcmp(value, "FULLALIAS") == 0) return 3;
    if (std::strcmp(value, "PATH") == 0) return 4;
    if (value[0] == 'N' && std::isdigit(static_cast<unsigned char>(value[1]))) {
        // Only the leading number counts: "N4X" is N4.
        int k = 0;
        for (const char* p = value + 1; std::isdigit(static_cast<unsigned char>(*p)) && k < 100;
             ++p)
            k = k * 10 + (*p - '0');
        if (k >= 1 && k <= 11) return 4 + k;
        if (k == 12) return 0; // every letter of the name: the same as NAME
    }
    return -1;
}

// Tests an output file named on the command line once, as the program
// will write it: a device is opened, an existing file is refused when it
// is read-only, hidden, system or a directory and otherwise opened for
// writing, a new file is created and deleted again. *exists tells whether
// an ordinary file of that name is there. Returns OK or the error that ends
// the program.
OptionOutcome test_output_file(const char* name, bool* exists) {
    *exists = false;
    const size_t len = std::strlen(name);
    // A bare drive is no file name, nor is a wildcard name.
    if (len == 0 || name[len - 1] == ':' || std::strpbrk(name, "*?"))
        return usage("Bad output filename.");
    const CriticalErrorWatch watch;
    if (is_device_name(name)) {
        // A device (NUL, PRN, LPT1, C:\NUL) is written as the list command
        // writes it: straight to the printer or nowhere, with no question
        // about an existing file. It is opened once here, as a file is, so
        // a printer that cannot be had ends the program now.
        DosHandle h;
        if (dos_open(name, DOS_OPEN_WRITE, h.out()) != 0 || watch.hit())
            return usage("Bad output filename.");
        h.close();
        return OptionOutcome{};
    }
    DosSearch search;
    const int found = dos_find_first(
        name, DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY,
        &search.find);
    search.close();
    if (watch.hit()) return usage("Bad output filename.");
    if (found == 0) {
        const uint8_t a = search.find.found.attrib;
        if (a & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY)) {
            OptionOutcome o;
            o.status = len < LONG_NAME ? OptionStatus::USAGE : OptionStatus::MESSAGE_ONLY;
            std::snprintf(o.message, sizeof o.message, "%s is a%s%s%s%s.", name,
                          (a & DOS_ATTR_READONLY) ? " Read-only" : "",
                          (a & DOS_ATTR_HIDDEN) ? " Hidden" : "",
                          (a & DOS_ATTR_SYSTEM) ? " System" : "",
                          (a & DOS_ATTR_DIRECTORY) ? " Directory" : " File");
            return o;
        }
        // A link at the name is refused, as writing over refuses it: the
        // list would go wherever it leads, even outside every drive.
        if (output_is_link(name)) return usage("Bad output filename.");
        DosHandle h;
        if (dos_open(name, DOS_OPEN_WRITE, h.out()) != 0 || watch.hit())
            return usage("Bad output filename.");
        h.close();
        *exists = true;
        return OptionOutcome{};
    }
    DosHandle h;
    // A new file only: a name that appeared since the look-up is not
    // truncated and then deleted.
    if (dos_create_new(name, 0, h.out()) != 0 || watch.hit()) return usage("Bad output filename.");
    h.close();
    dos_delete(name);
    if (watch.hit()) return usage("Bad output filename.");
    return OptionOutcome{};
}

// Tests the list file of batch mode and queues its keys. Returns OK or the
// error that ends the program.
OptionOutcome arm_batch_mode(const char* name, char mode_letter) {
    queue_key(KEY_F5);
    queue_key(KEY_F9);
    for (const char* p = name; *p; ++p)
        queue_key(static_cast<unsigned char>(*p));
    // A name longer than the list command's 56-character name field would
    // be cut there and the list written under another name.
    if (std::strlen(name) > MAX_LIST_NAME) return usage("Bad output filename.");
    queue_key(KEY_ENTER);
    bool exists = false;
    const OptionOutcome tested = test_output_file(name, &exists);
    if (tested.status != OptionStatus::OK) return tested;
    if (exists) queue_key(static_cast<unsigned char>(mode_letter));
    g_state.batch_mode = 1;
    g_report.list_due = 1; // until the list is written whole
    queue_key(KEY_ESC);
    queue_key(KEY_ESC);
    queue_key(KEY_ESC);
    queue_key(KEY_ALT_X);
    return OptionOutcome{};
}

// The JSON list of "/j=": tested like a list file and kept as a full DOS
// path (the main loop writes it after the analysis, when the current
// directory is no longer the one the name was given in). Alone it arms a
// batch run of its own: a scan, the JSON list, the exit. With a
// list file (list_name not null) the two must be two files: the JSON list, written
// first, would otherwise make the list file exist when the list command
// looks, and batch mode has no answer to its question.
OptionOutcome arm_json_list(const char* name, const char* list_name, bool alone) {
    bool exists = false;
    const OptionOutcome tested = test_output_file(name, &exists);
    if (tested.status != OptionStatus::OK) return tested;
    char full[DOS_MAX_PATH + 1];
    if (is_device_name(name))
        std::snprintf(full, sizeof full, "%s", name);
    else if (dos_truename(name, full) != 0)
        return usage("Bad output filename.");
    if (std::strlen(full) >= sizeof g_report.json_name) return usage("Bad output filename.");
    if (list_name != nullptr && !is_device_name(name) && !is_device_name(list_name)) {
        std::string json_host, list_host;
        if (dos_to_host(full, &json_host) == 0 && dos_to_host(list_name, &list_host) == 0 &&
            json_host == list_host)
            return usage("Bad output filename.");
    }
    std::strcpy(g_report.json_name, full);
    if (alone) {
        g_state.batch_mode = 1;
        queue_key(KEY_F5);
        queue_key(KEY_ALT_X);
    }
    return OptionOutcome{};
}

// Whether an output value names a host path (or "-", standard output)
// rather than a DOS path. DOS paths are those with a drive ("C:..."), a
// backslash, a device name, a wildcard and a plain 8.3 name (written in
// the DOS current directory as ever); a "/" anywhere, or a name DOS cannot
// hold, is a host path.
bool is_host_value(const std::string& v) {
    if (v == "-") return true;
    if (v.size() >= 2 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':')
        return false;
    if (v.find('\\') != std::string::npos) return false;
    if (v.find('/') != std::string::npos) return true;
    // A wildcard name stays a DOS name, refused as the DOS form refuses it.
    if (v.find_first_of("*?") != std::string::npos) return false;
    std::string upper = v;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return !is_device_name(upper.c_str()) && !dos_valid_name(upper);
}

// "%s is a%s%s." for a host output that cannot be written over, placed
// as the DOS form's message is (under the usage text for a short name).
OptionOutcome refuse_host_output(const std::string& shown, bool read_only, bool directory) {
    OptionOutcome o;
    o.status = shown.size() < LONG_NAME ? OptionStatus::USAGE : OptionStatus::MESSAGE_ONLY;
    std::snprintf(o.message, sizeof o.message, "%s is a%s%s.", shown.c_str(),
                  read_only ? " Read-only" : "", directory ? " Directory" : " File");
    return o;
}

// Tests a host output as the DOS form is tested: an existing directory,
// read-only file or link as the last part is refused, an existing file is
// opened for writing (nothing changes in it), a new one is created and
// removed again. Fills out; "-" is standard output.
OptionOutcome test_host_output(const std::string& value, bool append, HostOutput* out) {
    *out = HostOutput{};
    out->shown = value;
    out->armed = true;
    if (value == "-") {
        out->to_stdout = true;
        return OptionOutcome{};
    }
    if (value.empty() || value.back() == '/') return usage("Bad output filename.");
    if (value[0] == '/') {
        out->path = value;
    } else {
        const std::string& start = dos_start_host_dir();
        if (start.empty()) return usage("Bad output filename.");
        out->path = start == "/" ? "/" + value : start + "/" + value;
    }
    const CriticalErrorWatch watch;
    DosHostOutput probe;
    if (dos_host_output_probe(out->path.c_str(), &probe) != 0 || watch.hit())
        return usage("Bad output filename.");
    if (probe.exists) {
        if (probe.is_link) return usage("Bad output filename.");
        if (probe.is_dir || probe.read_only)
            return refuse_host_output(value, probe.read_only, probe.is_dir);
        if (probe.is_regular) {
            DosHandle h;
            if (dos_create_host_output(out->path.c_str(), true, h.out()) != 0 || watch.hit())
                return usage("Bad output filename.");
            out->append = append;
        }
        return OptionOutcome{};
    }
    DosHandle h;
    if (dos_create_host_output(out->path.c_str(), false, h.out()) != 0 || watch.hit())
        return usage("Bad output filename.");
    h.close();
    dos_remove_host_output(out->path.c_str());
    return OptionOutcome{};
}

// An absolute host path with its "." and ".." parts and doubled "/"
// taken out, to tell two names of one file apart from two files.
std::string plain_host_path(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// A batch run whose lists the main loop writes after the analysis: a
// scan, the lists, the exit. Armed once.
void arm_plain_batch(bool* armed) {
    g_state.batch_mode = 1;
    if (*armed) return;
    *armed = true;
    queue_key(KEY_F5);
    queue_key(KEY_ALT_X);
}

// The host file a DOS output names ("" for a device or a name that has
// none), to tell two outputs that are one file.
std::string host_of_dos_output(const char* name) {
    if (is_device_name(name)) return "";
    char full[DOS_MAX_PATH + 1];
    std::string host;
    if (dos_truename(name, full) != 0 || dos_to_host(full, &host) != 0) return "";
    return host;
}

} // namespace

OptionOutcome check_options(int argc, char** argv) {
    bool have_d = false, have_w = false, have_f = false, have_m = false, have_l = false,
         have_j = false, have_link = false;
    bool have_s = false;
    const char* list_name = nullptr;
    const char* json_name = nullptr;
    char list_mode = 0;
    // The values as typed: a host path keeps its case.
    std::string list_value, json_value, shell_value;

    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (!arg || !*arg) continue; // the "/mono" taken out by the pre-scan
        const std::string typed = arg;
        for (char* p = arg; *p; ++p)
            *p = char(std::toupper(static_cast<unsigned char>(*p)));
        if (arg[0] != '/') return usage();
        const char letter = arg[1];
        switch (letter) {
        case 'D': {
            if (arg[2] != '=') return usage("Syntax error in '/d=' option.");
            if (have_d) break;
            have_d = true;
            select_drives(arg + 3);
            break;
        }
        case 'W': {
            if (arg[2] != '=') return usage("Syntax error in '/w=' option.");
            if (have_w) break; // a later one counts only up to its "="
            if (arg[3] < 'A' || arg[3] > 'Z') return usage("Syntax error in '/w=' option.");
            have_w = true;
            const int d = arg[3] - 'A';
            if (!(g_drives.flags[d] & DRIVE_AVAILABLE))
                return usage("Disk specified by '/w=' unavailable.");
            g_state.working_disk = int16_t(d);
            g_state.working_disk_explicit = 1;
            break;
        }
        case 'F': {
            if (arg[2] != '=') return usage("Syntax error in '/f=' option.");
            if (have_f) break;
            have_f = true;
            const char* value = arg + 3;
            char name[9], ext[4];
            // A mask longer than the 12-character mask field is refused
            // rather than shown cut.
            const int r =
                std::strlen(value) > MAX_MASK_LEN ? MASK_INVALID : expand_mask(value, name, ext);
            if (r == MASK_INVALID) return usage("Bad filename mask in '/f=' option.");
            std::strcpy(g_state.mask_name, name);
            std::strcpy(g_state.mask_ext, ext);
            apply_mask_result(value, r);
            break;
        }
        case 'M': {
            if (arg[2] != '=') return usage("Syntax error in '/m=' option.");
            if (have_m) break;
            const int mode = parse_mode(arg + 3);
            if (mode < 0) return usage("Syntax error in '/m=' option.");
            have_m = true;
            g_state.scan_mode = int16_t(mode);
            break;
        }
        case 'L': {
            if (std::strcmp(arg, "/LINK") == 0) {
                have_link = true;
                break;
            }
            if ((arg[2] != 'A' && arg[2] != 'W') || arg[3] != '=')
                return usage("Syntax error in '/l(a/w)=' option.");
            if (have_l) break;
            have_l = true;
            list_name = arg + 4;
            list_mode = arg[2];
            list_value = typed.substr(4);
            break;
        }
        case 'J': {
            if (arg[2] != '=') return usage("Syntax error in '/j=' option.");
            if (have_j) break;
            have_j = true;
            json_name = arg + 3;
            json_value = typed.substr(3);
            break;
        }
        case 'S': {
            if (arg[2] != '=') return usage("Syntax error in '/s=' option.");
            if (have_s) break;
            have_s = true;
            shell_value = typed.substr(3);
            break;
        }
        default:
            return usage();
        }
    }
    bool plain_armed = false;
    const bool list_host = have_l && is_host_value(list_value);
    const bool json_host = have_j && is_host_value(json_value);
    if (have_l && list_host) {
        const OptionOutcome tested =
            test_host_output(list_value, list_mode == 'A', &g_report.list_host);
        if (tested.status != OptionStatus::OK) return tested;
        std::snprintf(g_report.list_name, sizeof g_report.list_name, "%s", list_value.c_str());
        g_report.list_due = 1; // until the list is written whole
        arm_plain_batch(&plain_armed);
    } else if (have_l) {
        const OptionOutcome armed = arm_batch_mode(list_name, list_mode);
        if (armed.status != OptionStatus::OK) return armed;
    }
    if (have_j && json_host) {
        const OptionOutcome tested = test_host_output(json_value, false, &g_report.json_host);
        if (tested.status != OptionStatus::OK) return tested;
        if (!have_l) arm_plain_batch(&plain_armed);
    } else if (have_j) {
        const OptionOutcome armed =
            arm_json_list(json_name, have_l && !list_host ? list_name : nullptr, !have_l);
        if (armed.status != OptionStatus::OK) return armed;
        if (!have_l) plain_armed = true; // arm_json_list queued the keys
    }
    if (have_s) {
        std::string value = shell_value;
        if (!is_host_value(value)) {
            // A DOS path names the host file it leads to; a device is no
            // place for it.
            std::string upper = value;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            value = host_of_dos_output(upper.c_str());
            if (value.empty()) return usage("Bad output filename.");
        }
        const OptionOutcome tested = test_host_output(value, false, &g_report.shell_host);
        if (tested.status != OptionStatus::OK) return tested;
        g_report.shell_host.shown = shell_value;
        if (!have_l && !have_j) arm_plain_batch(&plain_armed);
    }
    // Two lists never go to one place: they would be written over each
    // other, or mixed on standard output.
    std::vector<std::string> places;
    int to_stdout = 0;
    auto add_place = [&](const HostOutput& h) {
        if (!h.armed) return;
        if (h.to_stdout)
            ++to_stdout;
        else
            places.push_back(plain_host_path(h.path));
    };
    add_place(g_report.list_host);
    add_place(g_report.json_host);
    add_place(g_report.shell_host);
    if (have_l && !list_host) places.push_back(host_of_dos_output(list_name));
    if (have_j && !json_host) places.push_back(host_of_dos_output(g_report.json_name));
    if (to_stdout > 1) return usage("Bad output filename.");
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t k = i + 1; k < places.size(); ++k)
            if (!places[i].empty() && places[i] == places[k]) return usage("Bad output filename.");
    if (have_link) {
        // Alone it is a batch run of its own: a scan, the links, the exit.
        g_state.batch_link = 1;
        if (!g_state.batch_mode) arm_plain_batch(&plain_armed);
    }
    return OptionOutcome{};
}

void select_directory_drives(int count) {
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const int d = dos_dir_drive(size_t(i));
        if (d < 0 || !(g_drives.flags[d] & DRIVE_AVAILABLE)) continue;
        if (!any)
            for (auto& f : g_drives.flags)
                f &= uint16_t(~DRIVE_SELECTED);
        any = true;
        g_drives.flags[d] |= DRIVE_SELECTED;
    }
}

bool any_drive_scannable() {
    for (const uint16_t f : g_drives.flags)
        if (f == DRIVE_SCANNABLE) return true;
    return false;
}

void parse_options(int argc, char** argv) {
    const OptionOutcome o = check_options(argc, argv);
    if (o.status == OptionStatus::USAGE) usage_exit(o.message);
    if (o.status == OptionStatus::MESSAGE_ONLY) message_exit(o.message);
}
