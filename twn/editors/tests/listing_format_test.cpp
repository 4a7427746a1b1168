// The test run and the lister output format definition with real
// archivers (zip for a ZIP sample read directly, 7z for a listing taught
// with the cross) and with a scripted lister whose listing is fixed, and
// the pieces: the sample texts, the cross and the right/left question.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/headless/headless.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/editors/editors.h"
#include "twn/scan/members.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "tests/support/cases.h"

using namespace editor_test;
using archive_test::World;

namespace {

// The cell of the cross centre (attribute 8Fh) inside the sample window
// (screen rows 9..13, columns 11..68): its character, '\0' when none.
char cross_character(const Dump& screen, const Dump& attr) {
    for (int r = 9; r <= 13; ++r)
        for (int c = 11; c <= 68; ++c)
            if (attr.attr_at(r, c) == 0x8F) return screen.at(r, c);
    return 0;
}

void set_slot(ArchiveDefinition& d, int s, const std::string& exe, const char* params) {
    std::strcpy(d.program[s].exe, exe.c_str());
    std::strcpy(d.program[s].params, params);
    d.order[s] = int16_t(build_template(d.program[s].template_, params, s == LISTER ? 1 : 2));
    ASSERT_NE(d.order[s], 0);
}

std::string repeat(const char* key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::string(key) + " ";
    return out;
}

// The keys of a whole test run that goes well: each message and each
// full-screen run wants one key.
const char* const TEST_RUN_KEYS = "x x  x x  x x  x x ";

} // namespace

TEST(ListingSamples, TimeAndDateTexts) {
    struct TimeCase {
        int h, m, s;
        const char* texts[3];
    };
    const TimeCase times[] = {
        {13, 5, 42, {"     13:05     ", "   13:05:42    ", "    01:05p     "}},
        {12, 30, 0, {"     12:30     ", "   12:30:00    ", "    12:30p     "}},
        {0, 10, 58, {"     00:10     ", "   00:10:58    ", "    00:10a     "}},
    };
    for (const TimeCase& t : times) {
        uint16_t packed = uint16_t(t.h << 11 | t.m << 5 | t.s / 2);
        for (int f = 0; f < 3; ++f) {
            char out[32];
            time_format_sample(f, packed, out);
            EXPECT_STREQ(out, t.texts[f]) << t.h << ":" << t.m << " format " << f;
        }
    }
    // Two-second units above 29 show as 59 seconds.
    char out[32];
    time_format_sample(1, uint16_t(1 << 11 | 31), out);
    EXPECT_STREQ(out, "   01:00:59    ");

    struct DateCase {
        int year_field, month, day;
        const char* texts[4];
    };
    const DateCase dates[] = {
        {13, 7, 4, {"   07-04-93   ", "   93-07-04   ", "  04 JUL 93  ", "   07/04/93   "}},
        {21, 12, 31, {"   12-31-01   ", "   01-12-31   ", "  31 DEC 01  ", "   12/31/01   "}},
    };
    for (const DateCase& d : dates) {
        uint16_t packed = uint16_t(d.year_field << 9 | d.month << 5 | d.day);
        for (int f = 0; f < 4; ++f) {
            date_format_sample(f, packed, out);
            EXPECT_STREQ(out, d.texts[f]) << d.year_field << " format " << f;
        }
    }
}

