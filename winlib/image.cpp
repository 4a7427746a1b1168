// Screen image helpers: code page 437 and writing text and frames into the
// cell arrays that windows are drawn from.
#include "winlib/winlib.h"

#include <cctype>

namespace {

// Unicode of every code page 437 character; 0 shows as a blank.
constexpr char16_t CP437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};
static_assert(sizeof CP437 / sizeof CP437[0] == 256);

// Marks a byte that is not part of a UTF-8 sequence: it is taken as a code
// page 437 byte as it stands ("\xB3" in a string is the vertical line).
constexpr char32_t RAW_BYTE = 0x110000;

// Decodes one UTF-8 sequence at text[*i], advancing *i.
char32_t next_code_point(std::string_view text, size_t* i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b = byte(*i);
    // The lead byte tells how many continuation bytes follow. Bytes 0x80 to 0xBF cannot start a
    // sequence, so they get 0 here and are returned as raw bytes below.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b < 0x80) {
        ++*i;
        return b;
    }
    // The last continuation byte sits at *i + extra, so that index must still be inside the text.
    // A sequence cut off by the end of the string falls back to a raw byte instead of reading past
    // it.
    if (extra == 0 || *i + extra >= text.size()) {
        ++*i;
        return RAW_BYTE | b;
    }
    // The shifted mask keeps just the payload bits of the lead byte: 0x1F for one extra byte, 0x0F
    // for two, 0x07 for three. For C3 A9 this gives 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t c = byte(*i + k);
        if ((c & 0xC0) != 0x80) {
            ++*i;
            return RAW_BYTE | b;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    *i += extra + 1;
    return cp;
}

// A cell is two bytes, character then attribute, stored row by row. With width 80, column 5 of row
// 2 lies at (2 * 80 + 5) * 2 = byte 330. Nothing is checked here, so callers must clip first.
uint8_t* cell_at(uint8_t* image, int width, int column, int row) {
    return image + (static_cast<size_t>(row) * width + column) * 2;
}

} // namespace

char32_t cp437_to_unicode(uint8_t ch) {
    return CP437[ch];
}

// Printable ASCII and control codes map to themselves without a search. Other characters are
// looked up in the upper half first, then among the glyphs of codes 1 to 31; U+00E9, for example,
// is found at 0x82. What the code page lacks becomes a question mark.
uint8_t cp437_from_unicode(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
    if (cp < 0x20) return static_cast<uint8_t>(cp);
    for (int i = 0x7F; i < 256; ++i)
        if (CP437[i] == cp) return static_cast<uint8_t>(i);
    for (int i = 1; i < 0x20; ++i)
        if (CP437[i] == cp) return static_cast<uint8_t>(i);
    return '?';
}

// The lengths must match before the loop, because it indexes both strings by the size of the
// first. The casts to unsigned char are needed since toupper is undefined for negative values
// other than EOF.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void image_fill(uint8_t* image, int width, int height, uint8_t ch, uint8_t attr) {
    if (!image || width <= 0 || height <= 0) return;
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        image[i * 2] = ch;
        image[i * 2 + 1] = attr;
    }
}

// Text is clipped at the right edge, but a start left of column 0 or outside the rows writes
// nothing. The result counts cells, not bytes, so a two-byte character adds one. A negative attr
// keeps the colours already in the image.
int image_text(uint8_t* image, int width, int height, int column, int row, std::string_view utf8,
               int attr) {
    if (!image || row < 0 || row >= height || column < 0) return 0;
    int written = 0;
    for (size_t i = 0; i < utf8.size() && column < width;) {
        uint8_t* cell = cell_at(image, width, column++, row);
        char32_t cp = next_code_point(utf8, &i);
        // Raw bytes lie above the last Unicode code point, so they cannot be mistaken for real
        // characters; their low eight bits are the cell code itself.
        cell[0] = (cp >= RAW_BYTE && cp < RAW_BYTE + 256) ? static_cast<uint8_t>(cp & 0xFF)
                                                          : cp437_from_unicode(cp);
        if (attr >= 0) cell[1] = static_cast<uint8_t>(attr);
        ++written;
    }
    return written;
}

void image_attr(uint8_t* image, int width, int height, int column, int row, int count,
                uint8_t attr) {
    if (!image || row < 0 || row >= height) return;
    // Unlike image_text, a run that starts left of the image is not dropped: its visible part is
    // still coloured.
    for (int c = column; c < column + count && c < width; ++c)
        if (c >= 0) cell_at(image, width, c, row)[1] = attr;
}

void image_frame(uint8_t* image, int width, int height, int column, int row, int w, int h,
                 int style, uint8_t attr) {
    if (!image || w < 2 || h < 2) return;
    // corners top-left, top-right, bottom-left, bottom-right; horizontal; vertical
    static constexpr uint8_t SINGLE[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    static constexpr uint8_t DOUBLE[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    // Style 2 selects double lines; every other value gives single ones.
    const uint8_t* box = style == 2 ? DOUBLE : SINGLE;
    // Clipping is done per cell, so a frame partly outside the image still shows the part that
    // fits.
    auto put = [&](int c, int r, uint8_t ch) {
        if (c < 0 || c >= width || r < 0 || r >= height) return;
        uint8_t* cell = cell_at(image, width, c, r);
        cell[0] = ch;
        cell[1] = attr;
    };
    // Both edges are inclusive: column 0 with w 80 puts the right side in column 79. The loops
    // leave out the corners, so with w or h of 2 they draw nothing in that direction and the
    // corners meet.
    int right = column + w - 1, bottom = row + h - 1;
    for (int c = column + 1; c < right; ++c) {
        put(c, row, box[4]);
        put(c, bottom, box[4]);
    }
    for (int r = row + 1; r < bottom; ++r) {
        put(column, r, box[5]);
        put(right, r, box[5]);
    }
    put(column, row, box[0]);
    put(right, row, box[1]);
    put(column, bottom, box[2]);
    put(right, bottom, box[3]);
}
