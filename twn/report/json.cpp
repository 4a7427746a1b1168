// The duplicate list as JSON, for programs that read what a batch run
// found. DOS names and paths are code page 437 and become UTF-8; host
// names are UTF-8 as the host holds them (bytes that are no UTF-8 become
// U+FFFD, so the output is always valid JSON).
#include "twn/report/report.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/cp437.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/core/services.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

#include <cstdio>
#include <cstring>

namespace {

void append_code_point(uint32_t cp, std::string* out) {
    if (cp < 0x20) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(cp));
        *out += esc;
    } else if (cp == '"' || cp == '\\') {
        out->push_back('\\');
        out->push_back(char(cp));
    } else {
        pc_utf8_append(cp, out);
    }
}

// A JSON string of host text (UTF-8).
std::string host_string(std::string_view text) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        const int len = pc_utf8_decode(text.data() + i, text.size() - i, &cp);
        if (len <= 0) {
            cp = 0xFFFD;
            i += 1;
        } else {
            i += size_t(len);
        }
        append_code_point(cp, &out);
    }
    return out + "\"";
}

// A JSON string of DOS text (code page 437; control codes stay codes).
std::string dos_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto code = uint8_t(c);
        append_code_point(code < 0x80 ? code : pc_cp437_unicode(code), &out);
    }
    return out + "\"";
}

// The "/m=" word of a mode.
std::string mode_word(int mode) {
    static const char* const WORDS[] = {"name", "length", "fastalias", "fullalias", "path"};
    if (mode >= 0 && mode <= 4) return WORDS[mode];
    if (mode >= 5 && mode <= 15) return "n" + std::to_string(mode - 4);
    return "name";
}

std::string file_object(uint32_t address, const FileRecord& r) {
    char name[13];
    std::memcpy(name, r.name, 12);
    name[12] = 0;
    std::string dos_path, host, archive = "null";
    if (r.is_member()) {
        const std::string arc = archive_file_path(address);
        const std::string inside = member_name_in_archive(address);
        dos_path = arc + "\\" + inside;
        host = host_path(address);
        const int def = r.archive_def();
        std::string type;
        if (def >= 0 && def < ARCHIVE_DEF_COUNT) {
            const ArchiveDefinition& d = archive_definitions[def];
            type.assign(d.title, strnlen(d.title, sizeof d.title));
        }
        archive = "{\"type\": " + dos_string(type) + ", \"dos_path\": " + dos_string(arc) +
                  ", \"host_path\": " + host_string(host) +
                  ", \"member\": " + host_string(member_stored_name(address)) + "}";
    } else {
        dos_path = file_path(address);
        host = host_path(address);
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "\"date\": \"%04d-%02d-%02d\", \"time\": \"%02d:%02d:%02d\"",
                  1980 + (r.date >> 9), (r.date >> 5) & 0x0F, r.date & 0x1F, r.time >> 11,
                  (r.time >> 5) & 0x3F, (r.time & 0x1F) * 2);
    // How the host file shares its space: its number of names and whether
    // its extents are shared (null for an archive member or a file the
    // host cannot tell of).
    std::string links = "null", shared = "null";
    DosSharing sharing;
    if (!r.is_member() && !host.empty() && dos_host_sharing(host.c_str(), &sharing) == 0) {
        links = std::to_string(sharing.links);
        shared = sharing.shared_extents ? "true" : "false";
    }
    return "{\"name\": " + dos_string(name) + ", \"dos_path\": " + dos_string(dos_path) +
           ", \"host_path\": " + host_string(host) + ", \"size\": " + std::to_string(r.size) +
           ", " + stamp + ", \"hard_links\": " + links + ", \"shared_extents\": " + shared +
           ", \"archive\": " + archive + "}";
}

// The whole list, handed to put piece by piece (one file object at a
// time, so a long list never sits in memory).
template <typename Put> void emit_json_list(Put put) {
    const std::string mode = "\"" + mode_word(g_state.scan_mode) + "\"";
    const DosDateTime now = dos_now();
    char created[32];
    std::snprintf(created, sizeof created, "%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    char version[16];
    std::snprintf(version, sizeof version, "%d.%02d%c", TWN_VERSION_MAJOR, TWN_VERSION_MINOR,
                  TWN_VERSION_LETTER);
    put("{\n  \"program\": \"TWN\",\n  \"version\": \"" + std::string(version) +
        "\",\n  \"created\": \"" + created + "\",\n  \"mode\": " + mode + ",\n  \"heading\": " +
        dos_string(scan_mode_heading(g_state.scan_mode)) + ",\n  \"groups\": [");
    bool open_group = false, first_group = true, first_file = true;
    for (uint32_t k = 0; k < dup_entry_count; ++k) {
        const uint32_t address = entry_at(dup_store, k);
        if (address == 0) {
            if (open_group) put("\n    ]}");
            open_group = false;
            continue;
        }
        const FileRecord* mapped = map_file(address);
        if (mapped == nullptr) continue;
        const FileRecord record = *mapped;
        std::string text;
        if (!open_group) {
            text += first_group ? "\n" : ",\n";
            text += "    {\"mode\": " + mode + ", \"files\": [";
            open_group = true;
            first_group = false;
            first_file = true;
        }
        text += first_file ? "\n" : ",\n";
        text += "      " + file_object(address, record);
        first_file = false;
        put(text);
    }
    if (open_group) put("\n    ]}");
    put(first_group ? "]\n}\n" : "\n  ]\n}\n");
}

} // namespace

std::string json_list_text() {
    std::string out;
    emit_json_list([&](const std::string& piece) { out += piece; });
    return out;
}

namespace {

// The JSON list on an open handle, which is closed; shown names the list
// in a "Problem writing" message.
int write_json_on(DosHandle& handle, const char* shown, bool named) {
    static ReportStream stream;
    stream.handle = handle.get();
    stream.fill = 0;
    stream.failed = false;
    emit_json_list([&](const std::string& piece) {
        report_put(stream, piece.data(), uint32_t(piece.size()));
    });
    const bool ok = report_flush(stream);
    // A list that did not come out whole is no list: the file goes.
    if (!ok && named) dos_take_back_output(handle.get(), 0, true);
    handle.close();
    stream.handle = -1;
    if (!ok) {
        g_report.list_failed = 1;
        alert_f("Problem writing %s", shown);
        return 2;
    }
    return 0;
}

} // namespace

int write_json_list(const char* path) {
    DosHandle handle;
    if (open_report_output(path, false, handle.out()) != 0) {
        g_report.list_failed = 1;
        alert_f("Unable to open %s", path);
        return 1;
    }
    return write_json_on(handle, path, true);
}

int write_json_host(const HostOutput& out) {
    DosHandle handle;
    if (open_host_output(out, handle.out()) != 0) {
        g_report.list_failed = 1;
        alert_f("Unable to open %s", out.shown.c_str());
        return 1;
    }
    return write_json_on(handle, out.shown.c_str(), !out.to_stdout);
}