TEST_F(EditorTest, CrossMovesScrollsAndAnswers) {
    // 140 lines; line 2 is wider than the window.
    std::string text;
    for (int i = 0; i < 140; ++i) {
        text += "line " + std::to_string(i);
        if (i == 2) text += std::string(70, '.') + "CAFE1234 tail";
        text += "\r\n";
    }
    archive_test::write_file("LIST.TXT", text);
    EXPECT_EQ(move_cross(nullptr, nullptr), -1);
    EXPECT_EQ(move_cross("C:\\NONE.TXT", "x"), -1);
    // Enter at once: line 0, column 0. Then two lines down and 76 columns
    // right (the window scrolls past its 58 columns): the CRC's digits.
    pc_headless_set_script("F1 Esc Enter " + repeat("Down", 2) + repeat("Right", 76) +
                           "@screen @attr Enter Left Esc");
    EXPECT_EQ(move_cross("C:\\LIST.TXT", "Move cross over filename. <Return>"), 0);
    EXPECT_EQ(move_cross("C:\\LIST.TXT", "next"), 2 * 256 + 76);
    EXPECT_STREQ(std::string(cross_text()).substr(0, 8).c_str(), "CAFE1234");
    auto d = dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(cross_character(d[0], d[1]), 'C');
    EXPECT_EQ(d[1].attr_at(11, 11), 0x1F); // the cross row
    EXPECT_EQ(d[1].attr_at(9, 68), 0x1F);  // the cross column (57) in the first row
    EXPECT_EQ(d[1].attr_at(9, 60), 0x70);
    // The file stays open with the cross where it was; Esc answers -2.
    EXPECT_EQ(move_cross("C:\\OTHER.TXT", "x"), -2);
    // Lines from 128 on give a negative answer.
    pc_headless_set_script(repeat("Down", 126) + "Enter");
    EXPECT_LT(move_cross("C:\\LIST.TXT", "x"), 0);
    EXPECT_EQ(move_cross(nullptr, nullptr), 0);
    EXPECT_EQ(move_cross(nullptr, nullptr), -1);

    pc_headless_set_script("x F1 Esc r   L   Esc");
    EXPECT_EQ(ask_justification("Is the filename (R)ight or (L)eft justified ?"), 1);
    EXPECT_EQ(ask_justification("q"), 0);
    EXPECT_EQ(ask_justification("q"), -1);
}

TEST_F(EditorTest, ZipSampleIsReadDirectly) {
    const std::string zip = program("ZIP"), unzip = program("UNZIP");
    if (zip.empty() || unzip.empty()) GTEST_SKIP() << "zip and unzip are not installed";
    // Every field typed, the fields confirmed, the test run, then the
    // sample archive turns out to be a ZIP file.
    pc_headless_set_script(std::string(R"(
        "Zip files" Enter "ZIP" Enter Space Enter Enter
        "UNZIP" Enter "-v %1" Enter
        "ZIP" Enter "-d %1 %2" Enter
        "UNZIP" Enter "-o -j -C %1 %2" Enter
        "ZIP" Enter "-j %1 %2" Enter
        y y )") + TEST_RUN_KEYS +
                           "@screen x");
    edit_definition(4);
    auto d = dumps();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].shows("This archive can be directly accessed. Hit any Key"));
    const ArchiveDefinition& def = g_archive_definitions[4];
    EXPECT_STREQ(def.title, "Zip files");
    EXPECT_EQ(def.direct_access, 1);
    EXPECT_EQ(def.crc_kind, 1); // the header's CRC-32 is the program's own
    EXPECT_EQ(def.enabled, 1);
    EXPECT_EQ(def.program[COMPRESSOR].exe, zip);
    EXPECT_EQ(leftovers(World::c().string()), std::vector<std::string>{});
    EXPECT_EQ(leftovers((World::w() / "t1").string()), std::vector<std::string>{});
}

