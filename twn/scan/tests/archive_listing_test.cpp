// The lister output reader: fields cut at columns, time and date texts,
// header lines, members of several lines and the end-of-listing checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "tests/support/cases.h"

namespace {

uint16_t dos_time(int h, int m) {
    return uint16_t((h << 11) | (m << 5));
}
uint16_t dos_date(int year, int month, int day) {
    return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}

std::vector<ListedMember> parse(const ArchiveDefinition& def, const std::string& text,
                                ListingEnd* end = nullptr) {
    std::vector<ListedMember> out;
    ListingEnd e = parse_listing(
        def, text,
        [](void* c, const ListedMember& m) {
            static_cast<std::vector<ListedMember>*>(c)->push_back(m);
            return true;
        },
        &out);
    if (end) *end = e;
    return out;
}

// The layout of a simple one-line listing:
//           1         2         3         4
// 01234567890123456789012345678901234567890123456789
//    1234  03-15-91  12:30  1A2B3C4D  README.TXT
ArchiveDefinition one_line_layout() {
    ArchiveDefinition d;
    init_archive_definition(&d);
    d.first_line = 0;
    d.lines_per_entry = 1;
    d.length_column = 6;
    d.length_justify = JUSTIFY_RIGHT;
    d.date_column = 9;
    d.date_justify = JUSTIFY_LEFT;
    d.date_format = 0;
    d.time_column = 19;
    d.time_justify = JUSTIFY_LEFT;
    d.time_format = 0;
    d.crc_column = 26;
    d.name_column = 36;
    d.name_justify = JUSTIFY_LEFT;
    d.ext_justify = JUSTIFY_CONNECTED;
    return d;
}

} // namespace

TEST(ExtractField, CutsAtColumnsBothWays) {
    struct Case {
        const char* line;
        int column, justify;
        const char* want;
    } cases[] = {
        {"  1234  X", 5, JUSTIFY_RIGHT, "1234"},
        {"  1234  X", 3, JUSTIFY_RIGHT, "12"}, // cut after the column
        {"1234  X", 3, JUSTIFY_RIGHT, "1234"}, // no blank before: from the start
        {"  1234  X", 1, JUSTIFY_RIGHT, ""},   // blank at the column itself
        {"a\t77 b", 3, JUSTIFY_RIGHT, "77"},   // tabs separate too
        {"  NAME.TXT rest", 2, JUSTIFY_LEFT, "NAME.TXT"},
        {"  NAME.TXT", 4, JUSTIFY_LEFT, "ME.TXT"},
        {"NAME\tX", 0, JUSTIFY_LEFT, "NAME"},
        {"short", 9, JUSTIFY_LEFT, ""},
        {"short", -1, JUSTIFY_RIGHT, ""},
    };
    for_each_case(cases, &Case::line, [&](const Case& c) {
        EXPECT_EQ(extract_field(c.line, c.column, c.justify), c.want)
            << c.line << " @" << c.column << " j" << c.justify;
    });
}

