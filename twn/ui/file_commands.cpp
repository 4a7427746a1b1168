// The file commands of the Duplicate Window: byte compare, compare through
// the outside program, view, and delete (the current file or every tagged
// one), with the list kept consistent afterwards. Archive members are
// extracted into the temporary directories first and the copies removed
// on every path; they are deleted through their archive's deleter.
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <string>
#include <new>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/scan/scan.h"
#include "twn/store/store.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "viewer/viewer.h"
#include "winlib/winlib.h"

namespace {

constexpr const char* EMPTY_LIST = "No duplicate files in list.  Function cancelled.";
constexpr const char* NOT_A_FILE = "That's not a file !";

// A copy of the record of entry i (0 address for a separator): pointers
// into the store do not survive the next store operation.
struct Entry {
    uint32_t address = 0;
    FileRecord rec{};
};

Entry entry(int32_t i) {
    Entry e;
    if (i < 0 || uint32_t(i) >= g_dup_entry_count) return e;
    e.address = entry_at(g_dup_store, static_cast<uint32_t>(i));
    if (e.address) {
        if (const FileRecord* f = map_file(e.address)) e.rec = *f;
    }
    return e;
}

// Makes one file of a compare reachable: an archive member is extracted
// into dir, an ordinary file is located. Returns 0 or the compare code.
int locate_for_compare(int32_t i, const Entry& e, const char* dir, int extract_code,
                       std::string* path, bool* extracted) {
    *extracted = false;
    if (e.rec.is_member()) {
        char copy[DOS_PATH_FIELD];
        int r = extract_entry(static_cast<uint32_t>(i), copy, dir);
        *path = copy;
        if (r == ENTRY_DONE) {
            *extracted = true;
            return 0;
        }
        if (r == ENTRY_SEPARATOR) return CMP_NOT_A_FILE;
        if (r == ENTRY_NO_MEMORY) return CMP_NO_MEMORY;
        return extract_code;
    }
    return entry_path(static_cast<uint32_t>(i), path) == 0 ? 0 : CMP_OPEN_MARKED;
}

// Both files of a compare, located; the copies are removed when the object
// goes away.
struct ComparePair {
    std::string marked; // a file's DOS path, of any length
    std::string current;
    bool marked_copy = false;
    bool current_copy = false;
    uint64_t size = 0; // of the current file, as the scan recorded it
    ~ComparePair() {
        if (marked_copy) remove_extracted(marked.c_str());
        if (current_copy) remove_extracted(current.c_str());
    }
};

// The checks and the locating that both compares share.
int prepare_compare(int32_t marked, int32_t current, bool check_sizes, ComparePair* pair) {
    if (g_dup_entry_count == 0) return CMP_EMPTY_LIST;
    if (marked < 0) return CMP_NONE_MARKED;
    if (marked == current) return CMP_SAME_ENTRY;
    Entry m = entry(marked);
    Entry c = entry(current);
    if (c.address == 0 || m.address == 0) return CMP_NOT_A_FILE;
    if (check_sizes && m.rec.size != c.rec.size) return CMP_SIZES_DIFFER;
    pair->size = c.rec.size;
    int r = locate_for_compare(marked, m, g_state.temp_dir_1, CMP_EXTRACT_MARKED, &pair->marked,
                               &pair->marked_copy);
    if (r) return r;
    return locate_for_compare(current, c, g_state.temp_dir_2, CMP_EXTRACT_CURRENT, &pair->current,
                              &pair->current_copy);
}

constexpr const char* CHANGED = "File has changed since the scan";
constexpr const char* DELETE_FAILED = "File delete request failed";

// The directory of the run's temporary objects (the note of a kept archive
// goes there); without them, the archive's own directory.
std::string keep_note_dir(const std::string& archive) {
    std::string_view t = g_state.temp_dir_1;
    if (t.empty()) t = archive;
    const size_t sep = t.find_last_of('\\');
    std::string dir(t.substr(0, sep == std::string_view::npos ? 0 : sep));
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    return dir;
}

// Deletes member i through its archive's deleter so that nothing else is
// lost: the archive must still be the file the scan read (the deleter acts
// on whatever is at its path); it is kept (a hard link or a copy) while the
// deleter runs, and a signal meanwhile waits. Afterwards the archive is read
// again: the delete is done when the member is gone and every other member
// is still there. An archive the deleter left unreadable, removed or short
// of other members is put back; one it left untouched stays as it is.
const char* delete_member(int32_t i, const Entry& e) {
    if (!unchanged_since_scan(e.address)) return CHANGED;
    const std::string archive = archive_file_path(e.address);
    const std::string host = host_path(e.address);
    const std::string stored = member_stored_name(e.address);
    const int def = e.rec.archive_def();
    bool held = false;
    const int before = archive_member_count(archive.c_str(), def, stored, &held);
    if (before <= 0 || !held) return DELETE_FAILED;
    const char* result = DELETE_FAILED;
    dos_hold_signals(true);
    DosKeep keep;
    if (dos_keep_begin(host.c_str(), keep_note_dir(archive).c_str(), &keep) == DOS_OK) {
        const int run = delete_archived_entry(static_cast<uint32_t>(i));
        DosHostStat st{};
        bool still = false;
        const bool there = dos_host_stat(host.c_str(), &st) == DOS_OK;
        const int after = there && st.is_regular
                              ? archive_member_count(archive.c_str(), def, stored, &still)
                              : -1;
        // A deleter that ended by itself may remove an archive it emptied
        // (arj does): nothing but the member went with it.
        const bool emptied = !there && before == 1 && !dos_child_stopped();
        if (run == ENTRY_DONE && ((after == before - 1 && !still) || emptied)) {
            dos_keep_end(&keep);
            result = nullptr;
        } else if (after == before && still) {
            dos_keep_end(&keep); // the deleter changed nothing
        } else {
            dos_keep_restore(&keep);
        }
        // The archive now at the path is the one the list stands for.
        refresh_archive_identity(member_archive_record(e.address));
    }
    dos_hold_signals(false);
    dos_check_signal();
    return result;
}

// Deletes the file of entry i; 0 on success, else a message for the user.
const char* delete_entry_file(int32_t i, const Entry& e) {
    if (e.rec.is_member()) return delete_member(i, e);
    std::string path;
    if (entry_path(static_cast<uint32_t>(i), &path) != 0) return "File does not exist";
    uint8_t attr = 0;
    if (dos_get_attr(path.c_str(), &attr) != 0 || (attr & DOS_ATTR_DIRECTORY))
        return "File does not exist";
    if (!unchanged_since_scan(e.address)) return CHANGED;
    if (attr & DOS_ATTR_READONLY) return "File is write protected";
    return dos_delete(path.c_str()) == 0 ? nullptr : DELETE_FAILED;
}

// FastAlias groups files by their CRC-32 alone, and files of one length
// and CRC-32 may still differ (in a size class of a million files about a
// hundred pairs do). Before one of them is deleted it is compared byte for
// byte with the files of its group that stay, the untagged ones: whether
// one of them is equal, none is, or none stays.
enum class Staying { EQUAL, DIFFERENT, NONE };

Staying compare_with_staying(int32_t i) {
    int32_t first = i, last = i;
    while (first > 0 && entry_at(g_dup_store, uint32_t(first - 1)) != 0)
        --first;
    while (uint32_t(last + 1) < g_dup_entry_count && entry_at(g_dup_store, uint32_t(last + 1)) != 0)
        ++last;
    Staying found = Staying::NONE;
    for (int32_t j = first; j <= last; ++j) {
        if (j == i) continue;
        const Entry other = entry(j);
        if (other.address == 0 || other.rec.tagged()) continue;
        found = Staying::DIFFERENT;
        ComparePair pair;
        if (prepare_compare(j, i, true, &pair) != 0) continue;
        DosHandle ha, hb;
        if (dos_open(pair.marked.c_str(), DOS_OPEN_READ | DOS_SHARE_DENY_NONE, ha.out()) != 0 ||
            dos_open(pair.current.c_str(), DOS_OPEN_READ | DOS_SHARE_DENY_NONE, hb.out()) != 0)
            continue;
        if (compare_handles(ha.get(), hb.get()) == CMP_SAME) return Staying::EQUAL;
    }
    return found;
}

constexpr const char* DIFFERENT_CONTENTS =
    "Same CRC but different contents. Delete it anyway (y/N) ?";

bool fast_alias_list() {
    return g_state.scan_mode == MODE_FAST_ALIAS;
}

// The message box holds 60 characters. A question that names a file keeps
// the end of a long path, where its name is, behind "...".
constexpr size_t MESSAGE_WIDTH = 60;

std::string naming_question(const char* before, const std::string& path, const char* after) {
    std::string shown = path;
    const size_t room = MESSAGE_WIDTH - std::strlen(before) - std::strlen(after);
    if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
    return before + shown + after;
}

// Groups of the list whose every remaining file is tagged: deleting the
// tagged files would leave none of them.
int fully_tagged_groups() {
    int groups = 0;
    bool all_tagged = true;
    int files = 0;
    for (uint32_t i = 0; i <= g_dup_entry_count; ++i) {
        const uint32_t address = i < g_dup_entry_count ? entry_at(g_dup_store, i) : 0;
        if (address == 0) {
            if (files > 0 && all_tagged) ++groups;
            all_tagged = true;
            files = 0;
            continue;
        }
        const FileRecord* f = map_file(address);
        ++files;
        if (!f || !f->tagged()) all_tagged = false;
    }
    return groups;
}

void unmark() {
    DupView& v = g_dup_view;
    if (v.marked_index == NO_MARK) return;
    int32_t old = v.marked_index;
    v.marked_index = NO_MARK;
    redraw_entry(static_cast<uint32_t>(old));
}

// The counters after the file of an entry is gone.
void count_deleted(const FileRecord& rec) {
    g_state.rescan_needed = 1;
    g_dup_bytes -= rec.size;
    g_dup_bytes_by_drive[rec.drive()] -= rec.size;
    if (g_file_count > 0) --g_file_count;
}

} // namespace

