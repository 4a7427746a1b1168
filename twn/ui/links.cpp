// Keep one and Link: tagging all but one file of every group in one step,
// and replacing tagged copies by links to a file of their group that
// stays, so that the space is freed while every name still opens the same
// contents.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "twn/archive/archive.h"
#include "twn/core/services.h"
#include "twn/store/store.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "winlib/winlib.h"

namespace {

constexpr const char* EMPTY_LIST = "No duplicate files in list.  Function cancelled.";

// Entries [first, end) of the group that entry i belongs to.
struct Group {
    uint32_t first = 0;
    uint32_t end = 0;
};

Group group_at(uint32_t i) {
    Group g{i, i};
    while (g.first > 0 && entry_at(g_dup_store, g.first - 1) != 0)
        --g.first;
    while (g.end < g_dup_entry_count && entry_at(g_dup_store, g.end) != 0)
        ++g.end;
    return g;
}

void set_tag(uint32_t address, bool on) {
    FileRecord* f = address ? map_file(address) : nullptr;
    if (!f || f->tagged() == on) return;
    f->set_tagged(on);
    vm_mark_changed(g_file_store, address);
    if (on)
        ++g_tagged_count;
    else if (g_tagged_count > 0)
        --g_tagged_count;
}

bool on_disk(uint32_t address) {
    const FileRecord* f = address ? map_file(address) : nullptr;
    return f && !f->is_member();
}

// Tags all files but one in every group: the entry keep in its group, the
// first file on disk in the others. The number of files tagged.
uint32_t tag_all_but_one(int64_t keep) {
    uint32_t tagged = 0;
    uint32_t i = 0;
    while (i < g_dup_entry_count) {
        if (entry_at(g_dup_store, i) == 0) {
            ++i;
            continue;
        }
        const Group g = group_at(i);
        uint32_t kept = g.first;
        if (keep >= int64_t(g.first) && keep < int64_t(g.end)) {
            kept = uint32_t(keep);
        } else {
            for (uint32_t j = g.first; j < g.end; ++j)
                if (on_disk(entry_at(g_dup_store, j))) {
                    kept = j;
                    break;
                }
        }
        for (uint32_t j = g.first; j < g.end; ++j) {
            set_tag(entry_at(g_dup_store, j), j != kept);
            if (j != kept) ++tagged;
        }
        i = g.end;
    }
    return tagged;
}

// The file a tagged entry is linked to: the first untagged file on disk of
// its group. -1 when there is none.
int64_t kept_for(uint32_t i) {
    const Group g = group_at(i);
    for (uint32_t j = g.first; j < g.end; ++j) {
        if (j == i) continue;
        const FileRecord* f = map_file(entry_at(g_dup_store, j));
        if (f && !f->tagged() && !f->is_member()) return j;
    }
    return -1;
}

const char* link_message(DosLinkResult r) {
    switch (r) {
    case DosLinkResult::NOT_EQUAL:
        return "Files are not equal.";
    case DosLinkResult::OTHER_FS:
        return "Not on one file system";
    case DosLinkResult::CHANGED:
        return "File has changed since the scan";
    case DosLinkResult::NO_FILE:
        return "File does not exist";
    case DosLinkResult::DIR_READ_ONLY:
        return "Directory is write protected";
    case DosLinkResult::NOT_ALLOWED:
        return "Not allowed to replace the file";
    case DosLinkResult::NO_SPACE:
        return "Disk full: the copy is left as it was";
    default:
        return "Link request failed";
    }
}

struct Tally {
    uint32_t linked = 0;
    uint32_t failed = 0;
    uint64_t freed = 0;
    const char* reason = nullptr; // of the last file not linked
};

// Links the tagged entry i to the kept file of its group. nullptr when it
// is done (or was one file with it already), else why not.
const char* link_entry(uint32_t i, Tally* tally) {
    const uint32_t address = entry_at(g_dup_store, i);
    const FileRecord* mapped = address ? map_file(address) : nullptr;
    if (!mapped) return "That's not a file !";
    const FileRecord rec = *mapped;
    if (rec.is_member()) return "Archive members can't be linked";
    const int64_t kept = kept_for(i);
    if (kept < 0) return "No untagged copy in its group";
    const uint32_t kept_address = entry_at(g_dup_store, uint32_t(kept));

    std::string copy_path, kept_path;
    uint8_t attr = 0;
    if (entry_path(i, &copy_path) != 0 || entry_path(uint32_t(kept), &kept_path) != 0 ||
        dos_get_attr(copy_path.c_str(), &attr) != 0 || (attr & DOS_ATTR_DIRECTORY))
        return "File does not exist";
    if (!unchanged_since_scan(address) || !unchanged_since_scan(kept_address))
        return "File has changed since the scan";
    if (attr & DOS_ATTR_READONLY) return "File is write protected";
    std::string copy_host, kept_host;
    if (dos_to_host(copy_path.c_str(), &copy_host) != 0 ||
        dos_to_host(kept_path.c_str(), &kept_host) != 0)
        return "File does not exist";

    const DosLinkOutcome out = dos_link_copy(kept_host.c_str(), host_id_of(kept_address),
                                             copy_host.c_str(), host_id_of(address), rec.size);
    const bool made =
        out.result == DosLinkResult::REFLINKED || out.result == DosLinkResult::HARD_LINKED;
    if (!made && out.result != DosLinkResult::ALREADY_ONE) return link_message(out.result);
    set_tag(address, false);
    if (!made) return nullptr; // one host file already: nothing to do
    // The records describe their files as they are now: the copy's name
    // leads to another inode, and a hard link changed the kept file's
    // change time, which every name of it in the group shares.
    refresh_file_identity(address);
    refresh_file_identity(kept_address);
    const Group g = group_at(i);
    for (uint32_t j = g.first; j < g.end; ++j) {
        const uint32_t other = entry_at(g_dup_store, j);
        if (other != address && other != kept_address && host_id_of(other) == out.id)
            refresh_file_identity(other);
    }
    ++tally->linked;
    if (FileRecord* f = map_file(address)) {
        if (out.freed && !f->linked()) {
            g_dup_bytes -= f->size;
            g_dup_bytes_by_drive[f->drive()] -= f->size;
            tally->freed += f->size;
        }
        f->set_linked(true);
        vm_mark_changed(g_file_store, address);
    }
    return nullptr;
}

// Every tagged entry, in list order, with the progress window (Esc stops
// before the next file; the rest stay tagged).
Tally link_all_tagged() {
    Tally tally;
    start_progress();
    g_progress_total = g_dup_entry_count;
    for (uint32_t i = 0; i < g_dup_entry_count && !g_state.abort_requested; ++i) {
        ++g_progress_done;
        update_progress();
        const uint32_t address = entry_at(g_dup_store, i);
        const FileRecord* f = address ? map_file(address) : nullptr;
        if (!f || !f->tagged()) continue;
        if (const char* why = link_entry(i, &tally)) {
            ++tally.failed;
            tally.reason = why;
            report_unattended(("Not linked: " + host_path(address) + ": " + why).c_str());
        }
    }
    g_state.abort_requested = 0;
    end_progress();
    refresh_dup_totals();
    return tally;
}

void tell(const Tally& tally) {
    if (tally.failed == 1 && tally.linked == 0) {
        alert(tally.reason);
    } else if (tally.failed == 1) {
        alert_f("1 file left as it was: %s", tally.reason);
    } else if (tally.failed > 0) {
        alert_f("%u files left as they were: %s", unsigned(tally.failed), tally.reason);
    } else if (tally.linked == 0) {
        show_message("Nothing to do: the files are one file already");
    } else if (tally.linked == 1) {
        show_message_f("1 file linked, %s freed", format_amount(tally.freed).c_str());
    } else {
        show_message_f("%u files linked, %s freed", unsigned(tally.linked),
                       format_amount(tally.freed).c_str());
    }
}

} // namespace