TEST(ListedTimeDate, FormatsAndYears) {
    EXPECT_EQ(parse_listed_time("12:30", 0), dos_time(12, 30));
    EXPECT_EQ(parse_listed_time("23:59:58", 1), dos_time(23, 59));
    EXPECT_EQ(parse_listed_time("12:30p", 2), dos_time(12, 30));
    EXPECT_EQ(parse_listed_time("01:05p", 2), dos_time(13, 5));
    EXPECT_EQ(parse_listed_time("01:05P", 2), dos_time(13, 5));
    EXPECT_EQ(parse_listed_time("12:30a", 2), dos_time(12, 30));
    EXPECT_EQ(parse_listed_time("07:45", 2), dos_time(7, 45)); // no letter
    EXPECT_EQ(parse_listed_time("12:30", 7), 0);               // unknown format
    EXPECT_EQ(parse_listed_time("xx:30", 0), 0);
    EXPECT_EQ(parse_listed_time("12", 0), 0);

    EXPECT_EQ(parse_listed_date("03-15-91", 0), dos_date(1991, 3, 15));
    EXPECT_EQ(parse_listed_date("91-03-15", 1), dos_date(1991, 3, 15));
    EXPECT_EQ(parse_listed_date("05 Mar 91", 2), dos_date(1991, 3, 5));
    EXPECT_EQ(parse_listed_date("05 XYZ 91", 2), dos_date(1991, 1, 5));
    EXPECT_EQ(parse_listed_date("03/15/91", 3), dos_date(1991, 3, 15));
    EXPECT_EQ(parse_listed_date("03-15-80", 0), dos_date(1980, 1 * 3, 15));
    // Two-digit years below 80 are this century's: 05 -> 2005, 26 -> 2026.
    EXPECT_EQ(parse_listed_date("01-02-05", 0), dos_date(2005, 1, 2));
    EXPECT_EQ(parse_listed_date("26-12-20", 1), dos_date(2026, 12, 20));
    EXPECT_EQ(parse_listed_date("12/31/79", 3), dos_date(2079, 12, 31));
    EXPECT_EQ(parse_listed_date("01 Jan 00", 2), dos_date(2000, 1, 1));
    EXPECT_EQ(parse_listed_date("12-31-99", 0), dos_date(1999, 12, 31));
    // Four-digit years, as unzip -v and 7z l print them.
    EXPECT_EQ(parse_listed_date("1993-07-04", 1), dos_date(1993, 7, 4));
    EXPECT_EQ(parse_listed_date("07-04-2021", 0), dos_date(2021, 7, 4));
    EXPECT_EQ(parse_listed_date("1975-07-04", 1) >> 9, 0);   // before 1980
    EXPECT_EQ(parse_listed_date("2200-07-04", 1) >> 9, 127); // past the field: 2107
    EXPECT_EQ(parse_listed_date("03-15", 0), 0);
    EXPECT_EQ(parse_listed_date("garbage", 1), 0);
    EXPECT_EQ(parse_listed_date("03-15-91", 9), 0);
}

TEST(ListedNumbers, LengthAndCrc) {
    uint64_t length = 1;
    EXPECT_TRUE(parse_listed_length("  4294967295", &length));
    EXPECT_EQ(length, 4294967295u);
    // Lengths past 32 bits are members of 4 GiB and more.
    EXPECT_TRUE(parse_listed_length("5368709120", &length));
    EXPECT_EQ(length, uint64_t{5} << 30);
    EXPECT_FALSE(parse_listed_length("18446744073709551616", &length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(parse_listed_length("-5", &length));
    EXPECT_FALSE(parse_listed_length("abc", &length));
    uint32_t v = 1;
    EXPECT_TRUE(parse_listed_crc("1a2B3c4D rest", &v));
    EXPECT_EQ(v, 0x1A2B3C4Du);
    EXPECT_FALSE(parse_listed_crc("123456789", &v)); // more than 32 bits
    EXPECT_FALSE(parse_listed_crc("zz", &v));
}

TEST(ParseListing, HeaderMembersAndClosingLine) {
    ArchiveDefinition d = one_line_layout();
    d.first_line = 3;
    d.crc_kind = 1;
    std::string text = "Archive: x\n"
                       "Length  Date      Time   CRC       Name\n"
                       "------  --------  -----  --------  ----\n"
                       "   1234  03-15-91  12:30  1A2B3C4D  readme.txt\n"
                       "     12  12-31-99  23:59  DEADBEEF  src\\util\\x.c\n"
                       "------                              -------\n"
                       "   1246                              2 files\n";
    ListingEnd end;
    auto m = parse(d, text, &end);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(end, ListingEnd::CHECK_FAILED);
    EXPECT_STREQ(m[0].name, "README.TXT");
    EXPECT_STREQ(m[0].dir_part, "");
    EXPECT_EQ(m[0].fields.size, 1234u);
    EXPECT_EQ(m[0].fields.time, dos_time(12, 30));
    EXPECT_EQ(m[0].fields.date, dos_date(1991, 3, 15));
    EXPECT_TRUE(m[0].fields.full_crc_valid);
    EXPECT_EQ(m[0].fields.full_crc, 0x1A2B3C4Du);
    EXPECT_FALSE(m[0].fields.listed_crc_valid);
    EXPECT_STREQ(m[1].name, "X.C");
    EXPECT_STREQ(m[1].dir_part, "src\\util");

    d.crc_kind = 2;
    m = parse(d, text);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[1].fields.listed_crc_valid);
    EXPECT_EQ(m[1].fields.listed_crc, 0xDEADBEEFu);
    EXPECT_FALSE(m[1].fields.full_crc_valid);

    d.crc_kind = 0;
    m = parse(d, text);
    EXPECT_FALSE(m[0].fields.full_crc_valid || m[0].fields.listed_crc_valid);
}

TEST(ParseListing, LineEndsOfEveryKind) {
    ArchiveDefinition d = one_line_layout();
    const std::string a = "   1234  03-15-91  12:30  1A2B3C4D  A.TXT";
    const std::string b = "     99  03-15-91  12:30  1A2B3C4D  B.TXT";
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        auto m = parse(d, a + eol + b + eol);
        ASSERT_EQ(m.size(), 2u) << "eol " << int(eol[0]) << int(eol[1]);
        EXPECT_STREQ(m[1].name, "B.TXT");
        EXPECT_EQ(m[1].fields.size, 99u);
    }
    // The last line needs no line end.
    EXPECT_EQ(parse(d, a + "\n" + b).size(), 2u);
}

