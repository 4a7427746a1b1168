// Counts, dates and times under several countries' conventions.
#include <gtest/gtest.h>

#include <string>

#include "twn/ui/ui.h"
#include "tests/support/cases.h"

namespace {

// Copies all of g_country when made and puts it back when the test's scope ends, so it must be
// declared before the first change.
struct CountryGuard {
    UiCountry saved = g_country;
    ~CountryGuard() { g_country = saved; }
};

// Date format 0 is expected to give month-day-year, 1 day-month-year and 2 year-month-day; h24
// becomes a time_format of 1 or 0.
UiCountry country(int16_t date_format, char thousands, char date_sep, char time_sep, bool h24) {
    UiCountry c;
    c.date_format = date_format;
    c.thousands_sep = thousands;
    c.date_sep = date_sep;
    c.time_sep = time_sep;
    c.time_format = h24 ? 1 : 0;
    return c;
}

// 999 takes no separator and 1000 the first one, while 1002003 shows that inner groups keep their
// leading zeros. 4294967295 is the largest uint32_t and needs three separators.
TEST(FormatCount, GroupsOfThreeWithTheCountrySeparator) {
    CountryGuard guard;
    struct Case {
        char sep;
        uint32_t value;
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
        {'.', 1234567, "1.234.567"},
        {' ', 20000, "20 000"},
        {0, 12345, "12,345"}, // no separator from the country: a comma
    };
    for_each_case(cases, &Case::value, [&](const Case& c) {
        g_country.thousands_sep = c.sep;
        // Two char pointers would be compared by address, so one side becomes a std::string.
        EXPECT_EQ(std::string(format_count(c.value)), c.text) << c.value;
    });
}

// Runs up to 65535, the largest sixteen-bit count, then changes the separator to show that a later
// call follows it.
TEST(FormatCount, SixteenBitForm) {
    CountryGuard guard;
    g_country.thousands_sep = ',';
    EXPECT_STREQ(format_count_16(0), "0");
    EXPECT_STREQ(format_count_16(999), "999");
    EXPECT_STREQ(format_count_16(1000), "1,000");
    EXPECT_STREQ(format_count_16(65535), "65,535");
    g_country.thousands_sep = '.';
    EXPECT_STREQ(format_count_16(40960), "40.960");
}

// The year field counts from 1980 and two digits of the year are shown: 19 is 1999 and gives 99,
// 20 is 2000 and gives 00, 25 is 2005 and gives 05.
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

// On the 12-hour clock hour 0 shows as 12 with an a, 12 stays 12 with a p, and 13 becomes 01 with
// a p. The 24-hour clock keeps the hour and adds no letter.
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
            g_country = country(0, ',', '/', c.sep, c.h24);
            EXPECT_EQ(std::string(format_time(c.h, c.m, c.s, c.secs)), c.text)
                << c.h << ":" << c.m << " 24h=" << c.h24;
        });
}

} // namespace
