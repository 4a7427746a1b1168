// The written duplicate list: the report format and its buffered output.
#include "twn/report/report.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

ReportState g_report;

bool report_flush(ReportStream& stream) {
    if (stream.failed) return false;
    if (stream.fill == 0) return true;
    uint32_t done = 0;
    if (dos_write(stream.handle, stream.buffer, stream.fill, &done) != 0 || done != stream.fill)
        stream.failed = true;
    stream.fill = 0;
    return !stream.failed;
}

bool report_put(ReportStream& stream, const char* text, uint32_t length) {
    while (length > 0 && !stream.failed) {
        if (stream.fill == REPORT_BUFFER_SIZE && !report_flush(stream)) break;
        uint32_t part = REPORT_BUFFER_SIZE - stream.fill;
        if (part > length) part = length;
        std::memcpy(stream.buffer + stream.fill, text, part);
        stream.fill += part;
        text += part;
        length -= part;
    }
    return !stream.failed;
}

bool report_printf(ReportStream& stream, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return !stream.failed;
    if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
    return report_put(stream, text, static_cast<uint32_t>(length));
}

namespace {

// The title template; its length before the values are filled in decides
// the indentation.
constexpr const char TITLE_TEMPLATE[] = " GEMINATOR - V%d.%02d%c ";

} // namespace

bool write_report_header(ReportStream& stream) {
    int indent = (80 - static_cast<int>(sizeof TITLE_TEMPLATE - 1)) / 2;
    if (indent < 1) indent = 1;
    report_printf(stream, "%*s", indent, "");
    report_printf(stream, TITLE_TEMPLATE, TWN_VERSION_MAJOR, TWN_VERSION_MINOR, TWN_VERSION_LETTER);
    report_put(stream, "\n\n", 2);

    const DosDateTime now = dos_now();
    report_printf(stream, "Duplicate file list %s created on %d/%d/%d at %02d:%02d:%02d\n\n%s\n\n",
                  g_report.list_name, now.month, now.day, now.year, now.hour, now.minute,
                  now.second, scan_mode_heading(g_state.scan_mode).c_str());

    bool any = false;
    for (const ArchiveDefinition& def : archive_definitions)
        if (def.enabled && def.program[LISTER].exe[0] != 0) any = true;
    if (any) {
        report_printf(stream, "The following archive formats were enabled:\n\n");
        for (const ArchiveDefinition& def : archive_definitions)
            if (def.enabled && def.program[LISTER].exe[0] != 0)
                report_printf(stream, "  %.12s\n", def.title);
        report_put(stream, "\n\n", 2);
    }

    report_printf(stream,
                  "  Filename    Filelength    Date     Time   Arc   Pathname ('->' Arc Path)\n");
    char rule[76];
    std::memset(rule, '-', 74);
    rule[74] = '\n';
    rule[75] = 0;
    return report_put(stream, rule, 75);
}

bool write_report_rows(ReportStream& stream) {
    if (dup_entry_count == 0) {
        return report_printf(stream, "NO DUPLICATE FILES IN LIST");
    }
    start_progress();
    progress_total = dup_entry_count;
    progress_done = 0;
    bool ok = true;
    for (uint32_t k = 0; k < dup_entry_count; ++k) {
        ++progress_done;
        const uint32_t address = entry_at(dup_store, k);
        if (address == 0) {
            report_put(stream, "\n", 1);
        } else {
            FileRecord record;
            const FileRecord* mapped = map_file(address);
            if (mapped == nullptr) continue;
            std::memcpy(&record, mapped, sizeof record);
            record.name[12] = 0;
            const std::string path = display_path(address);
            const std::string date =
                format_date((record.date >> 5) & 0x0F, record.date & 0x1F, record.date >> 9);
            const std::string time =
                format_time(record.time >> 11, (record.time >> 5) & 0x3F, 0, false);
            report_printf(stream, "%-12s  %10ld  %8.8s  %-6.6s   %c    %s\n", record.name,
                          static_cast<long>(record.size), date.c_str(), time.c_str(),
                          record.is_member() ? '*' : ' ', path.c_str());
        }
        if (stream.failed) {
            alert_f("Problem writing %s", g_report.list_name);
            ok = false;
            break;
        }
        update_progress();
        if (g_state.abort_requested) {
            g_state.abort_requested = 0;
            report_printf(stream, "\n\nAborted by user.\n");
            break;
        }
    }
    end_progress();
    return ok && !stream.failed;
}

namespace {

// Header, rows and the final flush on an open handle, which is closed.
int write_report_on(int handle, bool append) {
    DosHandle owner(handle);
    static ReportStream stream;
    stream.handle = handle;
    stream.fill = 0;
    stream.failed = false;
    bool reported = false;
    if (append) report_put(stream, "\f", 1);
    if (write_report_header(stream)) {
        // A failure inside the rows is told there.
        reported = !write_report_rows(stream);
    }
    const bool flushed = report_flush(stream);
    if (!flushed && !reported) alert_f("Problem writing %s", g_report.list_name);
    owner.close();
    stream.handle = -1;
    const bool complete = flushed && !reported;
    if (complete)
        g_report.list_due = 0;
    else
        g_report.list_failed = 1;
    return complete ? 0 : 2;
}

} // namespace

int open_report_output(const char* path, bool append, int* handle) {
    *handle = -1;
    if (append) {
        DosHandle opened;
        if (dos_open(path, DOS_OPEN_WRITE, opened.out()) != 0) return 1;
        uint32_t position = 0;
        if (dos_seek(opened.get(), 0, DOS_SEEK_END, &position) != 0) return 1;
        *handle = opened.release();
        return 0;
    }
    return dos_create(path, 0, handle) == 0 ? 0 : 1;
}

int write_report_file(const char* path, bool append) {
    int handle = -1;
    if (open_report_output(path, append, &handle) != 0) return 1;
    return write_report_on(handle, append);
}

int write_report_to_handle(int handle, bool append) {
    return write_report_on(handle, append);
}

bool is_device_name(const char* name) {
    const char* base = name;
    for (const char* p = name; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    char word[9] = "";
    size_t n = 0;
    while (base[n] != 0 && base[n] != '.' && n < 8) {
        word[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[n])));
        ++n;
    }
    if (base[n] != 0 && base[n] != '.') return false;
    word[n] = 0;
    return std::strcmp(word, "NUL") == 0 || std::strcmp(word, "PRN") == 0 ||
           std::strcmp(word, "LPT1") == 0 || std::strcmp(word, "LPT2") == 0 ||
           std::strcmp(word, "LPT3") == 0;
}
