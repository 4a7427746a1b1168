// Counts, dates and times under several countries' conventions.
#include <gtest/gtest.h>

#include <string>

#include "twn/ui/ui.h"
#include "tests/support/cases.h"

namespace {

// Holds a copy of g_country from construction and puts it back on destruction, so a test may
// change the global freely, even one that leaves early at a failed check. It has to be declared
// before the first change.
struct CountryGuard {
    UiCountry saved = g_country;
    ~CountryGuard() { g_country = saved; }
};

// The decimal separator isn't set here and keeps whatever a new UiCountry holds, so the size tests
// set it themselves.
UiCountry country(int16_t date_format, char thousands, char date_sep, char time_sep, bool h24) {
    UiCountry c;
    c.date_format = date_format;
    c.thousands_sep = thousands;
    c.date_sep = date_sep;
    c.time_sep = time_sep;
    c.time_format = h24 ? 1 : 0;
    return c;
}

// Inner groups must keep their zeros, so 1002003 gives 1,002,003. The largest 64-bit value is the
// longest text: 20 digits and 6 separators, 26 characters.
TEST(FormatCount, GroupsOfThreeWithTheCountrySeparator) {
    CountryGuard guard;
    struct Case {
        char sep;
        uint64_t value;
        const char* text;
    } cases[] = {
        {',', 0, "0"},
        {',', 7, "7"},
        {',', 999, "999"},
        {',', 1000, "1,000"},
        {',', 1001, "1,001"},
        {',', 65535, "65,535"},
        {',', 1000000, "1,000,000"},
        {',', 1002003, "1,002,003"},
        {',', 4294967295u, "4,294,967,295"},
        {',', 252400000000ull, "252,400,000,000"},
        {',', 18446744073709551615ull, "18,446,744,073,709,551,615"},
        {'.', 1234567, "1.234.567"},
        {' ', 20000, "20 000"},
        {0, 12345, "12,345"}, // no separator from the country: a comma
    };
    for_each_case(cases, &Case::value, [&](const Case& c) {
        g_country.thousands_sep = c.sep;
        EXPECT_EQ(std::string(format_count(c.value)), c.text) << c.value;
    });
}

// Digits while they fit the field, else one decimal of the first unit of
// 1024 that leaves less than 1000 of it.
TEST(FormatSize, DigitsWhileTheyFitThenAUnit) {
    // The width counts the separators too. 9,999,999,999 takes exactly 13 characters and stays as
    // digits; 10,000,000,000 would take 14. In MB it would be about 9536.7, still 1000 or more, so
    // it becomes 9.3 GB.
    CountryGuard guard;
    g_country.thousands_sep = ',';
    g_country.decimal_sep = '.';
    struct Case {
        uint64_t value;
        size_t width;
        bool grouped;
        const char* text;
    } cases[] = {
        {0, 13, true, "0"},
        {4294967295u, 13, true, "4,294,967,295"},
        {9999999999ull, 13, true, "9,999,999,999"},
        {10000000000ull, 13, true, "9.3 GB"},
        {271013453414ull, 13, true, "252.4 GB"},
        {1073698918318ull, 13, true, "1.0 TB"}, // 999.96 GB rounds into the next unit
        {5368709120ull, 10, false, "5368709120"},
        {9999999999ull, 10, false, "9999999999"},
        {20000000000ull, 10, false, "18.6 GB"},
        {123456789012345ull, 10, false, "112.3 TB"},
        {18446744073709551615ull, 10, false, "16.0 EB"},
    };
    for_each_case(cases, &Case::value, [&](const Case& c) {
        const std::string text = format_size(c.value, c.width, c.grouped);
        EXPECT_EQ(text, c.text) << c.value;
        // The form with a unit has to fit as well: "112.3 TB" takes 8 of its 10 characters.
        EXPECT_LE(text.size(), c.width) << c.value;
    });
    // With the two separators swapped, a size that used the thousands separator for its decimal
    // would show 252.4 here.
    g_country.decimal_sep = ',';
    g_country.thousands_sep = '.';
    EXPECT_EQ(format_size(271013453414ull, 13, true), "252,4 GB");
}

// 65535 is the largest 16-bit value. 40960 lies above 32767, so it would come out negative if it
// were read as signed.
TEST(FormatCount, SixteenBitForm) {
    CountryGuard guard;
    g_country.thousands_sep = ',';
    EXPECT_EQ(format_count_16(0), "0");
    EXPECT_EQ(format_count_16(999), "999");
    EXPECT_EQ(format_count_16(1000), "1,000");
    EXPECT_EQ(format_count_16(65535), "65,535");
    g_country.thousands_sep = '.';
    EXPECT_EQ(format_count_16(40960), "40.960");
}

// The year field counts from 1980 and two digits are shown: 19 is 1999 and gives 99, 20 is 2000
// and gives 00. Format 0 is month-day-year, 1 day-month-year and 2 year-month-day.
TEST(FormatDate, OrderAndSeparatorOfTheCountry) {
    CountryGuard guard;
    struct Case {
        UiCountry c;
        int month, day, year_field;
        const char* text;
    } cases[] = {
        {country(0, ',', '/', ':', false), 1, 1, 0, "01/01/80"},
        {country(0, ',', '/', ':', false), 12, 31, 25, "12/31/05"},
        {country(0, ',', '-', ':', false), 3, 7, 19, "03-07-99"},
        {country(0, ',', '/', ':', false), 2, 29, 20, "02/29/00"}, // 2000
        {country(1, '.', '.', ':', true), 3, 7, 25, "07.03.05"},
        {country(2, ' ', '-', ':', true), 3, 7, 25, "05-03-07"},
        {country(7, ',', '/', ':', false), 3, 7, 25, "03/07/05"}, // unknown format: m-d-y
    };
    // Three cases share the label 3-7-25 and differ in their format; the expected text tells them
    // apart.
    for_each_case(
        cases,
        [](const Case& c) {
            return std::to_string(c.month) + "-" + std::to_string(c.day) + "-" +
                   std::to_string(c.year_field);
        },
        [&](const Case& c) {
            g_country = c.c;
            EXPECT_EQ(std::string(format_date(c.month, c.day, c.year_field)), c.text);
        });
}

// On the 12-hour clock hour 0 shows as 12 with "a", hour 12 stays 12 with "p", and 13 becomes 01
// with "p". The 24-hour clock has no suffix, and the suffix follows the seconds where they are
// shown.
TEST(FormatTime, TwelveAndTwentyFourHourClocks) {
    CountryGuard guard;
    struct Case {
        bool h24;
        char sep;
        int h, m, s;
        bool secs;
        const char* text;
    } cases[] = {
        {false, ':', 0, 5, 0, false, "12:05a"},
        {false, ':', 12, 30, 0, false, "12:30p"},
        {false, ':', 13, 0, 0, false, "01:00p"},
        {false, ':', 11, 59, 0, false, "11:59a"},
        {false, ':', 23, 59, 58, true, "11:59:58p"},
        {false, '.', 9, 8, 7, true, "09.08.07a"},
        {true, ':', 0, 5, 0, false, "00:05"},
        {true, ':', 23, 1, 2, true, "23:01:02"},
        {true, '.', 13, 0, 0, false, "13.00"},
        {true, 0, 7, 30, 0, false, "07:30"}, // no separator from the country: a colon
    };
    for_each_case(
        cases,
        [](const Case& c) {
            return std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s);
        },
        [&](const Case& c) {
            // The whole record is replaced for each case, so nothing of the previous case's clock
            // or separator carries over.
            g_country = country(0, ',', '/', c.sep, c.h24);
            EXPECT_EQ(std::string(format_time(c.h, c.m, c.s, c.secs)), c.text)
                << c.h << ":" << c.m << " 24h=" << c.h24;
        });
}

} // namespace