int compare_handles(int a, int b, bool progress) {
    std::unique_ptr<uint8_t[]> buf_a(new (std::nothrow) uint8_t[16384]);
    std::unique_ptr<uint8_t[]> buf_b(new (std::nothrow) uint8_t[16384]);
    if (!buf_a || !buf_b) return CMP_NO_MEMORY;
    // A first read of 512 bytes settles small files at once.
    uint32_t got_a = 0, got_b = 0;
    dos_read(a, buf_a.get(), 512, &got_a);
    dos_read(b, buf_b.get(), 512, &got_b);
    if (got_a != got_b || std::memcmp(buf_a.get(), buf_b.get(), got_a) != 0) return CMP_NOT_EQUAL;
    if (got_a < 512) return CMP_SAME;
    for (;;) {
        dos_check_signal();
        if (dos_read(a, buf_a.get(), 16384, &got_a) != 0) got_a = 0;
        if (dos_read(b, buf_b.get(), 16384, &got_b) != 0) got_b = 0;
        if (got_a != got_b) return CMP_NOT_EQUAL;
        if (got_a == 0) return CMP_SAME;
        if (std::memcmp(buf_a.get(), buf_b.get(), got_a) != 0) return CMP_NOT_EQUAL;
        // The window (and the keyboard for Esc) is seen to every 256 KiB:
        // often enough for the bar, rarely enough to cost the compare nothing.
        if (progress && (++g_progress_done & 15) == 0) {
            update_progress();
            if (g_state.abort_requested) return CMP_ABORTED;
        }
    }
}

