// Counts, dates and times as the host's country data wants them.
#include <cstdio>

#include "platform/dos/dos.h"
#include "twn/core/services.h"

// Turns counts, dates and times into text with the separators and field order held in g_country,
// which load_country_data fills from DOS and leaves unchanged when that call fails. A separator of
// zero is replaced by a comma, slash or colon. Each formatter returns its own static buffer, so a
// result lasts only until the next call of the same function.
UiCountry g_country;

void load_country_data() {
    DosCountry c{};
    if (dos_country(&c) != 0) return;
    g_country.date_format = int16_t(c.date_format);
    g_country.thousands_sep = c.thousands_sep;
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
void print_grouped(char* out, size_t size, uint32_t value) {
    const char sep = separator_or(g_country.thousands_sep, ',');
    const unsigned g0 = value % 1000, g1 = value / 1000 % 1000, g2 = value / 1000000 % 1000,
                   g3 = value / 1000000000;
    // The highest group that is not zero picks the format: 1234567 splits into 1, 234 and 567 and
    // prints as "1,234,567". The longest result, "4,294,967,295", has 13 characters.
    if (g3)
        std::snprintf(out, size, "%u%c%03u%c%03u%c%03u", g3, sep, g2, sep, g1, sep, g0);
    else if (g2)
        std::snprintf(out, size, "%u%c%03u%c%03u", g2, sep, g1, sep, g0);
    else if (g1)
        std::snprintf(out, size, "%u%c%03u", g1, sep, g0);
    else
        std::snprintf(out, size, "%u", g0);
}

} // namespace

const char* format_count(uint32_t value) {
    static char buf[16];
    print_grouped(buf, sizeof buf, value);
    return buf;
}

const char* format_count_16(uint16_t value) {
    static char buf[8];
    print_grouped(buf, sizeof buf, value);
    return buf;
}

const char* format_date(int month, int day, int year_field) {
    static char buf[16];
    // year_field counts from 1980, so 25 means 2005 and prints as "05".
    const int year = (1980 + year_field) % 100;
    const char sep = separator_or(g_country.date_sep, '/');
    int a = month, b = day, c = year;
    // Format 1 puts the day first and 2 the year; any other value keeps month, day, year.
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

const char* format_time(int hour, int minute, int second, bool seconds_wanted) {
    static char buf[16];
    const char sep = separator_or(g_country.time_sep, ':');
    // The remainders hold each part to two digits.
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
    // The half of the day comes from the 24-hour value: 00:05 shows as "12:05a", 12:05 as "12:05p"
    // and 15:05 as "03:05p".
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