TEST(ParseListing, SeparateExtensionField) {
    // name left at 0, extension left at 9, length right at 17
    ArchiveDefinition d;
    init_archive_definition(&d);
    d.lines_per_entry = 1;
    d.name_column = 0;
    d.ext_column = 9;
    d.ext_justify = JUSTIFY_LEFT;
    d.length_column = 18;
    d.length_justify = JUSTIFY_RIGHT;
    d.time_column = 20;
    d.date_column = 26;
    d.date_justify = JUSTIFY_LEFT;
    auto line = [](const char* name, const char* ext) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%-8s %-4s    42 10:00 01-01-90\n", name, ext);
        return std::string(buf);
    };
    auto m = parse(d, line("README", "TXT") + line("README", ".TXT") + line("NOEXT", " "));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_STREQ(m[0].name, "README.TXT");
    EXPECT_STREQ(m[1].name, "README.TXT");
    EXPECT_STREQ(m[2].name, "NOEXT");
    EXPECT_EQ(m[2].fields.size, 42u);
    // A name of 9 characters with an extension is longer than a DOS name:
    // it is a member all the same, without its DOS form (the scan gives it
    // an alias), and the listing goes on.
    d.ext_column = 10;
    d.length_column = 19;
    d.time_column = 21;
    d.date_column = 27;
    std::string nine = "ABCDEFGHI TXT     42 10:00 01-01-90\n";
    ListingEnd end;
    m = parse(d, nine + nine, &end);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_STREQ(m[1].name, "");
    EXPECT_STREQ(m[1].stored, "ABCDEFGHI.TXT");
    EXPECT_EQ(m[1].fields.size, 42u);
    EXPECT_EQ(end, ListingEnd::END_OF_TEXT);
}

TEST(ParseListing, MembersOfSeveralLines) {
    // Two lines a member: the name on line 0, the numbers on line 1.
    ArchiveDefinition d;
    init_archive_definition(&d);
    d.first_line = 1;
    d.lines_per_entry = 2;
    d.name_column = 0;
    d.ext_justify = JUSTIFY_CONNECTED;
    d.length_line = 1;
    d.length_column = 3;
    d.length_justify = JUSTIFY_RIGHT;
    d.time_line = 1;
    d.time_column = 5;
    d.date_line = 1;
    d.date_justify = JUSTIFY_RIGHT;
    d.date_format = 2;
    std::string text = "header\n"
                       "ONE.DAT\n"
                       "  10 09:15 05 Mar 91\n"
                       "TWO.DAT\n"
                       "  20 10:20 06 Apr 92\n";
    // The date column holds the last character of "05 Mar 91".
    d.date_column = 19;
    auto m = parse(d, text);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_STREQ(m[1].name, "TWO.DAT");
    EXPECT_EQ(m[1].fields.size, 20u);
    EXPECT_EQ(m[1].fields.time, dos_time(10, 20));
    EXPECT_EQ(m[0].fields.date, dos_date(1991, 3, 5));
    EXPECT_EQ(m[1].fields.date, dos_date(1992, 4, 6));
    // The file ends inside a member: that member fails its checks.
    EXPECT_EQ(parse(d, text + "THREE.DAT\n").size(), 2u);
}