// A step that does not do its job ends the test run with a message that
// names it, never with the direct access of a ZIP sample: a compressor
// that stores the whole path (zip without -j) leaves nothing under the
// name the extractor is given; a deleter given a wrong name changes
// nothing.
TEST_F(EditorTest, FailedTestRunStepsAreNamed) {
    const std::string zip = program("ZIP"), unzip = program("UNZIP");
    if (zip.empty() || unzip.empty()) GTEST_SKIP() << "zip and unzip are not installed";
    struct Case {
        const char* deleter_params;
        const char* compressor_params;
        const char* keys; // the waits up to the alert
        const char* message;
    } cases[] = {
        {"-d %1 %2", "%1 %2", "x x  x x  x x ", "The extractor did not extract file0.ex."},
        {"-d %1 %2x", "-j %1 %2", "x x  x x  x x  x x ", "The deleter did not delete file0.ex."},
    };
    for_each_case(cases, &Case::message, [&](const Case& k) {
        ArchiveDefinition& def = g_archive_definitions[4];
        init_archive_definition(&def);
        std::strcpy(def.title, "Zip files");
        std::strcpy(def.extension, "ZIP");
        set_slot(def, LISTER, unzip, "-v %1");
        set_slot(def, DELETER, zip, k.deleter_params);
        set_slot(def, EXTRACTOR, unzip, "-o -j %1 %2");
        set_slot(def, COMPRESSOR, zip, k.compressor_params);
        pc_headless_set_script(repeat("Enter", 12) + "y y " + k.keys + "@screen x");
        edit_definition(4);
        auto d = dumps();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_TRUE(d[0].shows(k.message)) << d[0].cut(0, 0, 80);
        EXPECT_FALSE(d[0].shows("directly accessed"));
        EXPECT_EQ(def.direct_access, 0);
        EXPECT_EQ(leftovers(World::c().string()), std::vector<std::string>{});
        EXPECT_EQ(leftovers((World::w() / "t1").string()), std::vector<std::string>{});
    });
}

TEST_F(EditorTest, SevenZipListingTaughtWithTheCross) {
    const std::string seven = program("7Z");
    if (seven.empty()) GTEST_SKIP() << "7z is not installed";
    ArchiveDefinition& def = g_archive_definitions[3];
    std::strcpy(def.title, "7-Zip");
    std::strcpy(def.extension, "7Z");
    set_slot(def, LISTER, seven, "l -ba -slt %1");
    set_slot(def, DELETER, seven, "d -ssc- %1 %2");
    set_slot(def, EXTRACTOR, seven, "e -y -ssc- %1 %2");
    set_slot(def, COMPRESSOR, seven, "a %1 %2");
    // The listing of one member, a field to a line:
    //   Path = FILE0.EX / Size = 32768 / Packed Size = ... /
    //   Modified = 2026-12-20 02:17:37.3823324 / Attributes = ... /
    //   CRC = E4614E95 / ...
    pc_headless_set_script(repeat("Enter", 12) + "y y " + TEST_RUN_KEYS + repeat("Right", 7) +
                           "@screen @attr Enter "              // over the filename
                           "L Enter y "                        // left, at once; connected
                           "Down Enter L @screen @attr Enter " // the length
                           "Down Down " +
                           repeat("Right", 15) +
                           "Enter L @screen @attr Enter "
                           "@screen Down Enter " // the time, h:m:s
                           + repeat("Left", 11) +
                           "Enter L @screen @attr Enter "
                           "Down Enter " // the date, y-m-d
                           "y Down Down " +
                           repeat("Left", 5) + "@screen @attr Enter");
    edit_definition(3);
    auto d = dumps();
    ASSERT_EQ(d.size(), 11u);
    EXPECT_EQ(std::toupper(cross_character(d[0], d[1])), 'F');
    EXPECT_EQ(cross_character(d[2], d[3]), '3');
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(cross_character(d[4], d[5]))));
    // The Time Type window with the dummy file's time in three layouts.
    const std::string t0 = d[6].cut(4, 11, 15), t1 = d[6].cut(5, 11, 15);
    EXPECT_EQ(t0.substr(7, 1), ":");
    EXPECT_EQ(t1.substr(5, 1), ":");
    EXPECT_EQ(t1.substr(8, 1), ":");
    EXPECT_EQ(cross_character(d[7], d[8]), '2');
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(cross_character(d[9], d[10]))));

    EXPECT_EQ(def.direct_access, 0);
    EXPECT_EQ(def.first_line, 0);
    EXPECT_EQ(def.lines_per_entry, 4);
    EXPECT_EQ(def.name_column, 7);
    EXPECT_EQ(def.name_justify, JUSTIFY_LEFT);
    EXPECT_EQ(def.name_line, 0);
    EXPECT_EQ(def.ext_justify, JUSTIFY_CONNECTED);
    EXPECT_EQ(def.ext_line, 0);
    EXPECT_EQ(def.length_column, 7);
    EXPECT_EQ(def.length_line, 1);
    EXPECT_EQ(def.time_column, 22);
    EXPECT_EQ(def.time_line, 3);
    EXPECT_EQ(def.time_format, 1);
    EXPECT_EQ(def.date_column, 11);
    EXPECT_EQ(def.date_line, 3);
    EXPECT_EQ(def.date_format, 1);
    EXPECT_EQ(def.crc_column, 6);
    EXPECT_EQ(def.crc_line, 5);
    EXPECT_EQ(def.crc_kind, 1); // 7z lists the CRC-32 of the member
    // The capture file keeps the sample listing, and the scan's reader
    // finds the member in it with the layout taught.
    const std::string text = archive_test::read_file(World::w() / "redir0.twn");
    ListedMember first{};
    int count = 0;
    parse_listing(
        def, text,
        [](void* ctx, const ListedMember& m) {
            auto* out = static_cast<ListedMember*>(ctx);
            if (!out->name[0]) *out = m;
            return true;
        },
        &first, &count);
    ASSERT_GE(count, 1);
    EXPECT_STREQ(first.name, "FILE0.EX");
    EXPECT_EQ(first.fields.size, 32768u);
    EXPECT_EQ(leftovers(World::c().string()), std::vector<std::string>{});
    EXPECT_EQ(leftovers((World::w() / "t1").string()), std::vector<std::string>{});
}

