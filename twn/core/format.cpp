// Counts, dates and times as the host's country data wants them.
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "twn/core/services.h"

// Turns counts, sizes, dates and times into short strings, following the separators and orders
// held in g_country. load_country_data fills that state and the format functions read it on each
// call, so strings made before it ran use the initial values. The count functions and the grouped
// form of format_size share print_grouped for their digits.
UiCountry g_country;

void load_country_data() {
    DosCountry c{};
    // On failure g_country keeps the values it had.
    if (dos_country(&c) != 0) return;
    g_country.date_format = int16_t(c.date_format);
    g_country.thousands_sep = c.thousands_sep;
    // A zero decimal separator is not taken over. The other separators are copied even when zero,
    // and separator_or replaces them at the time of use.
    if (c.decimal_sep != 0) g_country.decimal_sep = c.decimal_sep;
    g_country.date_sep = c.date_sep;
    g_country.time_sep = c.time_sep;
    g_country.time_format = c.time_format;
}

namespace {

char separator_or(char sep, char fallback) {
    return sep ? sep : fallback;
}

// Prints value in groups of three digits, the highest group without
// leading zeros.
void print_grouped(char* out, size_t size, uint64_t value) {
    const char sep = separator_or(g_country.thousands_sep, ',');
    char digits[24];
    const int n =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    size_t o = 0;
    for (int i = 0; i < n && o + 1 < size; ++i) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 gets
        // one before i = 1 (six left) and i = 4 (three left), giving 1,234,567 with a comma.
        if (i != 0 && (n - i) % 3 == 0) {
            out[o++] = sep;
            if (o + 1 >= size) break;
        }
        out[o++] = digits[i];
    }
    out[o] = 0;
}

} // namespace

std::string format_count(uint64_t value) {
    char buf[32];
    print_grouped(buf, sizeof buf, value);
    return buf;
}

std::string format_size(uint64_t value, size_t width, bool grouped) {
    char buf[32];
    if (grouped)
        print_grouped(buf, sizeof buf, value);
    else
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    // The width decides only whether the plain number is kept; the unit form below is not measured
    // against it.
    if (std::strlen(buf) <= width) return buf;
    // Units of 1024, as the host's own tools (df -h) and DOS-era programs
    // count disks; tenths rounded in integers, so no floating point
    // rounding at the edges of a unit.
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    auto tenths_of = [value](int unit) {
        // 128 bits are needed because value * 10 can pass 64 bits. Adding half the scale rounds to
        // the nearest tenth.
        const unsigned __int128 scale = static_cast<unsigned __int128>(1) << (10 * (unit + 1));
        return uint64_t((static_cast<unsigned __int128>(value) * 10 + scale / 2) / scale);
    };
    int unit = 0;
    // 10000 tenths are 1000.0, so the unit moves up before four digits would show: 1023900 bytes
    // give 9999 tenths, "999.9 KB", but 1023999 round to 10000 and become "1.0 MB".
    while (unit + 1 < 6 && tenths_of(unit) >= 10000)
        ++unit;
    const uint64_t tenths = tenths_of(unit);
    std::snprintf(buf, sizeof buf, "%llu%c%llu %s", static_cast<unsigned long long>(tenths / 10),
                  g_country.decimal_sep ? g_country.decimal_sep : '.',
                  static_cast<unsigned long long>(tenths % 10), units[unit]);
    return buf;
}

std::string format_count_16(uint16_t value) {
    // The largest value, 65535, takes six characters with its separator, plus the closing zero.
    char buf[8];
    print_grouped(buf, sizeof buf, value);
    return buf;
}

std::string format_date(int month, int day, int year_field) {
    char buf[16];
    // year_field counts from 1980 and two digits are shown: 44 gives 2024, printed as 24.
    const int year = (1980 + year_field) % 100;
    const char sep = separator_or(g_country.date_sep, '/');
    int a = month, b = day, c = year;
    if (g_country.date_format == 1) {
        a = day;
        b = month;
    } else if (g_country.date_format == 2) {
        a = year;
        b = month;
        c = day;
    }
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", a % 100, sep, b % 100, sep, c % 100);
    return buf;
}

std::string format_time(int hour, int minute, int second, bool seconds_wanted) {
    char buf[16];
    const char sep = separator_or(g_country.time_sep, ':');
    // Cutting each field to two digits keeps the text within buf.
    hour %= 100;
    minute %= 100;
    second %= 100;
    if (g_country.time_format & 1) {
        if (seconds_wanted)
            std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", hour, sep, minute, sep, second);
        else
            std::snprintf(buf, sizeof buf, "%02d%c%02d", hour, sep, minute);
        return buf;
    }
    // Taken from the 24-hour value before it is folded: hour 0 shows as 12 with "a", 12 stays 12
    // with "p", and 13 becomes 01 with "p".
    const char half = hour < 12 ? 'a' : 'p';
    int shown = hour;
    if (shown == 0)
        shown = 12;
    else if (shown > 12)
        shown -= 12;
    if (seconds_wanted)
        std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d%c", shown, sep, minute, sep, second, half);
    else
        std::snprintf(buf, sizeof buf, "%02d%c%02d%c", shown, sep, minute, half);
    return buf;
}