// A name that ends its line in the layout runs to the end of the line, so
// a name with blanks is read whole; a field after the name keeps the cut at
// the first blank.
TEST(ParseListing, NameAtTheEndOfItsLineKeepsItsBlanks) {
    ArchiveDefinition d = one_line_layout();
    auto m = parse(d, "   1234  03-15-91  12:30  1A2B3C4D  My Photo.jpg  \n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_STREQ(m[0].stored, "My Photo.jpg");
    EXPECT_STREQ(m[0].name, "MY PHOTO.JPG");
    d.crc_kind = 1;
    d.crc_column = 49; // a field after the name
    m = parse(d, "   1234  03-15-91  12:30  1A2B3C4D  My Photo.jpg 89ABCDEF\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_STREQ(m[0].stored, "My");
}

TEST(ParseListing, BadInputEndsQuietly) {
    ArchiveDefinition d = one_line_layout();
    d.first_line = 1;
    const std::string good = "   1234  03-15-91  12:30  1A2B3C4D  A.TXT\n";
    ListingEnd end;
    // An empty line right after the header: no member.
    EXPECT_EQ(parse(d, "head\n\n" + good, &end).size(), 0u);
    EXPECT_EQ(end, ListingEnd::CHECK_FAILED);
    // Nothing at all, and only headers.
    EXPECT_EQ(parse(d, "", &end).size(), 0u);
    EXPECT_EQ(end, ListingEnd::END_OF_TEXT);
    EXPECT_EQ(parse(d, "head\n").size(), 0u);
    // A member line with a name longer than a DOS name: the member comes
    // with its name as listed and no DOS form.
    auto m = parse(d, "head\n   1234  03-15-91  12:30  1A2B3C4D  ABCDEFGHIJKLM\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_STREQ(m[0].name, "");
    EXPECT_STREQ(m[0].stored, "ABCDEFGHIJKLM");
    // Unparsable numbers leave their values 0.
    m = parse(d, "head\n   12x4  xx-15-91  ab:30  ZZZZ      A.TXT\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fields.size, 12u);
    EXPECT_EQ(m[0].fields.date, 0);
    EXPECT_EQ(m[0].fields.time, 0);
    // A 300-character line: the first 256 characters are a line (a member
    // of a long name), the rest the next line (which ends the listing here).
    std::string long_line = good.substr(0, good.size() - 1) + std::string(300, 'x') + "\n";
    m = parse(d, "head\n" + good + long_line + good);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(std::string(m[1].stored).substr(0, 8), "A.TXTxxx");
    // Layout words from a damaged settings file never reach outside a line.
    ArchiveDefinition bad = d;
    bad.name_line = 200;
    bad.lines_per_entry = 900;
    EXPECT_EQ(parse(bad, "head\n" + good).size(), 0u);
    bad = d;
    bad.length_column = -7;
    EXPECT_EQ(parse(bad, "head\n" + good).size(), 0u);
    // A NUL byte cuts its line.
    std::string with_nul = "head\n" + good;
    with_nul[5 + 20] = '\0';
    EXPECT_EQ(parse(d, with_nul).size(), 0u);
}

TEST(ParseListing, LinesAreCutAtExactly256Characters) {
    // A member line of 256 characters is one line, its line end with it;
    // one of 257 leaves its last character to a line of its own, which
    // ends the listing before the member after it.
    ArchiveDefinition d = one_line_layout();
    d.first_line = 1;
    const std::string front = "   1234  03-15-91  12:30  1A2B3C4D  "; // the name at column 36
    const std::string good = front + "A.TXT\n";
    struct Case {
        size_t length;
        const char* end;
        size_t members;
    } cases[] = {{256, "\n", 2}, {256, "\r\n", 2}, {257, "\n", 1}};
    for_each_case(cases, &Case::length, [&](const Case& c) {
        const std::string name = std::string(c.length - front.size() - 1, 'x') + "y";
        auto m = parse(d, "head\n" + front + name + c.end + good);
        ASSERT_EQ(m.size(), c.members);
        EXPECT_EQ(std::string(m[0].stored), name.substr(0, 256 - front.size()));
        if (c.members == 2) {
            EXPECT_STREQ(m[1].stored, "A.TXT");
        }
    });
}

TEST(SplitMemberName, BackslashBeforeSlash) {
    std::string_view dir, base;
    split_member_name("SRC/LIB/X.C", &dir, &base);
    EXPECT_EQ(dir, "SRC/LIB");
    EXPECT_EQ(base, "X.C");
    split_member_name("a/b\\c/d.txt", &dir, &base);
    EXPECT_EQ(dir, "a/b");
    EXPECT_EQ(base, "c/d.txt");
    split_member_name("DOCS/", &dir, &base);
    EXPECT_EQ(base, "");
}
