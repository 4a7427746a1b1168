// Host paths in view: the line under the DOS screen and the message box of
// the H key, for the rows of the Duplicate Window.
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "twn/core/services.h"
#include "twn/store/store.h"
#include "twn/ui/ui.h"
#include "winlib/palette.h"

#include <vector>

namespace {

// The look of the line under the screen: light grey on black, as the shell
// prompt below a DOS screen would be.
constexpr uint8_t HOST_LINE_ATTR = ATTR_PLAIN;
// Characters of the message box's text row.
constexpr size_t MESSAGE_WIDTH = 60;

} // namespace

std::string entry_host_text(uint32_t index) {
    if (index >= g_dup_entry_count) return std::string();
    const uint32_t address = entry_at(g_dup_store, index);
    if (address == 0) return std::string();
    const FileRecord* f = map_file(address);
    if (f == nullptr) return std::string();
    const bool member = f->is_member();
    std::string text = host_path(address);
    if (member) text += " -> " + member_stored_name(address);
    return text;
}

std::string host_text_for_box(std::string_view utf8, size_t width) {
    std::vector<char> codes;
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp = 0;
        const int len = pc_utf8_decode(utf8.data() + i, utf8.size() - i, &cp);
        int code = -1;
        if (len <= 0) {
            i += 1;
        } else {
            i += size_t(len);
            // Control codes would show as the adapter's symbols: a '?'.
            if (cp >= 0x20) code = pc_cp437_from_unicode(cp);
        }
        codes.push_back(code < 0 || code == 0x7F ? '?' : char(code));
    }
    std::string out(codes.begin(), codes.end());
    if (out.size() > width) {
        const size_t keep = width > 3 ? width - 3 : 0;
        out = std::string("...").substr(0, width) + out.substr(out.size() - keep);
    }
    return out;
}

void show_bar_host_line() {
    const DupView& v = g_dup_view;
    if (g_dup_entry_count == 0) {
        pc_set_extra_line("");
        return;
    }
    pc_set_extra_line(entry_host_text(v.list_top + v.cursor_row), HOST_LINE_ATTR);
}

void show_host_message(std::string_view utf8) {
    if (utf8.empty()) {
        show_message("No host path");
        return;
    }
    show_message(host_text_for_box(utf8, MESSAGE_WIDTH).c_str());
}
