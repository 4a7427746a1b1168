// The lists a batch run writes to host paths or to standard output, and
// the shell list: host paths a shell loop can act on.
#include "twn/report/report.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/analysis/analysis.h"
#include "twn/core/services.h"
#include "twn/store/store.h"

#include <cstring>
#include <vector>

// Both writers open their output through one helper; a failure there sets g_report.list_failed,
// alerts and returns 1, while a failed write gives 2. The text list goes on to
// write_report_to_handle, which closes the handle. The shell list comes from one template that
// feeds either a string or a buffered stream, so both hold the same text.
int open_host_output(const HostOutput& out, int* handle) {
    *handle = -1;
    // A duplicate lets the writers close their handle while standard output itself stays open.
    if (out.to_stdout) return dos_dup(DOS_STDOUT, handle) == 0 ? 0 : 1;
    return dos_create_host_output(out.path.c_str(), out.append, handle) == 0 ? 0 : 1;
}

int write_report_host(const HostOutput& out) {
    int handle = -1;
    if (open_host_output(out, &handle) != 0) {
        g_report.list_failed = 1;
        alert_f("Unable to open %s", out.shown.c_str());
        return 1;
    }
    return write_report_to_handle(handle, out.append, !out.to_stdout);
}

namespace {

// The shell list, handed to put one group at a time.
template <typename Put> void emit_shell_list(Put put) {
    std::vector<std::string> group;
    auto end_group = [&](bool* first) {
        // Skipped entries can shrink a group: of three files with two archive members, one path is
        // left and nothing is put. first then stays true, so the next group gets no leading empty
        // line.
        if (group.size() >= 2) {
            std::string text = *first ? "" : "\n";
            for (const std::string& path : group)
                text += path + "\n";
            put(text);
            *first = false;
        }
        group.clear();
    };
    bool first = true;
    for (uint32_t k = 0; k < g_dup_entry_count; ++k) {
        const uint32_t address = entry_at(g_dup_store, k);
        if (address == 0) {
            end_group(&first);
            continue;
        }
        const FileRecord* mapped = map_file(address);
        if (mapped == nullptr || mapped->is_member()) continue;
        std::string path = host_path(address);
        if (path.empty() || path.find('\n') != std::string::npos) continue;
        group.push_back(std::move(path));
    }
    // The last group may have no zero entry after it; if it had one, group is empty here and
    // nothing is put.
    end_group(&first);
}

} // namespace

std::string shell_list_text() {
    std::string out;
    emit_shell_list([&](const std::string& piece) { out += piece; });
    return out;
}

int write_shell_host(const HostOutput& out) {
    DosHandle handle;
    if (open_host_output(out, handle.out()) != 0) {
        g_report.list_failed = 1;
        alert_f("Unable to open %s", out.shown.c_str());
        return 1;
    }
    uint32_t start = 0;
    if (dos_seek(handle.get(), 0, DOS_SEEK_CUR, &start) != DOS_OK) start = 0;
    // Static keeps the 64 KB buffer off the stack, so fill and failed must be reset on each call.
    static ReportStream stream;
    stream.handle = handle.get();
    stream.fill = 0;
    stream.failed = false;
    emit_shell_list([&](const std::string& piece) {
        report_put(stream, piece.data(), uint32_t(piece.size()));
    });
    const bool ok = report_flush(stream);
    // Needs the handle still open, so it comes before close.
    if (!ok && !out.to_stdout) dos_take_back_output(handle.get(), start, !out.append);
    handle.close();
    stream.handle = -1;
    if (!ok) {
        g_report.list_failed = 1;
        alert_f("Problem writing %s", out.shown.c_str());
        return 2;
    }
    return 0;
}
