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
#include "twn/core/drives.h"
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
        // An undecodable byte is skipped alone, so the loop moves on and decoding resumes at the
        // very next byte.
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
        // char may be signed; without the cast, codes from 0x80 up could turn negative and pass
        // the test for plain ASCII.
        const auto code = uint8_t(c);
        append_code_point(code < 0x80 ? code : pc_cp437_unicode(code), &out);
    }
    return out + "\"";
}

// The "/m=" word of a mode.
std::string mode_word(int mode) {
    static const char* const WORDS[] = {"name", "length", "fastalias", "fullalias", "path"};
    if (mode >= 0 && mode <= 4) return WORDS[mode];
    // Modes 5 to 15 become n1 to n11, so mode 8 gives "n4".
    if (mode >= 5 && mode <= 15) return "n" + std::to_string(mode - 4);
    return "name";
}

// ", device, inode, links" of the host file (an archive member's archive),
// null when it cannot be looked at now.
std::string identity_keys(const std::string& host) {
    DosHostStat st;
    if (host.empty() || dos_host_stat(host.c_str(), &st) != 0)
        return ", \"device\": null, \"inode\": null, \"links\": null";
    return ", \"device\": " + std::to_string(st.id.dev) +
           ", \"inode\": " + std::to_string(st.id.ino) + ", \"links\": " + std::to_string(st.links);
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
            const ArchiveDefinition& d = g_archive_definitions[def];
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
           ", \"archive\": " + archive + identity_keys(host) + "}";
}

// What a group's files have in common, gathered while its files are read.
struct GroupSums {
    uint32_t files = 0;
    bool one_size = true;
    uint64_t size = 0;
    bool one_crc = true; // every file's CRC-32 known, and all equal
    uint32_t crc = 0;
    uint64_t total = 0;
    uint64_t largest = 0;

    void add(const FileRecord& r) {
        if (files == 0) {
            size = r.size;
            crc = r.full_crc;
        }
        one_size = one_size && r.size == size;
        one_crc = one_crc && r.full_crc_valid() && r.full_crc == crc;
        total += r.size;
        if (r.size > largest) largest = r.size;
        ++files;
    }
    // "size", "crc", "freed": the size and CRC-32 the files share (null
    // when they differ or a CRC is unknown), and the bytes that keeping
    // only the largest file would free.
    std::string keys() const {
        char crc_text[16] = "null";
        if (one_crc && files > 0) std::snprintf(crc_text, sizeof crc_text, "\"%08x\"", crc);
        return std::string(", \"size\": ") + (one_size ? std::to_string(size) : "null") +
               ", \"crc\": " + crc_text + ", \"freed\": " + std::to_string(total - largest);
    }
};

// The drive map (letter to host directory) and what the scan passed over.
std::string drives_and_passed_over() {
    std::string drives;
    for (int d = 2; d < 26; ++d) {
        if (!(g_drives.flags[d] & DRIVE_AVAILABLE)) continue;
        const std::string root = dos_drive_host_root(d);
        if (root.empty()) continue;
        drives += drives.empty() ? "" : ", ";
        drives += "\"" + std::string(1, char('A' + d)) + "\": " + host_string(root);
    }
    const PassedOver& p = g_passed_over;
    return ",\n  \"drives\": {" + drives + "},\n  \"passed_over\": {\"unreadable_directories\": " +
           std::to_string(p.unreadable_directories) +
           ", \"unsafe_members\": " + std::to_string(p.unsafe_members) + "}";
}

// The whole list, handed to put piece by piece (one file object at a
// time, so a long list never sits in memory).
template <typename Put> void emit_json_list(Put put) {
    const std::string mode = "\"" + mode_word(g_state.scan_mode) + "\"";
    const DosDateTime now = dos_now();
    const int offset = dos_utc_offset_minutes();
    const int off = offset < 0 ? -offset : offset;
    char created[40];
    std::snprintf(created, sizeof created, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", now.year,
                  now.month, now.day, now.hour, now.minute, now.second, offset < 0 ? '-' : '+',
                  off / 60, off % 60);
    char version[16];
    std::snprintf(version, sizeof version, "%d.%02d%c", TWN_VERSION_MAJOR, TWN_VERSION_MINOR,
                  TWN_VERSION_LETTER);
    put("{\n  \"program\": \"TWN\",\n  \"version\": \"" + std::string(version) +
        "\",\n  \"created\": \"" + created + "\",\n  \"mode\": " + mode +
        ",\n  \"heading\": " + dos_string(scan_mode_heading(g_state.scan_mode)) +
        drives_and_passed_over() + ",\n  \"groups\": [");
    // A group's files are gathered before it is written, since its own
    // keys (size, CRC, bytes freed) come first.
    bool first_group = true;
    std::string files;
    GroupSums sums;
    auto end_group = [&] {
        if (sums.files == 0) return;
        put(std::string(first_group ? "\n" : ",\n") + "    {\"mode\": " + mode + sums.keys() +
            ", \"files\": [" + files + "\n    ]}");
        first_group = false;
        files.clear();
        sums = GroupSums{};
    };
    for (uint32_t k = 0; k < g_dup_entry_count; ++k) {
        const uint32_t address = entry_at(g_dup_store, k);
        if (address == 0) {
            end_group();
            continue;
        }
        const FileRecord* mapped = map_file(address);
        if (mapped == nullptr) continue;
        const FileRecord record = *mapped;
        files += sums.files == 0 ? "\n" : ",\n";
        files += "      " + file_object(address, record);
        sums.add(record);
    }
    end_group();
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
