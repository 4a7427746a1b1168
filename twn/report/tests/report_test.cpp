// The written duplicate list, byte for byte (the creation date and time
// aside), on a small fixture of records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/report/report.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/ui/ui.h"

#include "world.h"

namespace {

// Builds file and directory records straight in the program's stores, analyses them for duplicates
// and checks the text that comes out as a list file, printer output or JSON. SetUp puts the shared
// global state back before a test runs; a typical test then adds records, calls analyse for one
// mode and writes the list. check_head verifies the title and the creation stamp and hands back
// the remainder, which holds no clock time and can be compared exactly. Records have to exist
// before analyse runs, and the mode and country settings have to be in place before the list is
// written.
constexpr uint16_t FIXTURE_TIME = (10 << 11) | (30 << 5);
// DOS packing: years since 1980 from bit 9, month from bit 5, day in the low five bits. 25, 3 and
// 7 give 12800 + 96 + 7 = 12903, printed as 03/07/05 in the expected rows.
constexpr uint16_t FIXTURE_DATE = ((2005 - 1980) << 9) | (3 << 5) | 7;

// The drive reaches new_file_record through the global g_scan_drive, counted from A = 0, so 'C'
// becomes 2. It has to be set before the call and keeps its value afterwards.
uint32_t add_record(uint32_t dir, const char* name, uint32_t size, char drive) {
    DosFindBlock found{};
    found.attrib = DOS_ATTR_ARCHIVE;
    found.time = FIXTURE_TIME;
    found.date = FIXTURE_DATE;
    found.size = size;
    std::strncpy(found.name, name, 12);
    g_scan_drive = drive - 'A';
    return new_file_record(dir, found);
}

// Makes the record of a file inside an archive by hand, where add_record goes through
// new_file_record. The archive argument is the address of the directory record that stands for the
// archive, so the member's path comes out as C:\ARC\X.ZIP\.
uint32_t add_member(uint32_t archive, const char* name, uint32_t size) {
    uint32_t address = 0;
    FileRecord* r = alloc_file_record(&address);
    r->time = FIXTURE_TIME;
    r->date = FIXTURE_DATE;
    r->size = size;
    std::strncpy(r->name, name, 12);
    r->parent = archive;
    r->set_drive(2);
    r->set_archive_def(0);
    // The fields were written through the plain pointer, so the paged store has to be told by
    // address that the record changed.
    vm_mark_changed(g_file_store, address);
    count_file_record();
    return address;
}

class ReportTest : public ::testing::Test {
  protected:
    // RowsKeepTheirColumnsForEveryFieldWidth also calls this between its rounds, so it must work
    // repeatedly within one test. The list name and the clock are set after begin_report_test,
    // which would otherwise put them back.
    void SetUp() override {
        begin_report_test();
        dos_set_drive('W' - 'A');
        dos_chdir("W:\\");
        reset_scan_data();
        std::strcpy(g_report.list_name, "TWNLIST.LOG");
        g_country.time_format = 1; // 24-hour clock
        std::error_code ec;
        // Output of an earlier test must not be mistaken for this one's. The error_code overload
        // does not throw, so a failed removal does not end the test here.
        std::filesystem::remove(g_report_root / "w" / "list.log", ec);
        std::filesystem::remove(g_report_root / "printer.out", ec);
    }
    // A.TXT in C:\ and D:\X, B.EXE in C:\ and inside C:\ARC\X.ZIP.
    void make_fixture() {
        const uint32_t c = new_dir_record(0, "C:");
        const uint32_t d = new_dir_record(0, "D:");
        const uint32_t x = new_dir_record(d, "X");
        const uint32_t arc = new_dir_record(c, "ARC");
        const uint32_t zip = new_dir_record(arc, "X.ZIP");
        add_record(c, "A.TXT", 1234, 'C');
        add_record(c, "B.EXE", 77, 'C');
        add_record(x, "A.TXT", 1234567, 'D');
        add_member(zip, "B.EXE", 77);
        add_record(c, "C.DOC", 5, 'C');
        // Sizes play no part in this mode: the A.TXT files of 1234 and 1234567 bytes form a group.
        // C.DOC has no partner and gets no row.
        analyse(MODE_NAME);
        // The printed list has four rows and one blank line between its two groups, which matches
        // the 5. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(g_dup_entry_count, 5);
    }
    std::string write_list(bool append = false) {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(write_report_file("W:\\LIST.LOG", append), 0);
        return slurp(g_report_root / "w" / "list.log");
    }
};

const std::string TITLE = std::string(28, ' ') + " GEMINATOR - V3.11s \n\n";
const std::string HEADER_TAIL =
    "  Filename    Filelength    Date     Time   Arc   Pathname ('->' Arc Path)\n" +
    std::string(74, '-') + "\n";
// Splits a report into title, list line, and the rest after the list line.
void check_head(const std::string& report, std::string* rest) {
    ASSERT_EQ(report.substr(0, TITLE.size()), TITLE);
    // "Duplicate file list TWNLIST.LOG created on M/D/YYYY at HH:MM:SS\n\n"
    const std::string prefix = "Duplicate file list TWNLIST.LOG created on ";
    const std::string line = report.substr(TITLE.size());
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    const size_t end = line.find("\n\n");
    ASSERT_NE(end, std::string::npos);
    const std::string stamp = line.substr(prefix.size(), end - prefix.size());
    unsigned month = 0, day = 0, year = 0, hour = 99, minute = 99, second = 99;
    char tail = 0;
    // The final %c catches trailing text: a clean stamp converts six values, and one more
    // character after the seconds would make it seven.
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%u/%u/%u at %2u:%2u:%2u%c", &month, &day, &year, &hour,
                          &minute, &second, &tail),
              6)
        << stamp;
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1980);
    EXPECT_TRUE(hour < 24 && minute < 60 && second < 60);
    // A blank in the sscanf format also matches no blank or several, so the exact text is checked
    // here. " at " and HH:MM:SS take 4 + 8 = 12 characters, which also forces two-digit hours.
    EXPECT_EQ(stamp.substr(stamp.size() - 12, 4), " at ");
    EXPECT_EQ(stamp[stamp.size() - 3], ':');
    *rest = line.substr(end + 2);
}

} // namespace