std::string format_amount(uint64_t bytes) {
    static const char* const UNITS[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double v = double(bytes) / 1024.0;
    int unit = 0;
    while (v >= 1024.0 && unit < 3) {
        v /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", v, UNITS[unit]);
    return text;
}

int keep_one() {
    if (g_dup_entry_count == 0) {
        alert(EMPTY_LIST);
        return 0;
    }
    DupView& v = g_dup_view;
    v.cursor_index = v.list_top + v.cursor_row;
    const bool on_file = entry_at(g_dup_store, v.cursor_index) != 0;
    const uint32_t tagged = tag_all_but_one(on_file ? int64_t(v.cursor_index) : -1);
    draw_rows();
    show_message_f("%u files tagged, one kept in each group", unsigned(tagged));
    return 1;
}

uint32_t link_tagged(bool ask) {
    if (g_dup_entry_count == 0) {
        alert(EMPTY_LIST);
        return 0;
    }
    if (g_tagged_count == 0) {
        alert("No files have been tagged.  Function cancelled.");
        return 0;
    }
    if (ask) {
        uint64_t saved = 0;
        for (uint32_t i = 0; i < g_dup_entry_count; ++i) {
            const uint32_t address = entry_at(g_dup_store, i);
            const FileRecord* f = address ? map_file(address) : nullptr;
            if (f && f->tagged() && !f->is_member() && !f->linked()) saved += f->size;
        }
        char question[96];
        const std::string amount = format_amount(saved);
        if (g_tagged_count == 1)
            std::snprintf(question, sizeof question,
                          "Link the tagged file to its kept copy (saves %s) ?", amount.c_str());
        else
            std::snprintf(question, sizeof question,
                          "Link %u tagged files to their kept copies (saves %s) ?",
                          unsigned(g_tagged_count), amount.c_str());
        if (std::strlen(question) > 60)
            std::snprintf(question, sizeof question, "Link %u tagged files (saves %s) ?",
                          unsigned(g_tagged_count), amount.c_str());
        const bool yes = ask_yes_no(question);
        show_message();
        if (!yes) {
            show_message("Link request cancelled");
            return 0;
        }
    }
    const Tally tally = link_all_tagged();
    draw_rows();
    tell(tally);
    return tally.failed;
}

uint32_t link_all_groups() {
    if (g_dup_entry_count == 0) return 0;
    tag_all_but_one(-1);
    const Tally tally = link_all_tagged();
    tell(tally);
    return tally.failed;
}
