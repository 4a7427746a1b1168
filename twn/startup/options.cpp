// The command line: options, the usage text and the arming of batch mode.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
// batch run of its own: a scan, the JSON list, the exit. With a list file
// (list_name not null) the two must be two files: the JSON list, written
// first, would otherwise make the list file exist when the list command
// looks, and batch mode has no answer to its question.
OptionOutcome arm_json_list(const char* name, const char* list_name) {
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
    if (list_name == nullptr) {
        g_state.batch_mode = 1;
        queue_key(KEY_F5);
        queue_key(KEY_ALT_X);
    }
    return OptionOutcome{};
}

} // namespace

OptionOutcome check_options(int argc, char** argv) {
    bool have_d = false, have_w = false, have_f = false, have_m = false, have_l = false,
         have_j = false;
    const char* list_name = nullptr;
    const char* json_name = nullptr;
    char list_mode = 0;

    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (!arg || !*arg) continue; // the "/mono" taken out by the pre-scan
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
            if ((arg[2] != 'A' && arg[2] != 'W') || arg[3] != '=')
                return usage("Syntax error in '/l(a/w)=' option.");
            if (have_l) break;
            have_l = true;
            list_name = arg + 4;
            list_mode = arg[2];
            break;
        }
        case 'J': {
            if (arg[2] != '=') return usage("Syntax error in '/j=' option.");
            if (have_j) break;
            have_j = true;
            json_name = arg + 3;
            break;
        }
        default:
            return usage();
        }
    }
    if (have_l) {
        const OptionOutcome armed = arm_batch_mode(list_name, list_mode);
        if (armed.status != OptionStatus::OK) return armed;
    }
    if (have_j) return arm_json_list(json_name, have_l ? list_name : nullptr);
    return OptionOutcome{};
}

void parse_options(int argc, char** argv) {
    const OptionOutcome o = check_options(argc, argv);
    if (o.status == OptionStatus::USAGE) usage_exit(o.message);
    if (o.status == OptionStatus::MESSAGE_ONLY) message_exit(o.message);
}