TEST_F(ReportTest, RowsGroupsAndArchiveMemberByteForByte) {
    make_fixture();
    std::string rest;
    check_head(write_list(), &rest);
    const std::string expected =
        "Duplicates found by comparison of file NAMES.\n\n" + HEADER_TAIL +
        "A.TXT               1234  03/07/05  10:30         C:\\\n"
        "A.TXT            1234567  03/07/05  10:30         D:\\X\\\n"
        "\n"
        "B.EXE                 77  03/07/05  10:30         C:\\\n"
        "B.EXE                 77  03/07/05  10:30    *    C:\\ARC\\X.ZIP\\\n";
    EXPECT_EQ(rest, expected);
    // The path column starts in column 51.
    EXPECT_EQ(expected.find("C:\\\n", expected.find("A.TXT  ")) - expected.find("A.TXT  "), 50u);
}

TEST_F(ReportTest, RowsKeepTheirColumnsForEveryFieldWidth) {
    // One group of equal names whose rows differ in every field: the widest
    // and narrowest sizes, both clocks and all date orders, and a directory
    // so deep that its row is longer than any fixed line buffer.
    struct Case {
        uint32_t size;
        uint16_t time;
        uint16_t date;
        int depth; // directories of 12-character names below C:
    };
    // Years 1980 and 2107 are the ends of the 7-bit year field (0 and 127), and hours 0, 12 and 13
    // are the turning points of a 12-hour clock. Depth 45 gives a path of 3 + 45 * 13 = 588
    // characters. The last two dates pack to 20773 and 20517, which differ by 256 and so agree in
    // their low eight bits.
    const Case cases[] = {
        {0, (0 << 11) | (5 << 5), ((1980 - 1980) << 9) | (1 << 5) | 1, 0},
        {4294967295u, (23 << 11) | (59 << 5) | 29, ((2107 - 1980) << 9) | (12 << 5) | 31, 1},
        {1234567890, (12 << 11), ((1999 - 1980) << 9) | (9 << 5) | 9, 45},
        {7, (13 << 11) | (1 << 5), ((2005 - 1980) << 9) | (3 << 5) | 7, 3},
        // Two dates that share a slot of the row caches: each row keeps
        // its own.
        {8, (9 << 11), ((2020 - 1980) << 9) | (9 << 5) | 5, 0},
        {9, (9 << 11), ((2020 - 1980) << 9) | (1 << 5) | 5, 0},
    };
    const UiCountry saved = g_country;
    for (int format = 0; format < 3; ++format) {
        for (uint8_t clock : {0, 1}) {
            // Drops the records of the previous round, which would otherwise join the same group
            // of equal names. It must come before the two format settings, since it sets the clock
            // format itself.
            SetUp();
            g_country.date_format = static_cast<int16_t>(format);
            g_country.time_format = clock;
            const uint32_t c = new_dir_record(0, "C:");
            std::string expected;
            for (const Case& k : cases) {
                uint32_t dir = c;
                std::string path = "C:\\";
                for (int d = 0; d < k.depth; ++d) {
                    char name[13];
                    // The remainder keeps the number at two digits, so the name always fits its 13
                    // bytes with the terminator.
                    std::snprintf(name, sizeof name, "DIRECTORY.%02d", d % 100);
                    dir = new_dir_record(dir, name);
                    path += std::string(name) + "\\";
                }
                DosFindBlock found{};
                found.time = k.time;
                found.date = k.date;
                found.size = k.size;
                std::strcpy(found.name, "LONGNAME.TXT");
                g_scan_drive = 2;
                new_file_record(dir, found);
                char row[96];
                const std::string date =
                    format_date((k.date >> 5) & 0x0F, k.date & 0x1F, k.date >> 9);
                const std::string time = format_time(k.time >> 11, (k.time >> 5) & 0x3F, 0, false);
                // The widths add up to 12+2+10+2+8+2+6+3+1+4 = 50, so the path starts in column
                // 51. Only this fixed part goes into the 96-byte buffer; the path, which may be
                // far longer, is appended to the string.
                std::snprintf(row, sizeof row, "%-12s  %10ld  %8.8s  %-6.6s   %c    ",
                              "LONGNAME.TXT", static_cast<long>(k.size), date.c_str(), time.c_str(),
                              ' ');
                expected += row + path + "\n";
            }
            analyse(MODE_NAME);
            g_state.scan_mode = MODE_NAME;
            std::string rest;
            check_head(write_list(), &rest);
            EXPECT_EQ(rest.substr(rest.find(HEADER_TAIL) + HEADER_TAIL.size()), expected)
                << "date format " << format << " clock " << int(clock);
        }
    }
    g_country = saved;
}