int byte_compare(int32_t marked, int32_t current) {
    ComparePair pair;
    int r = prepare_compare(marked, current, true, &pair);
    if (r) return r;
    DosHandle ha, hb;
    if (dos_open(pair.marked.c_str(), DOS_OPEN_READ | DOS_SHARE_DENY_NONE, ha.out()) != 0)
        return CMP_OPEN_MARKED;
    if (dos_open(pair.current.c_str(), DOS_OPEN_READ | DOS_SHARE_DENY_NONE, hb.out()) != 0)
        return CMP_OPEN_CURRENT;
    // The progress window counts the blocks of 16384 bytes after the first
    // 512; Esc there stops the compare without a verdict.
    start_progress();
    g_progress_total = uint32_t(pair.size / 16384 + 1);
    progress_message("Comparing %s byte files...", format_count(uint32_t(pair.size)).c_str());
    r = compare_handles(ha.get(), hb.get(), true);
    end_progress();
    if (r == CMP_ABORTED) g_state.abort_requested = 0;
    return r;
}

int text_compare(int32_t marked, int32_t current) {
    RunResult run = RUN_OK;
    {
        ComparePair pair;
        int r = prepare_compare(marked, current, false, &pair);
        if (r) return r;
        // The compare program opens what it is given: an extracted copy
        // that is not there (a link leading out of the temporary directory
        // was removed at once) counts as a file that cannot be opened.
        if (pair.marked_copy && !dos_file_within(pair.marked.c_str(), g_state.temp_dir_1))
            return CMP_OPEN_MARKED;
        if (pair.current_copy && !dos_file_within(pair.current.c_str(), g_state.temp_dir_2))
            return CMP_OPEN_CURRENT;
        show_message("Performing FC.EXE...");
        pc_refresh(); // on the screen for as long as the compare program runs
        bool saved = g_compare_definition.screen_save != 0;
        if (saved) get_block(1, 1, 80, 25, g_screen_copy);
        char command[256];
        expand_template(g_compare_definition.template_, g_compare_definition.order == 1 ? 1 : -1,
                        pair.marked.c_str(), pair.current.c_str(), command);
        run = run_program(RunMode::CAPTURE, g_compare_definition.exe, command);
        if (saved) put_block(1, 1, 80, 25, g_screen_copy);
    } // the extracted copies go here
    show_message();
    if (run == RUN_NO_MEMORY) return CMP_NO_MEMORY;
    if (run != RUN_OK) return CMP_CANT_RUN;
    int v = view_file(g_state.capture_path);
    if (v == VIEW_OK) return CMP_SAME;
    return v == VIEW_NO_MEMORY ? CMP_NO_MEMORY : CMP_NO_OUTPUT;
}

