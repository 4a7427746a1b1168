// Scan-mode tables and the key comparisons of the name and length orderings.
#include "twn/analysis/analysis.h"

#include <cstdio>
#include <cstring>

namespace {

// An out-of-range mode falls back to MODE_NAME.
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
    // Only in-range modes other than those above arrive here, so the unchecked mode equals the
    // checked one.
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

// Writes at most NAME_KEY_MAX bytes and no terminator. out may be name's own buffer, as in
// name_key of the sort: each byte is read before its place is written.
size_t name_sort_key_to(int mode, std::string_view name, char* out) {
    size_t end = name.size();
    if (mode == MODE_DOS_PATH) {
        // Searching from 1 keeps a leading dot in the key: ".a.b" gives ".A", and "a.tar.gz" gives
        // "A".
        const size_t dot = name.find('.', 1);
        if (dot != std::string_view::npos) end = dot;
    } else if (mode >= MODE_NAME_1 && mode <= MODE_NAME_11) {
        // Characters, not bytes: a UTF-8 sequence counts once.
        int left = mode - 4;
        size_t i = 0;
        while (i < name.size() && left > 0) {
            const auto lead = static_cast<unsigned char>(name[i]);
            size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (lead >= 0x80 && lead < 0xC0) len = 1;
            size_t k = 1;
            // Stops at a byte that continues no sequence, so a truncated character does not
            // swallow the next one.
            while (k < len && i + k < name.size() &&
                   (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80)
                ++k;
            i += k;
            --left;
        }
        end = i;
    }
    if (end > NAME_KEY_MAX) end = NAME_KEY_MAX;
    for (size_t i = 0; i < end; ++i) {
        const char c = name[i];
        if (c == '\0') return i; // a key ends at its first NUL, as a C string does
        // Only ASCII letters fold, whatever the locale; UTF-8 bytes pass unchanged.
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return end;
}

std::string name_sort_key(int mode, std::string_view name) {
    char key[NAME_KEY_MAX];
    return std::string(key, name_sort_key_to(mode, name, key));
}

int compare_name_keys(const char* a, const char* b) {
    const int r = std::strcmp(a, b); // compares the bytes as unsigned char
    return (r > 0) - (r < 0);
}

int compare_name_keys(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    // An empty view may hold a null pointer, which memcmp must not receive.
    const int r = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    if (r != 0) return (r > 0) - (r < 0);
    // With equal common bytes the shorter key comes first: "AB" before "ABC".
    return (a.size() > b.size()) - (a.size() < b.size());
}

// Sizes below 4 GiB order as signed 32-bit numbers: 0x80000000 becomes -2147483648 and sorts
// before 0, while 0x100000000 stays positive. order_run relies on no key being below -2^31.
int64_t size_sort_key(uint64_t size) {
    if (size <= 0xFFFFFFFFull) return int64_t(int32_t(uint32_t(size)));
    return size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size);
}

int compare_size_keys(uint64_t a, uint64_t b) {
    const int64_t sa = size_sort_key(a), sb = size_sort_key(b);
    if (sa != sb) return sa < sb ? -1 : 1;
    // Keys tie for different sizes only where both are capped at INT64_MAX. Comparing the sizes
    // themselves keeps 0 for truly equal ones, which merge_runs groups.
    return a < b ? -1 : (a > b ? 1 : 0);
}