TEST_F(ReportTest, EmptyListStillHasTheHeader) {
    analyse(MODE_LENGTH);
    g_state.scan_mode = MODE_LENGTH;
    std::string rest;
    check_head(write_list(), &rest);
    // The closing message has no line end after it, unlike a normal row.
    EXPECT_EQ(rest, "Duplicates found by comparison of file LENGTHS.\n\n" + HEADER_TAIL +
                        "NO DUPLICATE FILES IN LIST");
}

TEST_F(ReportTest, EnabledArchiveFormatsWithAListerAreNamed) {
    ArchiveDefinition& zip = g_archive_definitions[1];
    ArchiveDefinition& arj = g_archive_definitions[4];
    ArchiveDefinition& off = g_archive_definitions[6];
    std::strcpy(zip.title, "PKZIP 2.04g");
    std::strcpy(zip.program[LISTER].exe, "C:\\PKUNZIP.EXE");
    zip.enabled = 1;
    std::strcpy(arj.title, "ARJ");
    std::strcpy(arj.program[LISTER].exe, "C:\\ARJ.EXE");
    arj.enabled = 1;
    std::strcpy(off.title, "LHA");
    std::strcpy(off.program[LISTER].exe, "");
    off.enabled = 1;       // no lister: not named
    // Modes 5 to 15 compare the first 1 to 11 letters of the name, so mode 8 means 8 - 4 = 4
    // letters, as the expected heading says.
    g_state.scan_mode = 8; // Name 4
    analyse(8);
    std::string rest;
    check_head(write_list(), &rest);
    EXPECT_EQ(rest, "Duplicates found by comparison of first 4 letter(s) in the NAME.\n\n"
                    "The following archive formats were enabled:\n\n"
                    "  PKZIP 2.04g\n"
                    "  ARJ\n"
                    "\n\n" +
                        HEADER_TAIL + "NO DUPLICATE FILES IN LIST");
}

TEST_F(ReportTest, AppendPutsAFormFeedAndAWholeNewReport) {
    make_fixture();
    const std::string first = write_list();
    const std::string both = write_list(true);
    ASSERT_GT(both.size(), first.size());
    // Only the title is compared here, because the two reports may carry different creation times.
    // The form feed must stand exactly at first.size(), and the second report starts one character
    // later.
    EXPECT_EQ(both.substr(0, first.size()).substr(0, TITLE.size()), TITLE);
    EXPECT_EQ(both[first.size()], '\f');
    std::string rest_first;
    std::string rest_second;
    check_head(first, &rest_first);
    check_head(both.substr(first.size() + 1), &rest_second);
    EXPECT_EQ(rest_first, rest_second);
    // Writing over replaces everything.
    EXPECT_EQ(write_list(false).size(), first.size());
}