void view_current() {
    DupView& view = g_dup_view;
    int32_t i = view.list_top + view.cursor_row;
    Entry e = entry(i);
    std::string path; // a file's DOS path, of any length
    bool copy = false;
    if (e.address && e.rec.is_member()) {
        char extracted[DOS_PATH_FIELD];
        int r = extract_entry(static_cast<uint32_t>(i), extracted, g_state.temp_dir_1);
        path = extracted;
        static const char* const texts[] = {nullptr, EMPTY_LIST, NOT_A_FILE,
                                            "Can't extract that file.", "Out of memory."};
        if (r != ENTRY_DONE) {
            alert(r >= 1 && r <= 4 ? texts[r] : "Can't extract that file.");
            return;
        }
        copy = true;
    } else {
        int r = entry_path(static_cast<uint32_t>(i < 0 ? 0 : i), &path);
        if (r == ENTRY_BEYOND_LIST || g_dup_entry_count == 0) {
            alert(EMPTY_LIST);
            return;
        }
        if (r != 0) {
            alert(NOT_A_FILE);
            return;
        }
    }
    // What the row stands for on the host: also for an extracted member,
    // whose copy in the temporary directory means nothing to the user. A
    // failed open names it under the screen while its message is up.
    const std::string host = entry_host_text(static_cast<uint32_t>(i));
    const std::string saved_line = pc_extra_line();
    pc_set_extra_line(host);
    int v = view_file(path.c_str(), host.c_str());
    if (copy) remove_extracted(path.c_str());
    if (v == VIEW_NO_MEMORY) alert("The viewer needs about 16k more memory");
    if (v == VIEW_CANT_OPEN) alert("The viewer couldn't open that file");
    if (v == VIEW_EMPTY) alert("Why view a file of 0 length ?");
    pc_set_extra_line(saved_line);
}

