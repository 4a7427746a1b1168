// The one place that starts child programs, the command lines built from
// the definitions' templates, and the archive operations on top of them.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"
#include "winlib/palette.h"
#include "winlib/winlib.h"

uint8_t g_screen_copy[SCREEN_COPY_SIZE];

namespace {

// The console's normal attribute, set for a full-screen child.

void clear_screen(uint8_t attr) {
    uint8_t* v = video_memory();
    for (int i = 0; i < PC_COLS * PC_ROWS; ++i) {
        v[2 * i] = ' ';
        v[2 * i + 1] = attr;
    }
    set_cursor_pos(0, 0);
}

// The capture file's handle; made from capture_path when start-up has not
// opened it (tests, tools).
int capture_handle() {
    if (g_state.capture_handle < 0 && g_state.capture_path[0]) {
        int h = -1;
        if (dos_open(g_state.capture_path, DOS_OPEN_READWRITE, &h) == DOS_OK ||
            dos_create(g_state.capture_path, 0, &h) == DOS_OK)
            g_state.capture_handle = h;
    }
    return g_state.capture_handle;
}

// The archive path without its trailing separator (a dir_path ends with one).
std::string strip_separator(const char* archive) {
    std::string a = archive ? archive : "";
    if (!a.empty() && (a.back() == '\\' || a.back() == '/')) a.pop_back();
    return a;
}

// A name as one word of the command line: grouped in double quotes when it
// holds a blank or a tab, so that it reaches the program as one argument.
std::string as_word(const char* name) {
    std::string n = name;
    if (n.find_first_of(" \t") != std::string::npos && n.find('"') == std::string::npos)
        return "\"" + n + "\"";
    return n;
}

bool same_path(const char* a, const char* b) {
    char fa[DOS_MAX_PATH + 1], fb[DOS_MAX_PATH + 1];
    return a[0] && b[0] && dos_truename(a, fa) == DOS_OK && dos_truename(b, fb) == DOS_OK &&
           std::strcmp(fa, fb) == 0;
}

// One of the two temporary directories made at start-up.
bool is_temp_dir(const char* dir) {
    return same_path(dir, g_state.temp_dir_1) || same_path(dir, g_state.temp_dir_2);
}

// Room an extractor has past the member's listed size: its own output
// goes to the capture file, which the same file size limit bounds.
constexpr uint64_t EXTRACT_SLACK = 1 << 20;

// The size of the file at a DOS path, ~0 when it cannot be told.
uint64_t copy_size(const char* path) {
    std::string host;
    DosHostStat st{};
    if (dos_to_host(path, &host) != DOS_OK || dos_host_stat(host.c_str(), &st) != DOS_OK ||
        !st.is_regular)
        return ~uint64_t(0);
    return st.size;
}

bool valid_def(int def) {
    return def >= 0 && def < ARCHIVE_DEF_COUNT;
}

RunResult run_limited(RunMode mode, const char* program, const char* command_line, size_t longest);

// The command line of a template with its names filled in, whole.
std::string expand_line(const char* templ, int order, const char* first, const char* second) {
    const char* names[2];
    if (order == 1) {
        names[0] = first;
        names[1] = second;
    } else {
        names[0] = second;
        names[1] = first;
    }
    std::string line;
    int marker = 0;
    for (const char* p = templ; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && marker < 2 && names[marker]) {
            line += names[marker++];
            ++p;
        } else {
            if (p[0] == '%' && p[1] == 's') ++marker; // a marker without a name stays
            line += *p;
        }
    }
    return line;
}

// Runs slot `slot` of definition def with the command line, saving and
// restoring the screen around a captured run when the definition asks.
RunResult run_slot(RunMode mode, int def, int slot, const char* command_line) {
    const ArchiveDefinition& d = g_archive_definitions[def];
    bool saved = false;
    if (d.screen_save == 1 && mode == RunMode::CAPTURE) {
        get_block(1, 1, 80, 25, g_screen_copy);
        saved = true;
    }
    char exe[DOS_PATH_FIELD];
    std::memcpy(exe, d.program[slot].exe, 67);
    exe[67] = 0;
    // The names the scan found (archives and members) have any length, and
    // a program on this host takes a command line far longer than a DOS
    // command tail.
    RunResult r = run_limited(mode, exe, command_line, MAX_ARCHIVE_COMMAND_LINE);
    if (saved) {
        put_block(1, 1, 80, 25, g_screen_copy);
        refresh_cursor();
    }
    return r;
}