// A scripted "archiver": it makes no archive and lists a fixed text.
class ScriptedLister : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        listing_ = host_c("listing.txt");
        write_script("LSARC", "cat '" + listing_ + "'\n");
        ArchiveDefinition& def = g_archive_definitions[3];
        std::strcpy(def.extension, "ARC");
        const std::string exe = program("C:\\LSARC");
        ASSERT_EQ(exe, "C:\\LSARC");
        set_slot(def, LISTER, exe, "%1");
        set_slot(def, DELETER, exe, "%1 %2");
        set_slot(def, EXTRACTOR, exe, "%1 %2");
        set_slot(def, COMPRESSOR, exe, "%1 %2");
    }
    void listing(const std::string& text) { std::ofstream(listing_, std::ios::binary) << text; }
    std::string listing_;
};

TEST_F(ScriptedLister, MemberOnTwoLinesAfterAHeader) {
    listing("Fake lister 1.0\n"
            "Archive C:\\TEST0.ARC\n"
            "-------------------------------\n"
            "Name    Ext  Date     Time  CRC\n"
            "        Length\n"
            "-------------------------------\n"
            "FILE0   EX   07-04-93 13:05 ABCD\n"
            "        32768\n"
            "-------------------------------\n");
    ArchiveDefinition& def = g_archive_definitions[3];
    // Line 6 is reached by scrolling: the cross row stops at the fifth row.
    pc_headless_set_script(repeat("Down", 6) +
                           "Enter L Enter " // the name at column 0
                           "n L " +
                           repeat("Right", 8) +
                           "Enter " // the extension, apart
                           "Down Enter R " +
                           repeat("Right", 4) +
                           "Enter " // length, right
                           "Up " +
                           repeat("Right", 10) + "Enter L Enter Enter " // time h:m
                           + repeat("Left", 9) +
                           "Enter L Enter Enter " // date m-d-y
                           "x y " +
                           repeat("Right", 15) + "Enter"); // 16-bit CRC
    define_listing_format(3);
    EXPECT_EQ(def.direct_access, 0);
    EXPECT_EQ(def.first_line, 6);
    EXPECT_EQ(def.lines_per_entry, 2);
    EXPECT_EQ(def.name_line, 0);
    EXPECT_EQ(def.name_column, 0);
    EXPECT_EQ(def.ext_justify, JUSTIFY_LEFT);
    EXPECT_EQ(def.ext_column, 8);
    EXPECT_EQ(def.ext_line, 0);
    EXPECT_EQ(def.length_justify, JUSTIFY_RIGHT);
    EXPECT_EQ(def.length_column, 12);
    EXPECT_EQ(def.length_line, 1);
    EXPECT_EQ(def.time_column, 22);
    EXPECT_EQ(def.time_line, 0);
    EXPECT_EQ(def.time_format, 0);
    EXPECT_EQ(def.date_column, 13);
    EXPECT_EQ(def.date_format, 0);
    EXPECT_EQ(def.crc_column, 28);
    EXPECT_EQ(def.crc_line, 0);
    EXPECT_EQ(def.crc_kind, 3 + 2); // a CRC of the archiver's own kind
    EXPECT_EQ(leftovers(World::c().string()), std::vector<std::string>{});
}