void remove_dup_entry(uint32_t index) {
    uint32_t address = entry_at(g_dup_store, index);
    if (address) {
        const FileRecord* f = map_file(address);
        if (f && f->tagged() && g_tagged_count > 0) --g_tagged_count;
    }
    uint32_t i = index;
    while (i + 1 < g_dup_entry_count && entry_at(g_dup_store, i + 1) != 0) {
        set_entry_at(g_dup_store, i, entry_at(g_dup_store, i + 1));
        ++i;
    }
    set_entry_at(g_dup_store, i, 0);
}

void compact_dup_list() {
    DupView& v = g_dup_view;
    // A file left alone in its group is no longer a duplicate: it leaves the
    // list, and its bytes leave the duplicate totals with it. Its tag goes
    // too, since the tag count covers only the files in the list.
    auto drop_single = [](uint32_t address) {
        if (FileRecord* f = address ? map_file(address) : nullptr) {
            g_dup_bytes -= f->size;
            g_dup_bytes_by_drive[f->drive()] -= f->size;
            if (f->tagged()) {
                f->set_tagged(false);
                vm_mark_changed(g_file_store, address);
                if (g_tagged_count > 0) --g_tagged_count;
            }
        }
    };
    if (g_dup_entry_count == 1) {
        drop_single(entry_at(g_dup_store, 0));
        g_dup_entry_count = 0;
        g_dup_file_count = 0;
        v.list_top = 0;
        v.cursor_index = 0;
        v.marked_index = NO_MARK;
        return;
    }
    uint32_t w = 0;
    int group = 0;
    uint32_t files = 0;
    for (uint32_t r = 0; r < g_dup_entry_count; ++r) {
        uint32_t e = entry_at(g_dup_store, r);
        if (e != 0) {
            set_entry_at(g_dup_store, w++, e);
            ++group;
            ++files;
        } else if (group == 1) {
            --w;
            drop_single(entry_at(g_dup_store, w));
            --files;
            group = 0;
        } else if (group > 1) {
            set_entry_at(g_dup_store, w++, 0);
            group = 0;
        }
    }
    if (w > 0 && entry_at(g_dup_store, w - 1) == 0) --w;
    if (group == 1 && w > 0) {
        drop_single(entry_at(g_dup_store, w - 1));
        --w;
        --files;
        if (w > 0) --w; // the separator before it
    }
    g_dup_entry_count = static_cast<uint32_t>(w);
    g_dup_file_count = files;
    if (g_dup_entry_count == 0) {
        v.list_top = 0;
        v.cursor_index = 0;
        v.marked_index = NO_MARK;
    }
}