// Runs a deleter or extractor: its template filled with archive and member
// in the slot's order.
RunResult run_two_names(RunMode mode, int def, int slot, const char* archive, const char* member) {
    const ArchiveDefinition& d = g_archive_definitions[def];
    std::string a = strip_separator(archive);
    std::string m = as_word(member ? member : "");
    char templ[DOS_PATH_FIELD];
    std::memcpy(templ, d.program[slot].template_, 67);
    templ[67] = 0;
    const std::string line = expand_line(templ, d.order[slot] == 1 ? 1 : -1, a.c_str(), m.c_str());
    return run_slot(mode, def, slot, line.c_str());
}

struct EntryRecord {
    uint32_t address = 0;
    FileRecord record{};
};

// Step 1 of the entry operations: the record of duplicate-list entry k.
int read_entry(uint32_t k, EntryRecord* out) {
    if (k >= g_dup_entry_count) return ENTRY_BEYOND_LIST;
    uint32_t address = entry_at(g_dup_store, k);
    if (address == 0) return ENTRY_SEPARATOR;
    const FileRecord* r = map_file(address);
    if (!r) return ENTRY_BEYOND_LIST;
    out->address = address;
    out->record = *r;
    return ENTRY_DONE;
}

int entry_result(RunResult r) {
    if (r == RUN_NO_MEMORY) return ENTRY_NO_MEMORY;
    if (r == RUN_CANNOT_START) return ENTRY_CANNOT_START;
    return ENTRY_DONE;
}

} // namespace

RunResult run_program(RunMode mode, const char* program, const char* command_line) {
    return run_limited(mode, program, command_line, MAX_COMMAND_LINE);
}

namespace {

RunResult run_limited(RunMode mode, const char* program, const char* command_line, size_t longest) {
    const uint8_t attr = ATTR_PLAIN;
    uint8_t* copy = nullptr;
    if (mode == RunMode::PAUSE || mode == RunMode::SHELL) {
        copy = new (std::nothrow) uint8_t[SCREEN_COPY_SIZE];
        if (!copy) return RUN_NO_MEMORY;
        get_block(1, 1, 80, 25, copy);
        show_cursor();
        clear_screen(attr);
    }

    int capture = -1;
    if (mode == RunMode::CAPTURE) {
        capture = capture_handle();
        if (capture >= 0) {
            uint32_t pos = 0;
            dos_seek(capture, 0, DOS_SEEK_SET, &pos);
            dos_truncate(capture); // exactly this run's output will be in it
        }
        g_state.scroll_guard_active = 1;
    }

    VideoMode before = get_video_mode();
    const char* tail = command_line ? command_line : "";
    int started = DOS_E_FILE_NOT_FOUND;
    if (std::strlen(tail) <= longest && program && program[0] &&
        (mode != RunMode::CAPTURE || capture >= 0)) {
        // A captured child runs while the screen stays ours: what was drawn
        // for it (the window of the work that runs it) is shown first,
        // within the frame rate of long work.
        if (mode == RunMode::CAPTURE) pc_present();
        DosRunMode how = mode == RunMode::CAPTURE ? DosRunMode::CAPTURED
                         : mode == RunMode::SHELL ? DosRunMode::SHELL
                                                  : DosRunMode::FULL_SCREEN;
        started = dos_exec(program, tail, how, capture);
    }
    VideoMode after = get_video_mode();
    if (after.mode != before.mode || after.columns != 80 || after.rows < 25 || after.page != 0)
        set_video_mode(before.mode);

    if (mode == RunMode::PAUSE) {
        // The child's output stays on the normal screen above the request.
        pc_suspend();
        flush_keyboard();
        static const char request[] = "\nHit any key to return to TWN...";
        uint32_t done = 0;
        dos_write(DOS_STDOUT, request, sizeof request - 1, &done);
        read_key();
        pc_resume();
    }
    if (copy) {
        hide_cursor();
        if (mode == RunMode::PAUSE) {
            put_block(1, 1, 80, 25, copy);
        } else {
            for (int row = 25; row >= 1; --row) {
                put_block(1, row, 80, row, copy + (row - 1) * 160);
                tone(0);
            }
        }
        delete[] copy;
    }
    if (mode == RunMode::CAPTURE) {
        if (capture >= 0) {
            // Cut the file where the child's output ended, then rewind.
            uint32_t pos = 0, size = 0;
            dos_seek(capture, 0, DOS_SEEK_CUR, &pos);
            dos_file_size(capture, &size);
            if (pos > 0 && pos < size) dos_truncate(capture);
            dos_seek(capture, 0, DOS_SEEK_SET, &pos);
        }
        g_state.scroll_guard_active = 0;
    }
    return started == DOS_OK ? RUN_OK : RUN_CANNOT_START;
}

} // namespace