TEST_F(ScriptedLister, EscKeepsWhatWasStoredAndTooManyLinesAreCut) {
    listing("NAME.TXT\n"
            "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n"
            "12-31-99 23:59\n");
    ArchiveDefinition& def = g_archive_definitions[3];
    def.length_column = 33;
    // The name, then Esc at the length: the name is kept, the length not.
    pc_headless_set_script("Enter L Enter y Esc");
    define_listing_format(3);
    EXPECT_EQ(def.name_column, 0);
    EXPECT_EQ(def.first_line, 0);
    EXPECT_EQ(def.ext_justify, JUSTIFY_CONNECTED);
    EXPECT_EQ(def.length_column, 33);
    EXPECT_EQ(def.lines_per_entry, 0);

    // Again from the top: the date 14 lines below the name makes 15 lines.
    move_cross(nullptr, nullptr);
    pc_headless_set_script("Enter L Enter y "
                           "Down Enter L Enter "  // length on line 1
                           "Enter L Enter Enter " // time, also line 1
                           + repeat("Down", 13) +
                           "Enter L Enter Enter " // date on line 14
                           "n @screen x");
    define_listing_format(3);
    auto d = dumps();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].shows("Too many lines/entry. May not work."));
    EXPECT_EQ(def.lines_per_entry, 14);
    EXPECT_EQ(def.date_line, 14);
    EXPECT_EQ(def.crc_kind, 0);
}

TEST_F(ScriptedLister, ArchiveNotCreatedGoesBackToTheCompressor) {
    listing("nothing\n");
    ArchiveDefinition& def = g_archive_definitions[3];
    std::strcpy(def.title, "Scripted");
    pc_headless_set_script(repeat("Enter", 12) + "y y " +
                           "x x @screen x @screen n @screen @attr Esc");
    edit_definition(3);
    auto d = dumps();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_TRUE(d[0].shows(" not created."));
    EXPECT_TRUE(d[0].shows("TEST0.ARC"));
    EXPECT_TRUE(d[1].shows("Continue anyway (y/N) ?"));
    // Back in the compressor's parameter field.
    EXPECT_EQ(d[2].cut(9 + 11, 1 + 7, 9), "[%1 %2   ");
    EXPECT_EQ(d[3].attr_at(9 + 11, 1 + 7), 0x0F);
    EXPECT_EQ(leftovers(World::c().string()), std::vector<std::string>{});
}