int delete_current() {
    DupView& v = g_dup_view;
    int32_t i = v.list_top + v.cursor_row;
    Entry e = entry(i);
    if (e.address == 0) {
        if (g_dup_entry_count == 0)
            alert(EMPTY_LIST);
        else if (g_tagged_count == 0)
            alert(NOT_A_FILE);
        return 0;
    }
    unmark();
    uint8_t attr = 0;
    if (!e.rec.is_member()) {
        std::string path;
        if (entry_path(static_cast<uint32_t>(i), &path) != 0 ||
            dos_get_attr(path.c_str(), &attr) != 0 || (attr & DOS_ATTR_DIRECTORY)) {
            show_message("File does not exist");
            return 0;
        }
    }
    // A file (or a member's archive) replaced since the scan is not the one
    // listed: the user is not even asked about it.
    if (!unchanged_since_scan(e.address)) {
        show_message("File has changed since the scan");
        return 0;
    }
    if (attr & DOS_ATTR_READONLY) {
        show_message("File is write protected");
        return 0;
    }
    std::string question = naming_question("Delete ", file_path(e.address), " ?");
    if (fast_alias_list() && compare_with_staying(i) != Staying::EQUAL)
        question = DIFFERENT_CONTENTS;
    if (!ask_yes_no(question.c_str())) {
        show_message("Delete request cancelled");
        return 0;
    }
    if (const char* failed = delete_entry_file(i, e)) {
        show_message(failed);
        return 0;
    }
    count_deleted(e.rec);
    show_message();
    remove_dup_entry(static_cast<uint32_t>(i));
    compact_dup_list();
    hide_window(g_windows.dup_window);
    show_window(g_windows.dup_window);
    if (g_dup_entry_count > 0) {
        if (g_dup_entry_count < DUP_ROWS)
            v.list_top = 0;
        else if (v.list_top + DUP_ROWS > g_dup_entry_count)
            v.list_top = g_dup_entry_count - DUP_ROWS;
        if (v.list_top + v.cursor_row >= g_dup_entry_count)
            v.cursor_row = static_cast<uint16_t>(g_dup_entry_count - 1 - v.list_top);
    } else {
        v.list_top = 0;
        v.cursor_row = 0;
        v.marked_index = NO_MARK;
    }
    v.cursor_index = v.list_top + v.cursor_row;
    draw_rows();
    return 1;
}

int delete_tagged() {
    if (g_tagged_count == 0) return 1;
    char question[96];
    if (g_tagged_count == 1)
        std::snprintf(question, sizeof question, "Delete the one tagged file ? ");
    else
        std::snprintf(question, sizeof question, "Delete all %u tagged files ? ",
                      unsigned(g_tagged_count));
    bool yes = ask_yes_no(question);
    show_message();
    if (!yes) return 1;
    // A group is never emptied on the first yes alone.
    if (const int emptied = fully_tagged_groups(); emptied > 0) {
        const char* files = emptied == 1 ? "file" : "files";
        std::snprintf(question, sizeof question,
                      "All copies of %d %s are tagged. Delete them anyway (y/N) ?", emptied, files);
        if (std::strlen(question) > MESSAGE_WIDTH)
            std::snprintf(question, sizeof question,
                          "All copies of %d %s are tagged. Delete anyway (y/N) ?", emptied, files);
        yes = ask_yes_no(question);
        show_message();
        if (!yes) {
            show_message("Delete request cancelled");
            return 2;
        }
    }
    unmark();
    for (int32_t i = int32_t(g_dup_entry_count) - 1; i >= 0; --i) {
        Entry e = entry(i);
        if (e.address == 0 || !e.rec.tagged()) continue;
        // A copy that stays must be equal, not only of the same CRC; a
        // group deleted whole was asked about above.
        if (fast_alias_list() && compare_with_staying(i) == Staying::DIFFERENT) {
            const bool anyway = ask_yes_no(DIFFERENT_CONTENTS);
            show_message();
            if (!anyway) continue;
        }
        if (delete_entry_file(i, e)) continue; // stays tagged and listed
        count_deleted(e.rec);
        if (FileRecord* f = map_file(e.address)) {
            f->set_tagged(false);
            vm_mark_changed(g_file_store, e.address);
        }
        remove_dup_entry(static_cast<uint32_t>(i));
        if (g_tagged_count > 0) --g_tagged_count;
    }
    compact_dup_list();
    return 0;
}