int expand_template(const char* templ, int order, const char* first, const char* second,
                    char out[256]) {
    std::string line = expand_line(templ, order, first, second);
    if (line.size() > 255) line.resize(255);
    std::memcpy(out, line.c_str(), line.size() + 1);
    return int(line.size());
}

RunResult run_lister(RunMode mode, int def, const char* archive) {
    if (!valid_def(def)) return RUN_CANNOT_START;
    const ArchiveDefinition& d = g_archive_definitions[def];
    std::string a = strip_separator(archive);
    char templ[DOS_PATH_FIELD];
    std::memcpy(templ, d.program[LISTER].template_, 67);
    templ[67] = 0;
    const std::string line = expand_line(templ, 1, a.c_str(), nullptr);
    return run_slot(mode, def, LISTER, line.c_str());
}

RunResult run_deleter(RunMode mode, int def, const char* archive, const char* member) {
    if (!valid_def(def)) return RUN_CANNOT_START;
    return run_two_names(mode, def, DELETER, archive, member);
}

RunResult run_extractor(RunMode mode, int def, const char* archive, const char* member,
                        const char* destination, char out[DOS_PATH_FIELD], uint64_t listed_size) {
    out[0] = 0;
    if (!valid_def(def) || !destination) return RUN_CANNOT_START;
    int old_drive = dos_get_drive();
    char old_dir[DOS_PATH_FIELD] = "";
    dos_getcwd(-1, old_dir);

    int drive = old_drive;
    if (destination[0] && destination[1] == ':') {
        char letter = destination[0];
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
        drive = letter - 'A';
    }
    if (g_state.floppy_count < 2 && (drive == 0 || drive == 1))
        pc_bda_write(0x104, uint8_t(drive)); // the single-drive byte at 0050:0004

    // The extracted file lands in the current directory: without the
    // destination current, nothing is run (a copy elsewhere would be lost).
    RunResult r = RUN_CANNOT_START;
    const bool bounded = listed_size != NO_LISTED_SIZE;
    DosDiskSpace space{};
    const bool fits =
        !bounded || dos_disk_space(drive, &space) != DOS_OK || space.free_bytes >= listed_size;
    if (!fits) {
        r = RUN_OK; // no copy: the member cannot be read
    } else if (drive >= 0 && drive < 26 && dos_set_drive(drive) == DOS_OK &&
               dos_chdir(destination) == DOS_OK) {
        // A member that claims a few bytes and expands without end (or a
        // damaged archive) stops at its size and a little more.
        if (bounded) dos_set_child_file_limit(listed_size + EXTRACT_SLACK);
        r = run_two_names(mode, def, EXTRACTOR, archive, member);
        dos_set_child_file_limit(0);
    }

    dos_set_drive(old_drive);
    std::string back = std::string(1, char('A' + old_drive)) + ":\\" + old_dir;
    dos_chdir(back.c_str());

    std::string_view m = member ? member : "";
    size_t sep = m.rfind('\\');
    if (sep == std::string_view::npos) sep = m.rfind('/');
    std::string_view base = sep == std::string_view::npos ? m : m.substr(sep + 1);
    // The copy lands under the member's host name, which may be a name
    // the DOS view shows by an alias ("A B.TXT", "readme.txt").
    // The name is looked up in the destination itself, never through a
    // link the extractor may have made there.
    std::string shown = dos_entry_name(destination, base);
    std::string path = join_path(destination, shown.empty() ? base : std::string_view(shown));
    if (path.size() > DOS_MAX_PATH) path.resize(DOS_MAX_PATH);
    std::memcpy(out, path.c_str(), path.size() + 1);
    // A member stored as a link may lead anywhere: a copy that is not a
    // plain file inside the destination is never opened.
    if (dos_name_taken(out) && !dos_file_within(out, destination)) {
        if (is_temp_dir(destination))
            dos_empty_dir(destination);
        else
            dos_delete(out);
    } else if (r != RUN_OK && is_temp_dir(destination)) {
        dos_empty_dir(destination);
    } else if (bounded && dos_name_taken(out) && copy_size(out) != listed_size) {
        if (is_temp_dir(destination))
            dos_empty_dir(destination);
        else
            dos_delete(out);
    }
    return r;
}

