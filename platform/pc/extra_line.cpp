// The line under the screen: how a host text is fitted to the cells of
// the terminal row under the 80 x 25 screen.
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"

#include <cwchar>
#include <vector>

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;
constexpr uint32_t ELLIPSIS = 0x2026;

// Characters that change how the text around them is shown without being
// seen: direction marks, embeddings, overrides and isolates (a name with
// U+202E shows its end backwards), zero-width spaces and joiners, line and
// paragraph separators, the byte order mark.
bool invisible_format(uint32_t cp) {
    return cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

int cells_of(uint32_t cp) {
    const int w = wcwidth(wchar_t(cp));
    return w < 0 ? 1 : w;
}

} // namespace

std::string pc_extra_line_fit(std::string_view utf8, int width) {
    std::string out;
    if (width <= 0) return out;
    // The characters and their cells; what cannot be shown as it is
    // becomes the replacement character.
    std::vector<uint32_t> chars;
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp = 0;
        const int len = pc_utf8_decode(utf8.data() + i, utf8.size() - i, &cp);
        if (len <= 0) {
            cp = REPLACEMENT;
            i += 1;
        } else {
            i += size_t(len);
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || invisible_format(cp)) cp = REPLACEMENT;
        chars.push_back(cp);
    }
    int total = 0;
    for (uint32_t cp : chars)
        total += cells_of(cp);
    size_t first = 0;
    if (total > width) {
        // Keep the tail that fits in width - 1 cells, behind the ellipsis.
        int room = width - 1;
        first = chars.size();
        while (first > 0 && cells_of(chars[first - 1]) <= room) {
            room -= cells_of(chars[first - 1]);
            --first;
        }
        pc_utf8_append(ELLIPSIS, &out);
    }
    for (size_t k = first; k < chars.size(); ++k)
        pc_utf8_append(chars[k], &out);
    return out;
}
