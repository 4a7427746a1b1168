// The scan mask: validation and expansion into name and extension patterns,
// and the wildcard test of a name.
#include "twn/core/mask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"

bool is_mask_pattern_char(char c) {
    return c != 0 && std::strchr(MASK_PATTERN_CHARS, c) != nullptr;
}

namespace {

// Checks a pattern of up to width characters from its start: at the first
// "*" the rest of the width becomes "?" and checking stops; any character
// that is not a pattern character makes the mask invalid.
bool check_pattern(char* pattern, size_t width) {
    for (size_t i = 0; pattern[i]; ++i) {
        if (pattern[i] == '*') {
            for (size_t j = i; j < width; ++j)
                pattern[j] = '?';
            pattern[width] = 0;
            return true;
        }
        if (!is_mask_pattern_char(pattern[i])) return false;
    }
    return true;
}

} // namespace

int expand_mask(const char* mask, char name_out[9], char ext_out[4]) {
    if (!mask || !*mask) return MASK_INVALID;
    char name[9] = "????????";
    char ext[4] = "???";
    const char* dot = std::strchr(mask, '.');
    const size_t name_len = dot ? size_t(dot - mask) : std::strlen(mask);
    if (dot) {
        std::snprintf(ext, sizeof ext, "%.3s", dot + 1);
    }
    if (name_len > 0) {
        const size_t n = name_len < 8 ? name_len : 8;
        std::memcpy(name, mask, n);
        name[n] = 0;
    }
    if (!check_pattern(name, 8) || !check_pattern(ext, 3)) return MASK_INVALID;
    std::strcpy(name_out, name);
    std::strcpy(ext_out, ext);
    return std::strcmp(name, "????????") == 0 && std::strcmp(ext, "???") == 0 ? MASK_ALL
                                                                              : MASK_SELECTIVE;
}

void apply_mask_result(const char* mask, int result) {
    if (result != MASK_SELECTIVE && result != MASK_ALL) return;
    // The mask field holds 12 characters; a longer mask from the command
    // line is kept by its first 12 (its expansion already used only the
    // first 8 characters of the name part).
    std::snprintf(g_state.scan_mask, sizeof g_state.scan_mask, "%.12s", mask);
    g_state.mask_matches_all = result == MASK_ALL ? 1 : 0;
}

namespace {

bool part_matches(std::string_view part, std::string_view pattern) {
    if (part.size() > pattern.size()) return false;
    for (size_t i = 0; i < part.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != part[i]) return false;
    }
    for (size_t i = part.size(); i < pattern.size(); ++i) {
        if (pattern[i] != '?') return false;
    }
    return true;
}

} // namespace

bool name_matches(std::string_view name, std::string_view name_pattern,
                  std::string_view ext_pattern) {
    name = name.substr(0, std::min<size_t>(name.size(), DOS_NAME_LEN));
    // Patterns held in fixed fields end at their terminator.
    name = name.substr(0, name.find('\0'));
    name_pattern = name_pattern.substr(0, name_pattern.find('\0'));
    ext_pattern = ext_pattern.substr(0, ext_pattern.find('\0'));
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext;
    if (dot != std::string_view::npos) ext = name.substr(dot + 1, 3);
    return part_matches(base, name_pattern) && part_matches(ext, ext_pattern);
}
