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
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

ReportState g_report;

// Once a write has failed this keeps returning false without trying again, so callers may check
// only the last result. An empty buffer counts as success and causes no write.
bool report_flush(ReportStream& stream) {
    if (stream.failed) return false;
    if (stream.fill == 0) return true;
    uint32_t done = 0;
    // DOS reports a full disk as a successful call with a smaller count, so the count has to be
    // compared too.
    if (dos_write(stream.handle, stream.buffer, stream.fill, &done) != 0 || done != stream.fill)
        stream.failed = true;
    stream.fill = 0;
    return !stream.failed;
}

// Splits the text over as many buffers as it needs. Putting 70,000 bytes into an empty stream
// fills and writes 65,536 and leaves 4,464 waiting. A full buffer is written only when more text
// arrives, so the last part reaches the file only through a closing report_flush.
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
    // vsnprintf returns the length the whole text would have had. Anything beyond 511 characters
    // is cut, and the length must be cut with it or report_put would read past the array.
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
    for (const ArchiveDefinition& def : g_archive_definitions)
        if (def.enabled && def.program[LISTER].exe[0] != 0) any = true;
    if (any) {
        report_printf(stream, "The following archive formats were enabled:\n\n");
        for (const ArchiveDefinition& def : g_archive_definitions)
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

namespace {

// What the rows repeat, formatted once: a list's files share their
// directories and mostly a few dates and times. Each cache is direct-mapped
// by its key and lives for one writing of the rows (the country data cannot
// change during it).
struct RowCaches {
    static constexpr uint32_t PATHS = 2048;
    static constexpr uint32_t DATES = 256;
    static constexpr uint32_t TIMES = 2048; // every hour and minute (11 bits)
    struct Path {
        uint32_t parent = 0;
        bool arc_path = false;
        bool valid = false;
        std::string text;
    };
    struct Short {
        uint16_t key = 0;
        uint8_t length = 0;
        // Tells an unused slot from a real key of 0, which midnight has in the time cache.
        bool valid = false;
        char text[15];
    };
    Path paths[PATHS];
    Short dates[DATES];
    Short times[TIMES];
};

// The stored text has no terminator; length alone says where it ends. Keeping it within width also
// matters to put_row, which subtracts the length from the column width as an unsigned value.
void fill_short(RowCaches::Short& entry, uint16_t key, const char* text, size_t width) {
    // The row prints at most `width` characters of the text.
    const size_t n = std::min(strnlen(text, sizeof entry.text), width);
    std::memcpy(entry.text, text, n);
    entry.length = static_cast<uint8_t>(n);
    entry.key = key;
    entry.valid = true;
}

const RowCaches::Short& date_text(RowCaches& caches, uint16_t date) {
    RowCaches::Short& entry = caches.dates[(date ^ date >> 9) % RowCaches::DATES];
    if (!entry.valid || entry.key != date)
        fill_short(entry, date, format_date((date >> 5) & 0x0F, date & 0x1F, date >> 9).c_str(), 8);
    return entry;
}

const RowCaches::Short& time_text(RowCaches& caches, uint16_t time) {
    const auto key = static_cast<uint16_t>(time >> 5); // hours and minutes; no seconds shown
    RowCaches::Short& entry = caches.times[key % RowCaches::TIMES];
    if (!entry.valid || entry.key != key)
        fill_short(entry, key, format_time(time >> 11, (time >> 5) & 0x3F, 0, false).c_str(), 6);
    return entry;
}

// display_path depends only on the record's directory and whether that is
// an archive path.
const std::string& path_text(RowCaches& caches, uint32_t address, const FileRecord& record) {
    // The two path forms of one directory go to adjacent slots, where they may meet those of other
    // directories, so both parent and form are compared before reuse. The returned reference holds
    // its text only until another record takes the slot; put_row uses it at once.
    const bool arc_path = record.has_arc_path();
    RowCaches::Path& entry =
        caches.paths[(record.parent / DIR_RECORD_SIZE + arc_path) % RowCaches::PATHS];
    if (!entry.valid || entry.parent != record.parent || entry.arc_path != arc_path) {
        entry.text = display_path(address);
        entry.parent = record.parent;
        entry.arc_path = arc_path;
        entry.valid = true;
    }
    return entry.text;
}

// Like put_blanks, returns the position after what it wrote, so calls can be chained. Neither
// checks the room left; the caller's buffer must be large enough.
char* put_text(char* at, const char* text, size_t n) {
    std::memcpy(at, text, n);
    return at + n;
}

char* put_blanks(char* at, size_t n) {
    std::memset(at, ' ', n);
    return at + n;
}

// One file row: "%-12s  %10ld  %8.8s  %-6.6s   %c    %s\n" without printf,
// written whole whatever the length of the path.
bool put_row(ReportStream& stream, RowCaches& caches, uint32_t address, const FileRecord& record) {
    char fixed[64];
    char* at = fixed;
    const size_t name = strnlen(record.name, 12);
    at = put_text(at, record.name, name);
    at = put_blanks(at, 12 - name + 2);
    // A size of more than ten digits is written whole: only its row moves.
    char digits[20];
    size_t count = 0;
    uint64_t size = record.size;
    do {
        digits[19 - count++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);
    at = put_blanks(at, count < 10 ? 10 - count : 0);
    at = put_text(at, digits + 20 - count, count);
    at = put_blanks(at, 2);
    const RowCaches::Short& date = date_text(caches, record.date);
    at = put_blanks(at, 8 - date.length);
    at = put_text(at, date.text, date.length);
    at = put_blanks(at, 2);
    const RowCaches::Short& time = time_text(caches, record.time);
    at = put_text(at, time.text, time.length);
    at = put_blanks(at, 6 - time.length + 3);
    *at++ = record.is_member() ? '*' : ' ';
    at = put_blanks(at, 4);
    report_put(stream, fixed, static_cast<uint32_t>(at - fixed));
    const std::string& path = path_text(caches, address, record);
    report_put(stream, path.data(), static_cast<uint32_t>(path.size()));
    return report_put(stream, "\n", 1);
}

} // namespace

bool write_report_rows(ReportStream& stream) {
    if (g_dup_entry_count == 0) {
        return report_printf(stream, "NO DUPLICATE FILES IN LIST");
    }
    start_progress();
    g_progress_total = g_dup_entry_count;
    g_progress_done = 0;
    bool ok = true;
    auto caches = std::make_unique<RowCaches>();
    // The list is read a block of entries at a time.
    constexpr uint32_t BLOCK = 1024;
    uint32_t entries[BLOCK];
    uint32_t in_block = 0;
    uint32_t next = 0;
    for (uint32_t k = 0; k < g_dup_entry_count; ++k) {
        ++g_progress_done;
        if (next == in_block) {
            in_block =
                read_entries(g_dup_store, k, std::min(BLOCK, g_dup_entry_count - k), entries);
            next = 0;
            if (in_block == 0) break;
        }
        const uint32_t address = entries[next++];
        if (address == 0) {
            report_put(stream, "\n", 1);
        } else {
            const FileRecord* mapped = map_file(address);
            if (mapped == nullptr) continue;
            FileRecord record;
            std::memcpy(&record, mapped, sizeof record);
            put_row(stream, *caches, address, record);
        }
        if (stream.failed) {
            alert_f("Problem writing %s", g_report.list_name);
            ok = false;
            break;
        }
        // The window and the keyboard are looked at every few hundred rows.
        if ((k & 0xFF) == 0xFF || k + 1 == g_dup_entry_count) update_progress();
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

// Header, rows and the final flush on an open handle, which is closed. A
// list that does not come out whole is taken back: a named file written
// over is removed, one appended to is cut back to what it held.
int write_report_on(int handle, bool append, bool named) {
    DosHandle owner(handle);
    uint32_t start = 0;
    if (dos_seek(handle, 0, DOS_SEEK_CUR, &start) != DOS_OK) start = 0;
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
    if (named && !(flushed && !reported)) dos_take_back_output(handle, start, !append);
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

bool output_is_link(const char* path) {
    std::string host;
    DosHostOutput probe;
    return dos_to_host(path, &host) == DOS_OK &&
           dos_host_output_probe(host.c_str(), &probe) == DOS_OK && probe.exists && probe.is_link;
}

int open_report_output(const char* path, bool append, int* handle) {
    *handle = -1;
    // Appending never goes through a link, as writing over never does.
    if (append && output_is_link(path)) return 1;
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
    return write_report_on(handle, append, true);
}

int write_report_to_handle(int handle, bool append, bool named) {
    return write_report_on(handle, append, named);
}

// Looks only at the part after the last separator and before the first dot, in upper case:
// "C:\OUT\prn.txt" is reduced to "PRN" and matches.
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
    // The loop also stops after eight characters. A longer name is rejected here, so it is not
    // judged by its first eight.
    if (base[n] != 0 && base[n] != '.') return false;
    word[n] = 0;
    return std::strcmp(word, "NUL") == 0 || std::strcmp(word, "PRN") == 0 ||
           std::strcmp(word, "LPT1") == 0 || std::strcmp(word, "LPT2") == 0 ||
           std::strcmp(word, "LPT3") == 0;
}
