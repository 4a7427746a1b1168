// Reading a lister program's printed listing with the layout a definition
// was taught: header lines, a fixed number of lines per member, and each
// field cut at its column. Everything here works on the text alone, so the
// fuzz target and the tests need neither the stores nor the screen.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "twn/archive/archive.h"
#include "twn/scan/members.h"

namespace {

constexpr int LINE_MAX_CHARS = 256; // one line buffer holds 256 characters
constexpr int MAX_MEMBER_LINES = 15;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
// A tiny scanf over a string_view: the conversions the listing formats use.
struct Scanner {
    std::string_view s;
    size_t pos = 0;

    void skip_space() {
        while (pos < s.size() && is_space(s[pos]))
            ++pos;
    }
    // "%d": optional blanks, sign, at least one digit. Large values are
    // clamped; they only ever land in masked bit fields.
    bool number(long* out) {
        skip_space();
        size_t p = pos;
        bool negative = false;
        if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
        if (p >= s.size() || !is_digit(s[p])) return false;
        long value = 0;
        while (p < s.size() && is_digit(s[p])) {
            if (value < 100000000L) value = value * 10 + (s[p] - '0');
            ++p;
        }
        pos = p;
        *out = negative ? -value : value;
        return true;
    }
    // A literal character of the format.
    bool literal(char c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // "%c": the next character, blanks included.
    bool character(char* out) {
        if (pos >= s.size()) return false;
        *out = s[pos++];
        return true;
    }
    // "%3s": blanks skipped, then up to three non-blank characters.
    bool word3(char out[4]) {
        skip_space();
        int n = 0;
        while (pos < s.size() && n < 3 && !is_space(s[pos]))
            out[n++] = s[pos++];
        out[n] = 0;
        return n > 0;
    }
};

uint16_t pack_time(long hours, long minutes) {
    return uint16_t(((hours & 0x1F) << 11) | ((minutes & 0x3F) << 5));
}

// Two-digit years are read with the usual pivot: 80-99 are 1980-1999 and
// 00-79 are 2000-2079, so a listing made today shows this century's year.
// Four-digit years (as unzip -v and 7z l print them) are taken as they are.
// A year before 1980 is 1980 and one after 2107 is 2107, the range the
// 7-bit year field holds, so no year ever wraps to another.
uint16_t pack_date(long year, long month, long day) {
    if (year >= 0 && year < 100) year += year >= 80 ? 1900 : 2000;
    long field = std::clamp(year - 1980, 0L, 127L);
    return uint16_t(((field & 0x7F) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

// The text a number is read from: for a right-justified field the field
// itself, for a left-justified one everything from the column on.
std::string_view number_text(std::string_view line, int column, int justification) {
    if (justification == JUSTIFY_RIGHT) return extract_field(line, column, JUSTIFY_RIGHT);
    if (column < 0 || size_t(column) >= line.size()) return {};
    return line.substr(size_t(column));
}

std::string_view date_text(std::string_view line, int column, int justification, int date_format) {
    if (column < 0 || size_t(column) >= line.size()) return {};
    if (justification != JUSTIFY_RIGHT) return line.substr(size_t(column));
    if (date_format == 2) {
        int start = std::max(0, column - 8);
        return line.substr(size_t(start), size_t(column - start + 1));
    }
    return extract_field(line, column, JUSTIFY_RIGHT);
}

// Splits text into lines as the reader sees them: at most 256 characters,
// ended by CR LF, LF or CR; the rest of a longer line is the next line. A
// line holding a NUL ends there, as a C string would.
struct LineReader {
    std::string_view text;
    size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }

    std::string_view next() {
        size_t start = pos;
        size_t n = 0;
        while (pos < text.size() && n < LINE_MAX_CHARS && text[pos] != '\n' && text[pos] != '\r') {
            ++pos;
            ++n;
        }
        std::string_view line = text.substr(start, n);
        // The line end belongs to this line, also when the line is exactly
        // 256 characters long.
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
            if (pos < text.size() && text[pos] == '\n') ++pos;
        } else if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
        size_t nul = line.find('\0');
        if (nul != std::string_view::npos) line = line.substr(0, nul);
        return line;
    }
};

} // namespace

std::string_view extract_field(std::string_view line, int column, int justification) {
    if (column < 0 || size_t(column) >= line.size()) return {};
    size_t c = size_t(column);
    if (justification == JUSTIFY_RIGHT) {
        size_t start = 0;
        for (size_t i = c + 1; i-- > 0;) {
            if (is_blank(line[i])) {
                start = i + 1;
                break;
            }
        }
        return line.substr(start, c + 1 - start);
    }
    size_t end = c;
    while (end < line.size() && !is_blank(line[end]))
        ++end;
    return line.substr(c, end - c);
}

namespace {

// The text of line from column on, without the blanks at its end.
std::string_view rest_of_line(std::string_view line, int column) {
    if (column < 0 || size_t(column) >= line.size()) return {};
    std::string_view rest = line.substr(size_t(column));
    while (!rest.empty() && is_blank(rest.back()))
        rest.remove_suffix(1);
    return rest;
}

} // namespace

uint16_t parse_listed_time(std::string_view text, int time_format) {
    Scanner sc{text};
    long h = 0, m = 0, s = 0;
    switch (time_format) {
    case 0:
    case 1:
        if (!sc.number(&h) || !sc.literal(':') || !sc.number(&m)) return 0;
        if (time_format == 1 && sc.literal(':')) sc.number(&s); // the seconds mean nothing
        return pack_time(h, m);
    case 2: {
        if (!sc.number(&h) || !sc.literal(':') || !sc.number(&m)) return 0;
        char c = 0;
        if (sc.character(&c) && (c == 'p' || c == 'P') && h < 12) h += 12;
        return pack_time(h, m);
    }
    default:
        return 0;
    }
}

uint16_t parse_listed_date(std::string_view text, int date_format) {
    Scanner sc{text};
    long a = 0, b = 0, c = 0;
    switch (date_format) {
    case 0:
    case 1:
    case 3: {
        char sep = date_format == 3 ? '/' : '-';
        if (!sc.number(&a) || !sc.literal(sep) || !sc.number(&b) || !sc.literal(sep) ||
            !sc.number(&c))
            return 0;
        if (date_format == 1) return pack_date(a, b, c); // year, month, day
        return pack_date(c, a, b);                       // month, day, year
    }
    case 2: {
        static constexpr const char* MONTHS[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        char word[4];
        if (!sc.number(&a)) return 0;
        sc.skip_space();
        if (!sc.word3(word) || !sc.number(&c)) return 0;
        for (char& ch : word)
            ch = upper(ch);
        long month = 1;
        for (int i = 0; i < 12; ++i) {
            if (std::strcmp(word, MONTHS[i]) == 0) month = i + 1;
        }
        return pack_date(c, month, a);
    }
    default:
        return 0;
    }
}

bool parse_listed_length(std::string_view text, uint64_t* value) {
    *value = 0;
    size_t p = 0;
    while (p < text.size() && is_space(text[p]))
        ++p;
    if (p < text.size() && text[p] == '+') ++p;
    if (p >= text.size() || !is_digit(text[p])) return false;
    uint64_t v = 0;
    while (p < text.size() && is_digit(text[p])) {
        const uint64_t digit = uint64_t(text[p] - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
        ++p;
    }
    *value = v;
    return true;
}

bool parse_listed_crc(std::string_view text, uint32_t* value) {
    *value = 0;
    size_t p = 0;
    while (p < text.size() && is_space(text[p]))
        ++p;
    uint64_t v = 0;
    int digits = 0;
    while (p < text.size()) {
        char c = upper(text[p]);
        int d;
        if (is_digit(c))
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * 16 + uint64_t(d);
        if (v > 0xFFFFFFFFull) return false;
        ++digits;
        ++p;
    }
    if (digits == 0) return false;
    *value = uint32_t(v);
    return true;
}

ListingEnd parse_listing(const ArchiveDefinition& def, std::string_view text,
                         ListedMemberFn on_member, void* context, int* count) {
    LineReader reader{text};
    int delivered = 0;
    long counter = 0;
    ListingEnd end = ListingEnd::END_OF_TEXT;
    const int lines_wanted = std::clamp<int>(def.lines_per_entry, 1, MAX_MEMBER_LINES);

    // A field's line within the member, or none when it lies outside the
    // lines read.
    std::string_view lines[MAX_MEMBER_LINES];
    int lines_read = 0;
    auto line_of = [&](int16_t index, std::string_view* out) {
        if (index < 0 || index >= lines_read) return false;
        *out = lines[index];
        return true;
    };
    // The line of a field is longer than the field's column.
    auto field_present = [&](int16_t line_index, int16_t column) {
        std::string_view l;
        return line_of(line_index, &l) && column >= 0 && l.size() > size_t(column);
    };

    // When nothing of the layout follows the name on its line (as in the
    // listings of most archivers), the name runs to the end of the line, so
    // a name with blanks is read whole instead of being cut at its first
    // blank.
    const bool name_ends_its_line = [&] {
        if (def.name_justify != JUSTIFY_LEFT) return false;
        auto before = [&](int16_t line, int16_t column) {
            return line != def.name_line || column < def.name_column;
        };
        return before(def.length_line, def.length_column) &&
               before(def.date_line, def.date_column) && before(def.time_line, def.time_column) &&
               (def.ext_justify == JUSTIFY_CONNECTED || before(def.ext_line, def.ext_column)) &&
               (def.crc_kind < 1 || def.crc_column < 0 || before(def.crc_line, def.crc_column));
    }();

    while (!reader.at_end()) {
        std::string_view first = reader.next();
        ++counter;
        if (counter <= def.first_line) continue; // a header line

        lines[0] = first;
        lines_read = 1;
        while (lines_read < lines_wanted && !reader.at_end())
            lines[lines_read++] = reader.next();

        const bool connected = def.ext_justify == JUSTIFY_CONNECTED;
        if (!field_present(def.name_line, def.name_column) ||
            (!connected && !field_present(def.ext_line, def.ext_column)) ||
            !field_present(def.length_line, def.length_column) ||
            !field_present(def.time_line, def.time_column) ||
            !field_present(def.date_line, def.date_column)) {
            end = ListingEnd::CHECK_FAILED;
            break;
        }
        std::string_view length_line, l;
        line_of(def.length_line, &length_line);
        if (!is_digit(length_line[size_t(def.length_column)])) {
            end = ListingEnd::CHECK_FAILED;
            break;
        }

        ListedMember m{};
        line_of(def.name_line, &l);
        std::string_view full = extract_field(l, def.name_column, def.name_justify);
        if (name_ends_its_line)
            full = rest_of_line(l, def.name_column); // names with blanks ("My Photo.jpg")
        std::string_view dir, base;
        split_member_name(full, &dir, &base);
        // A name that ends in a separator ("sub/", "./" in "tar tv") is a
        // directory of the archive, not a member: the listing goes on.
        if (base.empty() && !full.empty() && (full.back() == '/' || full.back() == '\\')) continue;
        // A name longer than a DOS name is a member all the same (archives
        // made on the host hold long names): it comes without its DOS form,
        // which the scan makes as an alias.
        if (base.empty() || dir.size() >= sizeof m.dir_part) {
            end = ListingEnd::CHECK_FAILED;
            break;
        }
        // The name in its own case; a name in UTF-8 counts its characters.
        std::string listed(base);
        if (!connected) {
            line_of(def.ext_line, &l);
            std::string_view ext = extract_field(l, def.ext_column, def.ext_justify);
            if (!ext.empty()) {
                if (ext[0] != '.') listed += '.';
                listed += ext;
            }
        }
        if (listed.size() <= 12) {
            for (size_t i = 0; i < listed.size(); ++i)
                m.name[i] = upper(listed[i]);
            m.name[listed.size()] = 0;
        }
        // The directory part shows without a leading "./"; the stored name
        // keeps it, as the archiver wants it back.
        const std::string_view shown = member_shown_dir(dir);
        if (!shown.empty()) std::memcpy(m.dir_part, shown.data(), shown.size());
        m.dir_part[shown.size()] = 0;
        // The directory part and its separator as listed, then the name.
        size_t prefix = dir.empty() ? 0 : dir.size() + 1;
        if (prefix + listed.size() >= sizeof m.stored) {
            end = ListingEnd::CHECK_FAILED;
            break;
        }
        std::memcpy(m.stored, full.data(), prefix);
        std::memcpy(m.stored + prefix, listed.data(), listed.size());
        m.stored[prefix + listed.size()] = 0;

        // Member fields; a text that does not parse leaves its value 0.
        if (def.crc_kind >= 1 && field_present(def.crc_line, def.crc_column)) {
            line_of(def.crc_line, &l);
            uint32_t crc;
            if (parse_listed_crc(l.substr(size_t(def.crc_column)), &crc)) {
                if (def.crc_kind == 1) {
                    m.fields.full_crc = crc;
                    m.fields.full_crc_valid = true;
                } else {
                    m.fields.listed_crc = crc;
                    m.fields.listed_crc_valid = true;
                }
            }
        }
        parse_listed_length(number_text(length_line, def.length_column, def.length_justify),
                            &m.fields.size);
        line_of(def.time_line, &l);
        m.fields.time =
            parse_listed_time(number_text(l, def.time_column, def.time_justify), def.time_format);
        line_of(def.date_line, &l);
        m.fields.date = parse_listed_date(
            date_text(l, def.date_column, def.date_justify, def.date_format), def.date_format);

        ++delivered;
        if (!on_member(context, m)) {
            end = ListingEnd::STOPPED;
            break;
        }
    }
    if (count) *count = delivered;
    return end;
}

std::string_view member_shown_dir(std::string_view dir) {
    if (dir == ".") return {};
    if (dir.size() > 2 && dir[0] == '.' && (dir[1] == '/' || dir[1] == '\\')) return dir.substr(2);
    return dir;
}

void split_member_name(std::string_view full, std::string_view* dir_part, std::string_view* base) {
    size_t sep = full.rfind('\\');
    if (sep == std::string_view::npos) sep = full.rfind('/');
    if (sep == std::string_view::npos) {
        *dir_part = {};
        *base = full;
        return;
    }
    *dir_part = full.substr(0, sep);
    *base = full.substr(sep + 1);
}
