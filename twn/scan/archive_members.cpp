// An archive scanned as a pseudo-directory: the archive record, then one
// file record per member, from the lister's captured listing or straight
// from the ZIP local headers.
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "twn/scan/scan.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

namespace {

// A member whose name holds a wildcard, a quote or a control character is
// passed over: the archivers read the member names of their command lines
// as patterns, so extracting or deleting such a member would reach others.
// So is one whose name inside the archive begins with "-", which they would
// take for an option.
bool member_name_usable(std::string_view dir_part, std::string_view name) {
    std::string_view first = dir_part.empty() ? name : dir_part;
    if (!first.empty() && first[0] == '-') return false;
    auto bad = [](std::string_view s) {
        for (char c : s) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || c == '*' || c == '?' || c == '[' || c == ']' || c == '"') return true;
        }
        return false;
    };
    return !bad(dir_part) && !bad(name) && name.find_first_of("\\/") == std::string_view::npos &&
           dir_part.size() <= DOS_MAX_PATH;
}

bool mask_accepts(const char* name) {
    return g_state.mask_matches_all || name_matches(name, g_state.mask_name, g_state.mask_ext);
}

struct ListingContext {
    uint32_t archive_record;
    int def;
    int made;
};

bool on_listed_member(void* context, const ListedMember& m) {
    auto* c = static_cast<ListingContext*>(context);
    if (!member_name_usable(m.dir_part, m.name)) return true;
    if (!mask_accepts(m.name)) return true;
    new_member_record(c->archive_record, m.name, m.dir_part, m.fields, c->def, m.stored);
    ++c->made;
    return true;
}

// The whole capture file as text ("" when it cannot be opened).
std::string read_capture_file() {
    std::string text;
    int h = -1;
    if (!g_state.capture_path[0] ||
        dos_open(g_state.capture_path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOS_OK)
        return text;
    char buf[4096];
    for (;;) {
        uint32_t got = 0;
        dos_check_signal();
        if (dos_read(h, buf, sizeof buf, &got) != DOS_OK || got == 0) break;
        text.append(buf, got);
    }
    dos_close(h);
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
        std::string dir(dir_part.substr(0, DOS_MAX_PATH));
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
    r->set_drive(scan_drive);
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
    r->reserved = 0;
    vm_mark_changed(file_store, address);
    count_file_record();
    return address;
}

int read_zip_members(uint32_t archive_record, const char* archive_name, int def) {
    const int16_t crc_kind = archive_definitions[def].crc_kind;
    int made = 0;
    for (;;) {
        char name[ZIP_NAME_FIELD];
        uint32_t size = 0, crc = 0;
        uint16_t time = 0, date = 0;
        int result = zip_next_member(archive_name, name, &size, &time, &date, &crc);
        if (result == ZIP_END) break;
        if (result != ZIP_MEMBER) {
            const char* message = zip_result_message(result);
            if (message) alert_f(message, archive_name);
            break;
        }
        std::string_view dir, base;
        split_member_name(name, &dir, &base);
        if (base.empty() || base.size() > 12 || !member_name_usable(dir, base)) continue;
        std::string member(base);
        if (!mask_accepts(member.c_str())) continue;
        MemberFields f;
        f.size = size;
        f.time = time;
        f.date = date;
        if (crc_kind == 1) {
            f.full_crc = crc;
            f.full_crc_valid = true;
        } else if (crc_kind >= 2) {
            f.listed_crc = crc;
            f.listed_crc_valid = true;
        }
        new_member_record(archive_record, member.c_str(), dir, f, def, name);
        ++made;
    }
    zip_close();
    return made;
}

bool scan_archive(uint32_t dir_record, const char* archive_name, int def, const char* host_name,
                  DosHostId id) {
    uint32_t archive_record = new_dir_record(dir_record, archive_name, host_name, id);
    --progress_done; // the archive's clusters are counted as a file's
    if (def < 0 || def >= ARCHIVE_DEF_COUNT) return false;
    const ArchiveDefinition& d = archive_definitions[def];
    if (d.direct_access) return read_zip_members(archive_record, archive_name, def) > 0;

    RunResult r = run_lister(RunMode::CAPTURE, def, archive_name);
    if (r == RUN_NO_MEMORY) {
        alert("Out of memory");
        return false;
    }
    if (r == RUN_CANNOT_START) {
        alert_f("Problem running %s", shown_program(d.program[LISTER].exe).c_str());
        return false;
    }
    std::string text = read_capture_file();
    ListingContext c{archive_record, def, 0};
    parse_listing(d, text, on_listed_member, &c);
    return c.made > 0;
}
