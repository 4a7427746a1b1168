// Scan-mode tables and the key comparisons of the name and length orderings.
#include "twn/analysis/analysis.h"

#include <cstdio>
#include <cstring>

namespace {

int valid_mode(int mode) {
    return mode >= 0 && mode < SCAN_MODE_COUNT ? mode : MODE_NAME;
}

} // namespace

std::string scan_mode_heading(int mode) {
    switch (valid_mode(mode)) {
    case MODE_NAME:
        return "Duplicates found by comparison of file NAMES.";
    case MODE_LENGTH:
        return "Duplicates found by comparison of file LENGTHS.";
    case MODE_FAST_ALIAS:
        return "Duplicates found by comparison of CRCs using FAST ALIAS mode.";
    case MODE_FULL_ALIAS:
        return "Duplicates found by comparison of contents under FULL ALIAS mode.";
    case MODE_DOS_PATH:
        return "Path was searched for duplicate executables.";
    default: {
        char text[96];
        std::snprintf(text, sizeof text,
                      "Duplicates found by comparison of first %d letter(s) in the NAME.",
                      mode - 4);
        return text;
    }
    }
}

bool is_name_mode(int mode) {
    return mode == MODE_NAME || mode == MODE_DOS_PATH || mode >= MODE_NAME_1;
}

bool is_content_mode(int mode) {
    return mode == MODE_FAST_ALIAS || mode == MODE_FULL_ALIAS;
}

int compare_name_keys(int mode, const char* a, const char* b) {
    // Names are NUL-terminated within their 13-byte fields; the comparison
    // stops at the first difference or at the end of both.
    int limit = 12;
    if (mode >= MODE_NAME_1 && mode <= MODE_NAME_11) limit = mode - 4;
    for (int i = 0; i < limit; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (mode == MODE_DOS_PATH) {
            // Base names only: the extension is ignored.
            if (ca == '.') ca = 0;
            if (cb == '.') cb = 0;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int compare_size_keys(uint32_t a, uint32_t b) {
    auto sa = static_cast<int32_t>(a);
    auto sb = static_cast<int32_t>(b);
    return sa < sb ? -1 : (sa > sb ? 1 : 0);
}