int extract_entry(uint32_t k, char out[DOS_PATH_FIELD], const char* destination) {
    out[0] = 0;
    EntryRecord e;
    if (int r = read_entry(k, &e)) return r;
    // An encrypted member is never extracted: the extractor would ask for
    // a password, on the terminal where it can.
    if (e.record.sealed()) return ENTRY_CANNOT_START;
    show_message_f("Extracting %s...", e.record.name);
    std::string member = member_stored_name(e.address); // as the archive stores it
    std::string archive = archive_file_path(e.address);
    RunResult r = run_extractor(RunMode::CAPTURE, e.record.archive_def(), archive.c_str(),
                                member.c_str(), destination, out, e.record.size);
    show_message();
    for (int i = 0; i < 3; ++i)
        tone(0);
    return entry_result(r);
}

int delete_archived_entry(uint32_t k) {
    EntryRecord e;
    if (int r = read_entry(k, &e)) return r;
    show_message_f("Archive deleting %s...", e.record.name);
    std::string member = member_stored_name(e.address); // as the archive stores it
    std::string archive = archive_file_path(e.address);
    const std::string host = host_path(e.address);
    DosHostStat before{};
    const bool known = !host.empty() && dos_host_stat(host.c_str(), &before) == DOS_OK;
    RunResult r =
        run_deleter(RunMode::CAPTURE, e.record.archive_def(), archive.c_str(), member.c_str());
    show_message();
    if (r == RUN_OK && known) {
        DosHostStat after{};
        if (dos_host_stat(host.c_str(), &after) == DOS_OK && after.id == before.id &&
            after.size == before.size && after.stamp == before.stamp)
            return ENTRY_NOT_DELETED;
    }
    // The archive the deleter left is the one the list stands for now: its
    // other members can still be deleted.
    if (r == RUN_OK) refresh_archive_identity(member_archive_record(e.address));
    return entry_result(r);
}

int entry_path(uint32_t k, std::string* out) {
    out->clear();
    EntryRecord e;
    if (int r = read_entry(k, &e)) return r;
    *out = file_path(e.address);
    return ENTRY_DONE;
}

int remove_file(const char* path) {
    if (!path || !path[0]) return DOS_OK;
    // The delete comes first: a link goes at once, so the attribute of
    // the file it leads to is never touched.
    int r = dos_delete(path);
    if (r != DOS_E_ACCESS_DENIED) return r;
    uint8_t attr = 0;
    if (dos_get_attr(path, &attr) != DOS_OK || !(attr & DOS_ATTR_READONLY)) return r;
    dos_set_attr(path, uint8_t(attr & ~DOS_ATTR_READONLY));
    return dos_delete(path);
}

void remove_extracted(const char* copy) {
    if (!copy || !copy[0]) return;
    std::string_view c = copy;
    size_t sep = c.find_last_of("\\/");
    std::string dir(c.substr(0, sep == std::string_view::npos ? 0 : sep));
    if (is_temp_dir(dir.c_str()))
        dos_empty_dir(dir.c_str());
    else
        remove_file(copy);
}
