// An archive scanned as a pseudo-directory: the archive record, then one
// file record per member, from the lister's captured listing or straight
// from the ZIP archive's central directory.
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "twn/scan/scan.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Whether a member may reach an archiver by its stored name. An archiver
// reads the member names of its command line as patterns, options, list
// files and paths, so a member is passed over (listed nowhere, never
// extracted, never deleted) when its name could make the archiver act on
// other members or on other files:
// - a wildcard ("*", "?", "[", "]"), a double quote or a control character;
// - an empty part, which is an absolute name ("/etc/x") or a doubled or
//   closing separator; a part "." or ".." ("../x", "X/..", "A.TXT/."),
//   but for a leading "./" ("./a.txt", as "tar -C dir ." stores every
//   name), which names the member itself and is handed over as stored;
// - a drive-letter name ("C:X"): the command line turns a word that begins
//   with a drive letter and a colon into a host path;
// - a part that begins with "@" or "!" (a list file: 7z, arj) or "-" (an
//   option).
bool member_name_usable(std::string_view stored) {
    if (stored.empty()) return false;
    for (char c : stored) {
        unsigned char u = static_cast<unsigned char>(c);
        // A "\\" would reach the archiver as "/", as in every word of a
        // command line: the name it gets would not be the stored one.
        if (u < 0x20 || u == 0x7F || c == '*' || c == '?' || c == '[' || c == ']' || c == '"' ||
            c == '\\')
            return false;
    }
    unsigned char first = static_cast<unsigned char>(stored[0]);
    if (stored.size() >= 2 && stored[1] == ':' && std::isalpha(first)) return false;
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < stored.size() && !is_separator(stored[end]))
            ++end;
        std::string_view part = stored.substr(at, end - at);
        const bool leading_dot = at == 0 && part == "." && end < stored.size();
        if (!leading_dot && (part.empty() || part == "." || part == ".." || part[0] == '@' ||
                             part[0] == '!' || part[0] == '-'))
            return false;
        if (end == stored.size()) return true;
        at = end + 1;
    }
}

// A stored name as extractors and deleters that ignore case match it:
// ASCII letters upper-cased, "\\" and "/" the same.
std::string match_key(std::string_view stored) {
    std::string k(stored);
    for (char& c : k) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c == '\\') c = '/';
    }
    return k;
}

// The members of one archive, read twice: the first pass counts every name
// as the archivers would match it, so that names shown twice or equal
// ignoring case (two members one command would reach together, or a name
// cut at a blank that another member shares) are passed over together,
// and notes the DOS names already taken; the second pass makes the
// records. What it holds lives only while one archive is read.
struct ArchiveNames {
    std::unordered_map<std::string, int> matches; // match_key -> how often
    std::unordered_set<std::string> dos_names;    // directory key + "/" + DOS name

    void count(std::string_view stored) { ++matches[match_key(stored)]; }
    bool unique(std::string_view stored) const {
        auto it = matches.find(match_key(stored));
        return it != matches.end() && it->second == 1;
    }
    // The DOS name of a member: its name when it is a valid 8.3 name, else
    // (a name in UTF-8) an alias by the host naming rules, "~N" with the
    // lowest N free in its directory of the archive.
    std::string dos_name(std::string_view dir, std::string_view name) {
        std::string key = match_key(dir) + "/";
        for (int n = 1; n < 1000000; ++n) {
            std::string alias = dos_alias_name(name, n);
            if (dos_names.insert(key + alias).second) return alias;
        }
        return {};
    }
    void take(std::string_view dir, std::string_view dos) {
        dos_names.insert(match_key(dir) + "/" + std::string(dos));
    }
};

bool mask_accepts(const char* name) {
    return g_state.mask_matches_all || name_matches(name, g_state.mask_name, g_state.mask_ext);
}

struct ListingContext {
    uint32_t archive_record;
    int def;
    int made;
    bool counting;
    ArchiveNames* names;
};

// The DOS form of a listed member: the upper-cased listed name, or for a
// name in UTF-8 (or one longer than the name field) its alias.
bool listed_needs_alias(const ListedMember& m, std::string_view base) {
    return m.name[0] == 0 || has_high_bytes(base);
}