TEST_F(ReportTest, DeviceNamesGoToThePrinter) {
    EXPECT_TRUE(is_device_name("PRN"));
    EXPECT_TRUE(is_device_name("lpt1"));
    // Directory and extension do not count and case is ignored, but the base name must match in
    // full: PRNT is an ordinary file name.
    EXPECT_TRUE(is_device_name("C:\\LPT2.TXT"));
    EXPECT_FALSE(is_device_name("PRNT"));
    EXPECT_FALSE(is_device_name("LPT4"));
    make_fixture();
    ASSERT_EQ(write_report_file("PRN", false), 0);
    std::string rest;
    check_head(slurp(g_report_root / "printer.out"), &rest);
    EXPECT_NE(rest.find("D:\\X\\\n"), std::string::npos);
}

TEST_F(ReportTest, EscDuringWritingAddsTheAbortLine) {
    make_fixture();
    g_state.abort_requested = 1; // Esc already pressed: stops after the first row
    const std::string report = write_list();
    // The writer clears the request itself, so it does not carry over to the next operation.
    EXPECT_EQ(g_state.abort_requested, 0);
    const std::string tail = "A.TXT               1234  03/07/05  10:30         C:\\\n"
                             "\n\nAborted by user.\n";
    // Guards the subtraction below: with a shorter report it would wrap around and substr would
    // throw.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

TEST_F(ReportTest, UnopenableOutputIsReported) {
    EXPECT_EQ(write_report_file("Q:\\NODRIVE\\LIST.LOG", false), 1);
    // W: exists, so the failure comes from appending to a file that is not there; append does not
    // create it.
    EXPECT_EQ(write_report_file("W:\\MISSING.LOG", true), 1);
}

TEST_F(ReportTest, JsonListInEveryMode) {
    // Two files of one name that holds a control character, with a time
    // of odd minutes and 58 seconds (29 two-second units).
    const uint32_t c = new_dir_record(0, "C:");
    const uint32_t d = new_dir_record(0, "D:");
    for (uint32_t dir : {c, d}) {
        DosFindBlock found{};
        found.time = (10 << 11) | (31 << 5) | 29;
        found.date = ((2020 - 1980) << 9) | (9 << 5) | 5;
        found.size = 3;
        // The hex escape ends at the dot, which is no hex digit, so the name is A, the character
        // 0x1F and .TXT.
        std::strcpy(found.name, "A\x1F.TXT");
        g_scan_drive = dir == c ? 2 : 3;
        new_file_record(dir, found);
    }
    analyse(MODE_NAME);
    ASSERT_EQ(g_dup_entry_count, 2);
    // Indexed by mode number, so the order matters. A new mode without a word here would leave a
    // null pointer that the string building below cannot take.
    const char* const words[SCAN_MODE_COUNT] = {
        "name", "length", "fastalias", "fullalias", "path", "n1", "n2",  "n3",
        "n4",   "n5",     "n6",        "n7",        "n8",   "n9", "n10", "n11"};
    for (int mode = 0; mode < SCAN_MODE_COUNT; ++mode) {
        SCOPED_TRACE(mode);
        // The records are analysed once, under MODE_NAME; only the mode that the JSON text reports
        // changes from round to round.
        g_state.scan_mode = int16_t(mode);
        const std::string json = json_list_text();
        // The closing quote belongs to the search text, so "n1" does not match "n10" or "n11".
        const std::string word = std::string("\"mode\": \"") + words[mode] + "\"";
        // The list's mode and the group's.
        const size_t top = json.find(word);
        ASSERT_NE(top, std::string::npos) << json;
        EXPECT_NE(json.find(word, top + 1), std::string::npos) << json;
        EXPECT_NE(json.find("\"name\": \"A\\u001f.TXT\", \"dos_path\": \"C:\\\\A\\u001f.TXT\""),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find("\"date\": \"2020-09-05\", \"time\": \"10:31:58\""), std::string::npos)
            << json;
        // No control character stands unescaped in the text.
        std::string controls(1, '\0');
        for (char ch = 1; ch < 0x20; ++ch)
            if (ch != '\n') controls += ch;
        EXPECT_EQ(json.find_first_of(controls), std::string::npos) << json;
    }
}
