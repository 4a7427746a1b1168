// Marking and tagging the files of the duplicate list.
#include "twn/store/store.h"
#include "twn/ui/ui.h"
#include "winlib/winlib.h"

// Marks one file and tags any number of them in the duplicate list. The mark is a list index in
// g_dup_view, while a tag lives in the file's record, so a changed record must be reported to
// g_file_store. This counter follows the tags set and removed here.
uint32_t g_tagged_count = 0;

namespace {
constexpr const char* EMPTY_LIST = "No duplicate files in list.  Function cancelled.";

// Also refreshes cursor_index, which mark_current relies on. Returns 0 for a separator or a row
// past the end.
uint32_t current_entry() {
    DupView& v = g_dup_view;
    v.cursor_index = v.list_top + v.cursor_row;
    return v.cursor_index < g_dup_entry_count ? entry_at(g_dup_store, v.cursor_index) : 0;
}
} // namespace

int mark_current() {
    DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) {
        alert(EMPTY_LIST);
        return 0;
    }
    if (current_entry() == 0) {
        alert("That's not a file !");
        return 0;
    }
    if (v.marked_index != NO_MARK) {
        const int32_t old = v.marked_index;
        // Cleared before the redraw, or the old row would be drawn as marked again. Marking the
        // same entry twice leaves no mark.
        v.marked_index = NO_MARK;
        redraw_entry(uint32_t(old)); // back to the normal colour when visible
        v.marked_index = uint32_t(old) == v.cursor_index ? NO_MARK : int32_t(v.cursor_index);
    } else {
        v.marked_index = int32_t(v.cursor_index);
    }
    return 1;
}

int toggle_tag() {
    if (g_dup_entry_count == 0) {
        alert(EMPTY_LIST);
        return 0;
    }
    const uint32_t address = current_entry();
    if (address == 0) {
        error_blip();
        return 0;
    }
    FileRecord* f = map_file(address);
    if (!f) return 0;
    const bool now_tagged = !f->tagged();
    f->set_tagged(now_tagged);
    vm_mark_changed(g_file_store, address);
    if (now_tagged)
        ++g_tagged_count;
    else if (g_tagged_count > 0)
        --g_tagged_count;
    return 1;
}

int clear_all_tags() {
    if (g_dup_entry_count == 0) return 1;
    show_message("Removing tags from file list...");
    start_progress();
    g_progress_total = g_dup_entry_count;
    for (uint32_t i = 0; i < g_dup_entry_count; ++i) {
        // Separators count as well, so progress reaches the total.
        ++g_progress_done;
        const uint32_t address = entry_at(g_dup_store, i);
        if (address) {
            FileRecord* f = map_file(address);
            if (f && f->tagged()) {
                f->set_tagged(false);
                vm_mark_changed(g_file_store, address);
            }
        }
        update_progress();
    }
    g_tagged_count = 0;
    end_progress();
    return 1;
}