bool on_listed_member(void* context, const ListedMember& m) {
    auto* c = static_cast<ListingContext*>(context);
    std::string_view stored = m.stored, dir, base;
    split_member_name(stored, &dir, &base);
    dir = member_shown_dir(dir);
    if (c->counting) {
        c->names->count(stored);
        if (!listed_needs_alias(m, base)) c->names->take(dir, m.name);
        return true;
    }
    if (!member_name_usable(stored) || !c->names->unique(stored)) {
        ++g_passed_over.unsafe_members;
        return true;
    }
    std::string name = listed_needs_alias(m, base) ? c->names->dos_name(dir, base) : m.name;
    if (name.empty() || !mask_accepts(name.c_str())) return true;
    new_member_record(c->archive_record, name.c_str(), m.dir_part, m.fields, c->def, stored);
    ++c->made;
    return true;
}

// The whole capture file as text ("" when it cannot be opened).
std::string read_capture_file() {
    std::string text;
    DosHandle h;
    if (!g_state.capture_path[0] ||
        dos_open(g_state.capture_path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, h.out()) != DOS_OK)
        return text;
    char buf[4096];
    for (;;) {
        uint32_t got = 0;
        dos_check_signal();
        if (dos_read(h.get(), buf, sizeof buf, &got) != DOS_OK || got == 0) break;
        text.append(buf, got);
    }
    h.close();
    return text;
}

// The lister's path as the alert shows it: from its last separator on when
// it is longer than 40 characters.
std::string shown_program(const char* exe) {
    std::string e(exe, strnlen(exe, 67));
    if (e.size() > 40) {
        size_t sep = e.rfind('\\');
        if (sep == std::string::npos) sep = e.rfind('/');
        if (sep != std::string::npos) e = e.substr(sep);
    }
    return e;
}

} // namespace

uint32_t new_member_record(uint32_t parent, const char* name, std::string_view dir_part,
                           const MemberFields& fields, int def, std::string_view stored_name) {
    uint32_t owner = parent;
    if (!dir_part.empty()) {
        std::string dir(dir_part);
        owner = new_arc_path_record(parent, dir.c_str());
    }
    uint32_t host = stored_name.empty() ? 0 : new_host_record(stored_name, DosHostId{});
    uint32_t address = 0;
    FileRecord* r = alloc_file_record(&address);
    r->host = host;
    r->attrib = 0;
    r->time = fields.time;
    r->date = fields.date;
    r->size = fields.size;
    std::memset(r->name, 0, sizeof r->name);
    std::strncpy(r->name, name, 12);
    r->parent = owner;
    r->flags = 0;
    r->set_drive(g_scan_drive);
    r->set_archive_def(def);
    r->set_has_arc_path(!dir_part.empty());
    if (fields.full_crc_valid) {
        r->full_crc = fields.full_crc;
        r->set_full_crc_valid(true);
    }
    if (fields.listed_crc_valid) {
        r->listed_crc = fields.listed_crc;
        r->set_listed_crc_valid(true);
    }
    r->set_sealed(fields.sealed);
    vm_mark_changed(g_file_store, address);
    count_file_record();
    return address;
}

int read_zip_members(uint32_t archive_record, const char* archive_name, int def) {
    const int16_t crc_kind = g_archive_definitions[def].crc_kind;
    ArchiveNames names;
    int made = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (;;) {
            ZipMember m;
            int result = zip_next_member(archive_name, &m);
            if (result == ZIP_END) break;
            if (!zip_reads_on(result)) {
                // The first pass reports; the second stops where it did.
                const char* message = zip_result_message(result);
                if (message && pass == 0) alert_f(message, archive_name);
                break;
            }
            std::string_view stored = m.name, dir, base;
            split_member_name(stored, &dir, &base);
            dir = member_shown_dir(dir);
            // A name in UTF-8 becomes a DOS name by the alias rules, and so
            // does one longer than a DOS name; a short one in code page 437
            // is taken as it stands.
            const bool alias = (m.utf8 && has_high_bytes(base)) || base.size() > 12;
            // Every name counts, also of a member passed over: a name that
            // stands twice reaches the archivers as one.
            if (pass == 0) {
                names.count(stored);
                if (!alias) names.take(dir, base);
                continue;
            }
            if (result != ZIP_MEMBER || base.empty()) continue;
            if (!member_name_usable(stored) || !names.unique(stored)) {
                ++g_passed_over.unsafe_members;
                continue;
            }
            std::string member = alias ? names.dos_name(dir, base) : std::string(base);
            if (member.empty() || !mask_accepts(member.c_str())) continue;
            MemberFields f;
            f.size = m.size;
            f.time = m.time;
            f.date = m.date;
            f.sealed = m.encrypted;
            if (crc_kind == 1) {
                f.full_crc = m.crc;
                f.full_crc_valid = true;
            } else if (crc_kind >= 2) {
                f.listed_crc = m.crc;
                f.listed_crc_valid = true;
            }
            new_member_record(archive_record, member.c_str(), dir, f, def, stored);
            ++made;
        }
        zip_close();
    }
    return made;
}