// arj prints a banner and an empty line before its table: the sample window
// shows them all, so the member line is reached and the header lines
// counted as the scan's reader counts them. The test run hands the dummy
// file back as it was made (file0.ex), which arj, matching names by case,
// finds; the type taught then lists a Linux-made archive.
TEST_F(EditorTest, ArjTaughtThroughTheEditorsAndUsedByAScan) {
    const std::string arj = program("ARJ");
    if (arj.empty()) GTEST_SKIP() << "arj is not installed";
    ArchiveDefinition& def = g_archive_definitions[2];
    std::strcpy(def.title, "ARJ");
    std::strcpy(def.extension, "ARJ");
    set_slot(def, LISTER, arj, "l %1");
    set_slot(def, DELETER, arj, "d -y %1 %2");
    set_slot(def, EXTRACTOR, arj, "e -y %1 %2");
    set_slot(def, COMPRESSOR, arj, "a %1 %2");
    def.enabled = 1;
    // Listing: banner, empty line, "Processing archive", "Archive created",
    // the column heads, a dashed line, then "file0.ex  32768 ..." on line 6
    // with the length ending at column 22, the date at 41, the time at 50.
    pc_headless_set_script(repeat("Enter", 12) + "y y " + TEST_RUN_KEYS + "@screen " +
                           repeat("Down", 6) +
                           "@screen @attr Enter " // over the filename
                           "L Enter y " +         // left, at once; connected
                           repeat("Right", 22) +
                           "Enter R Enter " +                                  // the length
                           repeat("Right", 28) + "Enter L Enter Down Enter " + // time, h:m:s
                           repeat("Left", 9) + "Enter L Enter Down Enter " +   // date, y-m-d
                           "n");
    edit_definition(2);
    auto d = dumps();
    ASSERT_EQ(d.size(), 3u);
    // No step of the test run failed: the format teaching came next, and
    // its window shows the empty second line with the lines after it.
    EXPECT_TRUE(d[0].cut(9, 11, 5) == "ARJ32") << d[0].cut(9, 11, 58);
    EXPECT_EQ(d[0].cut(10, 11, 58), std::string(58, ' '));
    EXPECT_EQ(d[0].cut(11, 11, 10), "Processing");
    EXPECT_EQ(cross_character(d[1], d[2]), 'f');
    EXPECT_EQ(def.direct_access, 0);
    EXPECT_EQ(def.first_line, 6);
    EXPECT_EQ(def.lines_per_entry, 1);
    EXPECT_EQ(def.name_column, 0);
    EXPECT_EQ(def.length_column, 22);
    EXPECT_EQ(def.length_justify, JUSTIFY_RIGHT);
    EXPECT_EQ(def.time_column, 50);
    EXPECT_EQ(def.time_format, 1);
    EXPECT_EQ(def.date_column, 41);
    EXPECT_EQ(def.date_format, 1);
    EXPECT_EQ(leftovers(World::c().string()), std::vector<std::string>{});
    EXPECT_EQ(leftovers((World::w() / "t1").string()), std::vector<std::string>{});

    // The scan reads a Linux-made archive with what was taught.
    archive_test::write_file("arc/readme.txt", "read me\n");
    archive_test::write_file("arc/notes.txt", "notes\n");
    ASSERT_TRUE(archive_test::host_run(
        World::c() / "arc", "arj a t.arj readme.txt notes.txt && rm readme.txt notes.txt"));
    reset_scan_data();
    uint32_t root = new_dir_record(0, "C:");
    uint32_t dir = new_dir_record(root, "ARC");
    dos_chdir("C:\\ARC");
    ASSERT_TRUE(scan_archive(dir, "T.ARJ", 2));
    dos_chdir("C:\\");
    ASSERT_EQ(g_file_count, 2u);
    std::vector<std::string> names, stored;
    for (uint32_t k = 0; k < g_file_count; ++k) {
        uint32_t a = entry_at(g_index_store, k);
        names.push_back(map_file(a)->name);
        stored.push_back(member_stored_name(a));
        const uint16_t date = map_file(a)->date; // a packed field: copied, not bound
        EXPECT_NE(date, 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "NOTES.TXT"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"readme.txt", "notes.txt"}));
}
