// The Set Scan Mask dialog (F3).
#include <cstdio>
#include <cstring>

#include "twn/help/help.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/ui/ui.h"
#include "winlib/winlib.h"

namespace {}

// Lets the user edit a copy of the scan mask in a pop-up field, looping until Enter delivers a
// text that expand_mask accepts or edit_field ends any other way. An accepted text goes on to
// apply_mask_result and gives 1; leaving without one gives 0.
int set_scan_mask_dialog() {
    const int win = g_windows.mask_dialog;
    show_window(win);
    show_cursor();
    int result = 0;
    const HelpCallback on_help = [] { show_help(HELP_SCAN_MASK); };
    const KeyReader keys = [] { return read_key(); };
    const RejectCallback on_reject = [](int) {
        error_blip();
        return 0;
    };
    for (;;) {
        // Every attempt starts again from the mask in force: a rejected
        // text is discarded.
        char buffer[16] = {};
        // Size 13 is 12 characters plus the terminator, the same 12 that edit_field gets as its
        // limit.
        std::snprintf(buffer, 13, "%s", g_state.scan_mask);
        const int r =
            edit_field(win, buffer, 12, 8, 2, MASK_EDIT_CHARS, 1, on_help, keys, on_reject);
        if (r != EDIT_ENTER) break;
        const int v = expand_mask(buffer, g_state.mask_name, g_state.mask_ext);
        if (v == MASK_INVALID) {
            error_blip();
            continue;
        }
        apply_mask_result(buffer, v);
        result = 1;
        break;
    }
    hide_cursor();
    hide_window(win);
    return result;
}