bool scan_archive(uint32_t dir_record, const char* archive_name, int def, const char* host_name,
                  DosHostId id, DosHostStamp stamp) {
    uint32_t archive_record = new_dir_record(dir_record, archive_name, host_name, id, stamp);
    --g_progress_done; // the archive's clusters are counted as a file's
    if (def < 0 || def >= ARCHIVE_DEF_COUNT) return false;
    const ArchiveDefinition& d = g_archive_definitions[def];
    if (d.direct_access) return read_zip_members(archive_record, archive_name, def) > 0;

    // The lister gets the archive's full path, which the command line turns
    // into its host path: an archive of any host name is found.
    RunResult r = run_lister(RunMode::CAPTURE, def, dir_path(archive_record).c_str());
    if (r == RUN_NO_MEMORY) {
        alert("Out of memory");
        return false;
    }
    if (r == RUN_CANNOT_START) {
        alert_f("Problem running %s", shown_program(d.program[LISTER].exe).c_str());
        return false;
    }
    std::string text = read_capture_file();
    ArchiveNames names;
    ListingContext c{archive_record, def, 0, true, &names};
    parse_listing(d, text, on_listed_member, &c);
    c.counting = false;
    parse_listing(d, text, on_listed_member, &c);
    return c.made > 0;
}

namespace {

struct Seeking {
    std::string_view stored;
    bool found = false;
};

bool on_sought_member(void* context, const ListedMember& m) {
    auto* s = static_cast<Seeking*>(context);
    if (std::string_view(m.stored) == s->stored) s->found = true;
    return true;
}

// An archive of no members: a ZIP's end record alone (what a deleter
// leaves when the last member goes).
bool empty_zip(const char* archive_path) {
    DosHandle h;
    if (dos_open(archive_path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, h.out()) != DOS_OK)
        return false;
    uint8_t head[4] = {};
    uint32_t got = 0, size = 0;
    return dos_file_size(h.get(), &size) == DOS_OK && size >= 22 && size < 22 + 65536 &&
           dos_read(h.get(), head, 4, &got) == DOS_OK && got == 4 && head[0] == 'P' &&
           head[1] == 'K' && head[2] == 5 && head[3] == 6;
}

} // namespace

int archive_member_count(const char* archive_path, int def, std::string_view stored, bool* holds) {
    *holds = false;
    if (def < 0 || def >= ARCHIVE_DEF_COUNT) return -1;
    const ArchiveDefinition& d = g_archive_definitions[def];
    if (d.direct_access) {
        // Every entry of the central directory counts, also one passed over.
        int members = 0;
        for (;;) {
            ZipMember m;
            const int r = zip_next_member(archive_path, &m);
            if (zip_reads_on(r)) {
                ++members;
                if (m.name == stored) *holds = true;
                continue;
            }
            zip_close();
            if (r == ZIP_END) return members;
            return members == 0 && empty_zip(archive_path) ? 0 : -1;
        }
    }
    if (run_lister(RunMode::CAPTURE, def, archive_path) != RUN_OK) return -1;
    Seeking s{stored};
    int count = 0;
    parse_listing(d, read_capture_file(), on_sought_member, &s, &count);
    *holds = s.found;
    return count;
}
