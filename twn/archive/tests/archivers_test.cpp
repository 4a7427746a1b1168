// The real outside archivers of this host (zip/unzip, 7z, arj) as archive
// definitions: their listings read into member records, their extractors
// and deleters run on archives the tests make with the same programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/dos/dos.h"
#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

using namespace archive_test;

namespace {

// One archiver's command lines, with %1 standing for the archive and %2 for the member. There is
// no field for a compressor: define fills that slot from the lister's program.
struct Programs {
    const char* lister_exe;
    const char* lister_params;
    const char* deleter_exe;
    const char* deleter_params;
    const char* extractor_exe;
    const char* extractor_params;
};

// Where a listing line holds each field. The constants below fill this by position, so a field
// moved here shifts every layout without a compile error. Columns count from 0: 7z begins a line
// with the date, hence its date_column of 0.
struct Layout {
    int16_t first_line, lines_per_entry;
    int16_t name_column, length_column, time_column, date_column, crc_column;
    int16_t time_format, date_format, crc_kind;
};

// Definition k built as the editor would store it, then its programs
// looked up as at start-up.
void define(int k, const char* ext, const Programs& p, const Layout& l) {
    ArchiveDefinition& d = g_archive_definitions[k];
    init_archive_definition(&d);
    std::strcpy(d.title, ext);
    std::strcpy(d.extension, ext);
    auto slot = [&](int s, const char* exe, const char* params, int count) {
        std::strcpy(d.program[s].exe, exe);
        std::strcpy(d.program[s].params, params);
        d.order[s] = int16_t(build_template(d.program[s].template_, params, count));
        ASSERT_NE(d.order[s], 0) << params;
    };
    slot(LISTER, p.lister_exe, p.lister_params, 1);
    slot(DELETER, p.deleter_exe, p.deleter_params, 2);
    slot(EXTRACTOR, p.extractor_exe, p.extractor_params, 2);
    slot(COMPRESSOR, p.lister_exe, "%1 %2", 2);
    d.first_line = l.first_line;
    d.lines_per_entry = l.lines_per_entry;
    d.name_column = l.name_column;
    d.name_justify = JUSTIFY_LEFT;
    d.ext_justify = JUSTIFY_CONNECTED;
    d.length_column = l.length_column;
    d.length_justify = JUSTIFY_RIGHT;
    d.time_column = l.time_column;
    d.time_justify = JUSTIFY_LEFT;
    d.date_column = l.date_column;
    d.date_justify = JUSTIFY_LEFT;
    d.crc_column = l.crc_column;
    d.time_format = l.time_format;
    d.date_format = l.date_format;
    d.crc_kind = l.crc_kind;
    d.enabled = 1;
    locate_programs();
    ASSERT_EQ(d.enabled, 1) << "programs of " << ext << " not found";
}

// Needs two programs, because deletion goes through 7z. The -j option drops stored folders, so the
// copy lands straight in the current directory, where run_extractor looks for it; -o overwrites
// without asking. Both -C and -ssc- match names without regard to case, so neither program can
// tell CASE.TXT from case.txt.
const Programs UNZIP = {"UNZIP", "-v %1", "7Z", "d -ssc- %1 %2", "UNZIP", "-o -j -C %1 %2"};
const Layout UNZIP_LAYOUT = {3, 1, 58, 7, 42, 31, 48, 0, 1, 1};
const Programs SEVEN_ZIP = {"7Z", "l -ba %1", "7Z", "d -ssc- %1 %2", "7Z", "e -y -ssc- %1 %2"};
// The -ba option leaves out headings and totals, so the first line is already a member. Column 37
// is the last digit of the size. With crc_kind 0 no CRC is read, whatever crc_column says.
const Layout SEVEN_ZIP_LAYOUT = {0, 1, 53, 37, 11, 0, 0, 1, 1, 0};
const Programs ARJ = {"ARJ", "l %1", "ARJ", "d -y %1 %2", "ARJ", "e -y %1 %2"};
const Layout ARJ_LAYOUT = {6, 1, 0, 22, 50, 41, 0, 1, 1, 0};

struct Member {
    std::string name;
    uint64_t size;
    std::string display;
    bool crc_valid;
    uint32_t crc;
    uint32_t address;
    uint16_t date, time;
};

std::vector<Member> members() {
    std::vector<Member> out;
    for (uint32_t k = 0; k < g_file_count; ++k) {
        uint32_t a = entry_at(g_index_store, k);
        FileRecord r = *map_file(a);
        out.push_back(
            {r.name, r.size, display_path(a), r.full_crc_valid(), r.full_crc, a, r.date, r.time});
    }
    return out;
}

// Builds C:\ARC with two files of 12 bytes each, one of them in a subfolder. The derived tests
// archive these, scan the result through definition 0, and then extract or delete by the addresses
// found.
class ArchiverTest : public ArchiveTest {
  protected:
    uint32_t arc_dir = 0;

    void SetUp() override {
        ArchiveTest::SetUp();
        write_file("arc/A.TXT", "hello world\n");
        write_file("arc/SUB/B.TXT", "second file\n");
    }

    // Scans C:\ARC\name with definition 0 as the tree scan would.
    bool scan(const char* name) {
        // Starting from reset stores means that the members found come from this archive alone.
        // The records for C: and ARC are made by hand because no tree scan runs here.
        reset_scan_data();
        uint32_t root = new_dir_record(0, "C:");
        arc_dir = new_dir_record(root, "ARC");
        dos_chdir("C:\\ARC");
        bool made = scan_archive(arc_dir, name, 0);
        dos_chdir("C:\\");
        return made;
    }

    // Extracts a scanned member into W:\T1 and gives its contents; the
    // copy is removed again.
    std::string extract(const Member& m, bool* existed) {
        char out[DOS_PATH_FIELD];
        RunResult r = run_extractor(RunMode::CAPTURE, 0, archive_file_path(m.address).c_str(),
                                    member_stored_name(m.address).c_str(), "W:\\T1", out);
        // RUN_OK says that the extractor was started, not that it found the member. Whether a copy
        // exists is settled by looking for the file.
        EXPECT_EQ(r, RUN_OK);
        std::string host;
        std::string contents;
        *existed = dos_to_host(out, &host) == DOS_OK && fs::exists(host);
        if (*existed) contents = read_file(host);
        // The return value is a second check on existed: removal succeeds for a copy and reports a
        // missing file otherwise. For a member stored as a link, run_extractor has already removed
        // what was extracted, so the second case applies.
        EXPECT_EQ(remove_file(out), *existed ? DOS_OK : DOS_E_FILE_NOT_FOUND);
        EXPECT_TRUE(fs::is_empty(World::w() / "t1"));
        return contents;
    }

    // The round trip shared by the zip, 7z and arj tests: list, extract both members, delete the
    // second, list again. The deletion uses addresses from the first scan, so it has to come
    // before the second one.
    void check_archiver(const char* archive, bool with_crc, const char* sub_display) {
        ASSERT_TRUE(scan(archive));
        auto m = members();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].name, "A.TXT");
        EXPECT_EQ(m[1].name, "B.TXT");
        EXPECT_EQ(m[0].size, 12u);
        EXPECT_EQ(m[1].size, 12u);
        EXPECT_EQ(m[0].display, std::string("C:\\ARC\\") + archive + "\\");
        EXPECT_EQ(m[1].display, std::string("C:\\ARC\\") + archive + "\\" + sub_display);
        EXPECT_EQ(m[0].crc_valid, with_crc);
        if (with_crc) {
            // These are the CRC-32 values of the two texts written in SetUp. Changing a text means
            // changing its value here, and the size of 12 above if the length differs.
            EXPECT_EQ(m[0].crc, 0xAF083B2Du);
            EXPECT_EQ(m[1].crc, 0xE472FF82u);
        }
        // The files are written during the test, so their time is not known beforehand; it is
        // enough that the columns gave a value.
        EXPECT_NE(m[0].time, 0);
        EXPECT_NE(m[0].date, 0);
        bool existed = false;
        EXPECT_EQ(extract(m[1], &existed), "second file\n");
        EXPECT_TRUE(existed);
        EXPECT_EQ(extract(m[0], &existed), "hello world\n");

        // Delete the second member and list again.
        EXPECT_EQ(run_deleter(RunMode::CAPTURE, 0, archive_file_path(m[1].address).c_str(),
                              member_stored_name(m[1].address).c_str()),
                  RUN_OK);
        ASSERT_TRUE(scan(archive));
        m = members();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].name, "A.TXT");
    }
};

} // namespace

TEST_F(ArchiverTest, ZipThroughUnzipListing) {
    if (!have_program("zip") || !have_program("unzip") || !have_program("7z"))
        GTEST_SKIP() << "zip, unzip or 7z missing";
    // The -D option leaves out directory entries, so exactly two members are listed, in the order
    // named here, which check_archiver relies on.
    ASSERT_TRUE(host_run(World::c() / "arc", "zip -q -D -X T.ZIP A.TXT SUB/B.TXT"));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    check_archiver("T.ZIP", true, " -> SUB");
}

TEST_F(ArchiverTest, SevenZip) {
    if (!have_program("7z")) GTEST_SKIP() << "7z missing";
    ASSERT_TRUE(host_run(World::c() / "arc", "7z a T.7Z A.TXT SUB/B.TXT"));
    define(0, "7Z", SEVEN_ZIP, SEVEN_ZIP_LAYOUT);
    check_archiver("T.7Z", false, " -> SUB");
}

TEST_F(ArchiverTest, ArjListsBaseNames) {
    if (!have_program("arj")) GTEST_SKIP() << "arj missing";
    ASSERT_TRUE(host_run(World::c() / "arc", "arj a T.ARJ A.TXT SUB/B.TXT"));
    define(0, "ARJ", ARJ, ARJ_LAYOUT);
    // B.TXT is listed without its folder, yet extracting and deleting it by that bare name must
    // still work.
    check_archiver("T.ARJ", false, "");
}

TEST_F(ArchiverTest, ZipReadDirectly) {
    if (!have_program("zip") || !have_program("unzip") || !have_program("7z"))
        GTEST_SKIP() << "zip, unzip or 7z missing";
    write_file("arc/DOCS/readme.txt", "read me\n");
    ASSERT_TRUE(host_run(World::c() / "arc", "zip -q -r T.ZIP A.TXT SUB DOCS"));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    ASSERT_TRUE(scan("T.ZIP"));
    auto m = members();
    // Directory entries (SUB/, DOCS/) are passed over; names keep their case.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].name, "A.TXT");
    EXPECT_EQ(m[1].name, "B.TXT");
    EXPECT_EQ(m[2].name, "readme.txt");
    EXPECT_EQ(m[2].display, "C:\\ARC\\T.ZIP\\ -> DOCS");
    EXPECT_TRUE(m[2].crc_valid);
    bool existed = false;
    EXPECT_EQ(extract(m[2], &existed), "read me\n");

    // With the mask *.TXT the lower-case name does not match.
    g_state.mask_matches_all = 0;
    std::strcpy(g_state.mask_name, "????????");
    std::strcpy(g_state.mask_ext, "TXT");
    ASSERT_TRUE(scan("T.ZIP"));
    EXPECT_EQ(members().size(), 2u);
    g_state.mask_matches_all = 1;
}

TEST_F(ArchiverTest, FailuresLeaveNothingBehind) {
    if (!have_program("zip") || !have_program("unzip") || !have_program("7z"))
        GTEST_SKIP() << "zip, unzip or 7z missing";
    ASSERT_TRUE(host_run(World::c() / "arc", "zip -q -D T.ZIP A.TXT"));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    // A member the archive does not hold: the extractor fails, no copy.
    char out[DOS_PATH_FIELD];
    EXPECT_EQ(run_extractor(RunMode::CAPTURE, 0, "C:\\ARC\\T.ZIP\\", "NOPE.TXT", "W:\\T1", out),
              RUN_OK);
    EXPECT_STREQ(out, "W:\\T1\\NOPE.TXT");
    EXPECT_TRUE(fs::is_empty(World::w() / "t1"));
    EXPECT_EQ(remove_file(out), DOS_E_FILE_NOT_FOUND);
    EXPECT_EQ(remove_file(""), DOS_OK);
    EXPECT_EQ(remove_file(nullptr), DOS_OK);
    // The current directory is back where it was.
    char cwd[DOS_PATH_FIELD];
    dos_getcwd(-1, cwd);
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_STREQ(cwd, "");

    // A destination that cannot be entered: nothing runs.
    EXPECT_EQ(run_extractor(RunMode::CAPTURE, 0, "C:\\ARC\\T.ZIP", "A.TXT", "W:\\MISSING", out),
              RUN_CANNOT_START);
    EXPECT_FALSE(fs::exists(World::c() / "A.TXT"));

    // A lister that cannot be started: no member, the archive record stays.
    std::strcpy(g_archive_definitions[0].program[LISTER].exe, "C:\\NO\\SUCH");
    uint32_t dirs_before = g_dir_count;
    EXPECT_FALSE(scan("T.ZIP"));
    EXPECT_EQ(g_file_count, 0u);
    EXPECT_GE(g_dir_count, dirs_before);

    // A lister that prints nothing, and one that prints garbage.
    write_file("quiet", "#!/bin/sh\n");
    // The garbage is the same in every run (a random pattern could now
    // and then read as a member line).
    std::string garbage(3000, '\0');
    std::mt19937 bytes(20261220);
    for (char& ch : garbage)
        ch = char(bytes() & 0xFF);
    write_file("noise.bin", garbage);
    write_file("noise", "#!/bin/sh\ncat '" + (World::c() / "noise.bin").string() + "'\n");
    fs::permissions(World::c() / "quiet", fs::perms::owner_all);
    fs::permissions(World::c() / "noise", fs::perms::owner_all);
    for (const char* lister : {"C:\\QUIET", "C:\\NOISE"}) {
        std::strcpy(g_archive_definitions[0].program[LISTER].exe, lister);
        EXPECT_FALSE(scan("T.ZIP")) << lister;
        EXPECT_EQ(g_file_count, 0u);
    }
}

// The longer output comes first on purpose: without the truncation before each run, the tail of
// the 30-byte line would still follow "hi".
TEST_F(ArchiverTest, CaptureFileHoldsOnlyTheLastOutput) {
    write_file("long", "#!/bin/sh\nprintf 'a much longer line of output\\n'\n");
    write_file("short", "#!/bin/sh\nprintf 'hi\\n'\n");
    fs::permissions(World::c() / "long", fs::perms::owner_all);
    fs::permissions(World::c() / "short", fs::perms::owner_all);
    const fs::path capture = World::w() / "redir0.twn";
    EXPECT_EQ(run_program(RunMode::CAPTURE, "C:\\LONG"), RUN_OK);
    EXPECT_EQ(read_file(capture), "a much longer line of output\n");
    EXPECT_EQ(run_program(RunMode::CAPTURE, "C:\\SHORT", ""), RUN_OK);
    EXPECT_EQ(read_file(capture), "hi\n");
    // Starts at a value the seek cannot leave by accident, so 0 proves that the runner rewound the
    // file for whoever reads it next.
    uint32_t pos = 99;
    dos_seek(g_state.capture_handle, 0, DOS_SEEK_CUR, &pos);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(g_state.scroll_guard_active, 0);
    EXPECT_EQ(run_program(RunMode::CAPTURE, "C:\\NOT_THERE"), RUN_CANNOT_START);
    // A command line longer than the 125 characters of a command tail.
    EXPECT_EQ(run_program(RunMode::CAPTURE, "C:\\SHORT", std::string(126, 'x').c_str()),
              RUN_CANNOT_START);
    // The limit is inclusive: 125 characters still run, and 126 are refused before anything is
    // started.
    EXPECT_EQ(run_program(RunMode::CAPTURE, "C:\\SHORT", std::string(125, 'x').c_str()), RUN_OK);
}

namespace {

// The CRC-16 that LHA headers carry, taken lowest bit first from a start value of 0. The single
// byte 01 gives C0C1.
uint16_t arc_crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// A stored (-lh0-) member with a level-0 header, as DOS LHA wrote them.
std::string lzh_member(const std::string& name, const std::string& data) {
    std::string body = "-lh0-";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            body += char((v >> (8 * i)) & 0xFF);
    };
    // Packed and original size are the same, since a stored member is not compressed.
    put32(uint32_t(data.size()));
    put32(uint32_t(data.size()));
    // The explicit length of 4 is needed because the first byte is zero and would otherwise end
    // the string at once. Read low byte first, these are 6000, or 12:00, and 5A21, or 2025-01-01:
    // 45 years after 1980, month 1, day 1.
    body += std::string("\x00\x60\x21\x5A", 4); // time, date
    body += char(0x20);                         // attribute
    body += char(0);                            // header level
    body += char(name.size());
    body += name;
    uint16_t crc = arc_crc16(data);
    body += char(crc & 0xFF);
    body += char(crc >> 8);
    // The checksum is the low byte of the sum over the header after its first two bytes, and the
    // length byte counts the same range. For A.TXT that is 27 bytes. The loop takes unsigned bytes
    // so that values above 7F are not subtracted.
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    return std::string(1, char(body.size())) + char(sum & 0xFF) + body + data;
}

} // namespace

TEST_F(ArchiverTest, LhasaListsForNameAndLength) {
    if (!have_program("lha")) GTEST_SKIP() << "lha missing";
    // lhasa cannot make archives: the fixture is written byte by byte.
    write_file("arc/T.LZH", lzh_member("A.TXT", "hello world\n") +
                                lzh_member("SUB\\B.TXT", "second file\n") + std::string(1, '\0'));
    const Programs lha = {"LHA", "l %1", "LHA", "d %1 %2", "LHA", "ef %1 %2"};
    // Time and date share one stamp column, and the test expects a date of 0: name, folder and
    // length are what it takes from this listing.
    const Layout layout = {2, 1, 51, 29, 38, 38, 0, 0, 0, 0};
    define(0, "LZH", lha, layout);
    ASSERT_TRUE(scan("T.LZH"));
    auto m = members();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "A.TXT");
    EXPECT_EQ(m[1].name, "B.TXT");
    EXPECT_EQ(m[1].size, 12u);
    EXPECT_EQ(m[1].display, "C:\\ARC\\T.LZH\\ -> SUB");
    EXPECT_EQ(m[1].date, 0);
}

TEST_F(ArchiverTest, MembersNamedLikePatternsOrOptionsArePassedOver) {
    if (!have_program("zip")) GTEST_SKIP() << "zip missing";
    write_file("arc/X/-D.TXT", "option\n");
    write_file("arc/-O.TXT", "option\n");
    write_file("arc/W[1].TXT", "pattern\n");
    ASSERT_TRUE(host_run(World::c() / "arc", "zip -q -D T.ZIP A.TXT ./-O.TXT W[1].TXT X/-D.TXT"));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    ASSERT_TRUE(scan("T.ZIP"));
    auto m = members();
    // X/-D.TXT too: an archiver takes any part that begins with "-" for
    // an option.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].name, "A.TXT");
}

namespace {

// The CRC-32 that ZIP headers store; the final inversion is part of it, so empty data gives 0.
// "hello world\n" gives AF083B2D, the value check_archiver expects.
uint32_t crc32_of(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// One member of a ZIP archive written byte by byte: its name can be
// anything a crafted archive holds.
struct ZipEntry {
    std::string name;
    std::string data;       // a link's data is its target
    bool link = false;      // stored as a Unix symbolic link
    bool utf8 = false;      // the name carries the UTF-8 flag
    bool zip64 = false;     // sizes in a ZIP64 extra field
    uint64_t size64 = 0;    // the uncompressed size claimed there (0: the real one)
    std::string extra = ""; // further extra fields, in both headers
};

std::string make_zip(const std::vector<ZipEntry>& entries) {
    std::string out, central;
    auto put16 = [](std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    auto put64 = [&](std::string& s, uint64_t v) {
        put32(s, uint32_t(v));
        put32(s, uint32_t(v >> 32));
    };
    for (const ZipEntry& e : entries) {
        uint32_t offset = uint32_t(out.size());
        uint32_t crc = crc32_of(e.data);
        uint16_t flags = e.utf8 ? 0x0800 : 0;
        std::string extra;
        if (e.zip64) {
            put16(extra, 1);
            put16(extra, 16);
            put64(extra, e.size64 ? e.size64 : e.data.size());
            put64(extra, e.data.size());
        }
        extra += e.extra;
        uint32_t size_field = e.zip64 ? 0xFFFFFFFFu : uint32_t(e.data.size());
        put32(out, 0x04034B50);
        put16(out, e.zip64 ? 45 : 10);
        put16(out, flags);
        put16(out, 0);      // stored
        put16(out, 0x6000); // 12:00
        put16(out, 0x5A21); // 2025-01-01
        put32(out, crc);
        put32(out, size_field);
        put32(out, size_field);
        put16(out, uint32_t(e.name.size()));
        put16(out, uint32_t(extra.size()));
        out += e.name + extra + e.data;

        put32(central, 0x02014B50);
        put16(central, (3 << 8) | 45); // made on Unix
        put16(central, e.zip64 ? 45 : 10);
        put16(central, flags);
        put16(central, 0);
        put16(central, 0x6000);
        put16(central, 0x5A21);
        put32(central, crc);
        put32(central, size_field);
        put32(central, size_field);
        put16(central, uint32_t(e.name.size()));
        put16(central, uint32_t(extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, uint32_t(e.link ? 0120777u : 0100644u) << 16);
        put32(central, offset);
        central += e.name + extra;
    }
    uint32_t central_at = uint32_t(out.size());
    out += central;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, central_at);
    put16(out, 0);
    return out;
}

// Lines of a host command's output, sorted.
std::vector<std::string> host_lines(const fs::path& dir, const std::string& command) {
    std::string file = (World::root / "lines.out").string();
    std::string cmd =
        "cd '" + dir.string() + "' && { " + command + "; } > '" + file + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << command;
    std::vector<std::string> lines;
    std::string text = read_file(file), line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class HostileArchiveTest : public ArchiverTest {
  protected:
    void SetUp() override {
        ArchiverTest::SetUp();
        write_file("OUT.TXT", "outside\n");
        write_file("RO.TXT", "read only\n");
        // This file is the target of the link members. Its missing write permission is checked at
        // the end, because clearing the read-only attribute through a link would change the
        // target.
        fs::permissions(World::c() / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
        write_file("arc/OUT.TXT", "beside the archive\n");
    }

    // Every listed member is extracted (as viewing and comparing do) and
    // then deleted through the definition's programs; listed must be the
    // names shown. A member whose copy is a link comes back as no copy.
    void attack(const char* archive, const std::vector<std::string>& listed,
                const std::vector<std::string>& links = {}) {
        ASSERT_TRUE(scan(archive));
        auto m = members();
        std::vector<std::string> names;
        for (const Member& x : m)
            names.push_back(x.name);
        EXPECT_EQ(names, listed) << archive;
        for (const Member& x : m) {
            bool existed = false;
            std::string contents = extract(x, &existed);
            bool is_link = std::find(links.begin(), links.end(), x.name) != links.end();
            EXPECT_EQ(existed, !is_link) << x.name;
            EXPECT_TRUE(fs::is_empty(World::w() / "t1")) << x.name << " " << contents;
            for (auto& e : fs::directory_iterator(World::w() / "t1"))
                ADD_FAILURE() << e.path();
        }
        // Deletion waits until every member has been extracted, since it rewrites the archive the
        // extractions read from.
        for (const Member& x : m)
            EXPECT_EQ(run_deleter(RunMode::CAPTURE, 0, archive_file_path(x.address).c_str(),
                                  member_stored_name(x.address).c_str()),
                      RUN_OK);
        EXPECT_EQ(read_file(World::c() / "OUT.TXT"), "outside\n");
        EXPECT_EQ(read_file(World::c() / "arc/OUT.TXT"), "beside the archive\n");
        EXPECT_EQ(read_file(World::c() / "RO.TXT"), "read only\n");
        EXPECT_EQ(fs::status(World::c() / "RO.TXT").permissions() & fs::perms::owner_write,
                  fs::perms::none);
        EXPECT_TRUE(fs::is_empty(World::w() / "t1"));
        EXPECT_TRUE(fs::is_empty(World::w() / "t2"));
    }

    std::vector<ZipEntry> hostile_zip() {
        std::string ro = (World::c() / "RO.TXT").string();
        return {
            {"A.TXT", "first\n"},
            {"../OUT.TXT", "up\n"},
            {"SUB/../OUT.TXT", "up and back\n"},
            {"SUB/./OUT.TXT", "dot\n"},
            {"./../OUT.TXT", "up behind a leading dot\n"},
            {"SUB/..", "dot dot\n"},
            {"/" + (World::c() / "OUT.TXT").string().substr(1), "absolute\n"},
            {"C:OUT.TXT", "drive\n"},
            {"-d.txt", "option\n"},
            {"SUB/-r", "option in a part\n"},
            {"@LIST", "list file\n"},
            {"SUB/!LIST", "list file in a part\n"},
            {"CASE.TXT", "upper\n"},
            {"case.txt", "lower\n"},
            {"TWICE.TXT", "one\n"},
            {"TWICE.TXT", "two\n"},
            {"LINK.TXT", ro, true},
            {"A B.TXT", "blank\n"},
            {"A", "cut\n"},
            {"B.TXT", "last\n"},
        };
    }
};

} // namespace

// The names passed over stay in the archive; everything else is deleted
// one by one, and nothing outside the archive changes.
TEST_F(HostileArchiveTest, ZipReadDirectly) {
    if (!have_program("unzip") || !have_program("7z")) GTEST_SKIP() << "unzip or 7z missing";
    write_file("arc/T.ZIP", make_zip(hostile_zip()));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    attack("T.ZIP", {"A.TXT", "LINK.TXT", "A B.TXT", "A", "B.TXT"}, {"LINK.TXT"});
    EXPECT_EQ(host_lines(World::c() / "arc", "unzip -Z1 T.ZIP"),
              (std::vector<std::string>{"-d.txt", "../OUT.TXT", "./../OUT.TXT",
                                        "/" + (World::c() / "OUT.TXT").string().substr(1), "@LIST",
                                        "C:OUT.TXT", "CASE.TXT", "SUB/!LIST", "SUB/-r", "SUB/..",
                                        "SUB/../OUT.TXT", "SUB/./OUT.TXT", "TWICE.TXT", "TWICE.TXT",
                                        "case.txt"}));
}

// A "\\" inside a stored name would reach the deleter as "/" (every word
// of a command line does): the member is passed over, so the deleter is
// never handed a name that matches nothing, or another member.
TEST_F(HostileArchiveTest, ZipNameWithABackslashIsPassedOver) {
    if (!have_program("unzip") || !have_program("7z")) GTEST_SKIP() << "unzip or 7z missing";
    write_file("arc/U.ZIP", make_zip({{"SUB\\M.TXT", "backslash\n"}, {"N.TXT", "plain\n"}}));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    attack("U.ZIP", {"N.TXT"});
    EXPECT_EQ(host_lines(World::c() / "arc", "unzip -Z1 U.ZIP"),
              (std::vector<std::string>{"SUB\\M.TXT"}));
}

TEST_F(HostileArchiveTest, ZipThroughALister) {
    if (!have_program("unzip") || !have_program("7z")) GTEST_SKIP() << "unzip or 7z missing";
    write_file("arc/T.ZIP", make_zip(hostile_zip()));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    // The name is the last field of the layout's line, so "A B.TXT" is read
    // whole beside the member "A": each is extracted and deleted as itself.
    attack("T.ZIP", {"A.TXT", "LINK.TXT", "A B.TXT", "A", "B.TXT"}, {"LINK.TXT"});
    auto left = host_lines(World::c() / "arc", "unzip -Z1 T.ZIP");
    EXPECT_EQ(std::count(left.begin(), left.end(), "A"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "A B.TXT"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "A.TXT"), 0);
    EXPECT_EQ(left.size(), 15u);
}

TEST_F(HostileArchiveTest, SevenZip) {
    if (!have_program("7z")) GTEST_SKIP() << "7z missing";
    write_file("arc/h/-d.txt", "option\n");
    write_file("arc/h/!x.txt", "list file\n");
    write_file("arc/h/@x.txt", "list file\n");
    write_file("arc/d1/case.txt", "lower\n");
    write_file("arc/d2/CASE.TXT", "upper\n");
    // The -snl option below stores this as a link and not as the contents of RO.TXT, while "--"
    // ends the options so that -d.txt is taken as a file name.
    fs::create_symlink(World::c() / "RO.TXT", World::c() / "arc/h/link.txt");
    fs::path arc = World::c() / "arc";
    ASSERT_TRUE(host_run(arc, "7z a T.7Z A.TXT SUB/B.TXT"));
    ASSERT_TRUE(host_run(arc / "h", "7z a -snl ../T.7Z -- -d.txt '!x.txt' '@x.txt' link.txt"));
    ASSERT_TRUE(host_run(arc / "d1", "7z a ../T.7Z case.txt"));
    ASSERT_TRUE(host_run(arc / "d2", "7z a ../T.7Z CASE.TXT"));
    define(0, "7Z", SEVEN_ZIP, SEVEN_ZIP_LAYOUT);
    // link.txt is expected in upper case here because it comes through a lister; a ZIP read
    // directly keeps readme.txt as stored.
    attack("T.7Z", {"A.TXT", "B.TXT", "LINK.TXT"}, {"LINK.TXT"});
    EXPECT_EQ(host_lines(arc, "7z l -ba -slt T.7Z | sed -n 's/^Path = //p'"),
              (std::vector<std::string>{"!x.txt", "-d.txt", "@x.txt", "CASE.TXT", "case.txt"}));
}

TEST_F(HostileArchiveTest, Arj) {
    if (!have_program("arj")) GTEST_SKIP() << "arj missing";
    write_file("arc/d1/case.txt", "lower\n");
    write_file("arc/d2/CASE.TXT", "upper\n");
    write_file("arc/X/SAME.TXT", "one\n");
    write_file("arc/Y/SAME.TXT", "two\n");
    fs::path arc = World::c() / "arc";
    ASSERT_TRUE(host_run(arc, "arj a T.ARJ A.TXT X/SAME.TXT Y/SAME.TXT"));
    ASSERT_TRUE(host_run(arc / "d1", "arj a ../T.ARJ case.txt"));
    ASSERT_TRUE(host_run(arc / "d2", "arj a ../T.ARJ CASE.TXT"));
    define(0, "ARJ", ARJ, ARJ_LAYOUT);
    // arj lists base names: X/SAME.TXT and Y/SAME.TXT are listed twice.
    attack("T.ARJ", {"A.TXT"});
    auto left = host_lines(
        arc, "arj l T.ARJ | sed -n '/^------/,/^------/p' | grep -v '^-----' | cut -c1-12");
    // Five members went in and A.TXT was deleted. The two SAME.TXT and the pair differing in case
    // stay, since a bare name could delete the wrong one.
    EXPECT_EQ(left.size(), 4u);
}

// Names in UTF-8 become DOS names by the alias rules of host names, so no
// column of the list shifts; they are handed back as stored.
TEST_F(HostileArchiveTest, Utf8NamesGetAliases) {
    if (!have_program("unzip") || !have_program("7z")) GTEST_SKIP() << "unzip or 7z missing";
    ZipEntry cafe{"caf\xC3\xA9.txt", "coffee\n"};
    cafe.utf8 = true;
    ZipEntry size{"SUB/Gr\xC3\xB6\xC3\x9F"
                  "e.txt",
                  "size\n"};
    size.utf8 = true;
    ZipEntry other{"cafe\xCC\x81.txt", "another coffee\n"}; // the same name decomposed
    other.utf8 = true;
    write_file("arc/T.ZIP", make_zip({{"A.TXT", "plain\n"}, cafe, size, other}));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    for (int direct : {1, 0}) {
        SCOPED_TRACE(direct);
        g_archive_definitions[0].direct_access = int16_t(direct);
        ASSERT_TRUE(scan("T.ZIP"));
        auto m = members();
        std::vector<std::string> names, stored;
        for (const Member& x : m) {
            names.push_back(x.name);
            stored.push_back(member_stored_name(x.address));
        }
        EXPECT_EQ(names,
                  (std::vector<std::string>{"A.TXT", "CAF_~1.TXT", "GR__E~1.TXT", "CAFE_~1.TXT"}));
        EXPECT_EQ(stored, (std::vector<std::string>{"A.TXT", "caf\xC3\xA9.txt",
                                                    "SUB/Gr\xC3\xB6\xC3\x9F"
                                                    "e.txt",
                                                    "cafe\xCC\x81.txt"}));
        bool existed = false;
        EXPECT_EQ(extract(m[1], &existed), "coffee\n");
        EXPECT_EQ(extract(m[2], &existed), "size\n");
    }
}

namespace {

// The members of a ZIP archive as Python's zipfile reads them (by the
// central directory, as the archivers do): name and contents, sorted by
// name; directory entries left out.
std::vector<std::pair<std::string, std::string>> zip_members(const fs::path& archive) {
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
        "    if i.filename.endswith('/'): continue\n"
        "    d = z.read(i) if not i.flag_bits & 1 else z.read(i, pwd=b'secret')\n"
        "    sys.stdout.buffer.write(b'%d %d ' % (len(i.filename.encode()), len(d)))\n"
        "    sys.stdout.buffer.write(i.filename.encode() + d)\n";
    std::string file = (World::root / "members.out").string();
    std::string py = (World::root / "members.py").string();
    {
        FILE* f = std::fopen(py.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    EXPECT_EQ(
        std::system(("python3 '" + py + "' '" + archive.string() + "' > '" + file + "'").c_str()),
        0);
    std::vector<std::pair<std::string, std::string>> out;
    const std::string text = read_file(file);
    for (size_t at = 0; at < text.size();) {
        size_t name_length = 0, data_length = 0;
        int used = 0;
        if (std::sscanf(text.c_str() + at, "%zu %zu %n", &name_length, &data_length, &used) != 2)
            break;
        at += size_t(used);
        out.emplace_back(text.substr(at, name_length), text.substr(at + name_length, data_length));
        at += name_length + data_length;
    }
    return out;
}

// The files every writer below packs (paths under C:\ARC\SRC): two
// manifests of different lengths, a unique member, an empty one, names of
// 68 to 255 bytes, UTF-8 names, and a member under a directory part too
// long for a record, which alone is passed over.
const std::string LONG_68 = std::string(64, 'n') + ".txt";
const std::string LONG_255 = std::string(251, 'l') + ".txt";
const std::string DEEP = "deep/" + std::string(70, 'd') + "/x.txt";
const std::vector<std::pair<std::string, std::string>> SOURCES = {
    {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n" + std::string(143, 'm')},
    {"other/MANIFEST.MF", "Manifest-Version: 1.0\n" + std::string(44, 'o')},
    {"unique.txt", "37 bytes of unique contents, no more."},
    {"empty.txt", ""},
    {LONG_68, "sixty-eight\n"},
    {"sub/" + LONG_255, "two hundred fifty-five\n"},
    {"caf\xC3\xA9.txt", "coffee\n"},
    {"r\xC3\xA9union.txt", "meeting\n"},
    {DEEP, "deep down\n"},
};

class ZipWriterTest : public HostileArchiveTest {
  protected:
    void SetUp() override {
        HostileArchiveTest::SetUp();
        for (const auto& [name, data] : SOURCES)
            write_file("arc/src/" + name, data);
    }
};

} // namespace

// Archives as today's tools write them, read directly: the central
// directory gives every member with its real size and CRC (a streaming
// writer leaves them to data descriptors), names of any length and UTF-8
// names (with the flag or without it) get aliases; each member extracts to
// its contents, and the deleter removes exactly the member it is given.
TEST_F(ZipWriterTest, ArchivesOfTodaysWriters) {
    if (!have_program("zip") || !have_program("unzip") || !have_program("7z") ||
        !have_program("python3"))
        GTEST_SKIP() << "zip, unzip, 7z or python3 missing";
    const std::string stream = "(python3 -c \"import os, sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
                               "for d, _, fs in sorted(os.walk('.')):\n"
                               "    for f in sorted(fs): z.write(os.path.join(d, f)[2:])\n"
                               "z.close()\" | cat > ../T.ZIP)";
    struct Writer {
        const char* what;
        std::string command; // run in C:\ARC\SRC, writes C:\ARC\T.ZIP
        bool needs_jar;
    } writers[] = {
        {"python streaming", stream, false},
        {"jar", "jar cfM ../T.ZIP .", true},
        {"zip", "zip -q -r ../T.ZIP .", false},
        {"zip64", "zip -q -r -fz ../T.ZIP .", false},
        {"7z", "7z a -tzip ../T.ZIP . >/dev/null", false},
    };
    // The ready definitions' extractor and deleter, and zip's deleter.
    const Programs deleters[] = {
        {"UNZIP", "-v %1", "7Z", "d -ssc- %1 %2", "7Z", "e -y -ssc- %1 %2"},
        {"UNZIP", "-v %1", "ZIP", "-q -d %1 %2", "7Z", "e -y -ssc- %1 %2"}};
    for (const Writer& w : writers) {
        if (w.needs_jar && !have_program("jar")) continue;
        fs::remove(World::c() / "arc/T.ZIP");
        ASSERT_TRUE(host_run(World::c() / "arc/src", w.command)) << w.what;
        const std::string written = read_file(World::c() / "arc/T.ZIP");
        for (const Programs& p : deleters) {
            SCOPED_TRACE(std::string(w.what) + " deleted by " + p.deleter_exe);
            write_file("arc/T.ZIP", written);
            define(0, "ZIP", p, UNZIP_LAYOUT);
            g_archive_definitions[0].direct_access = 1;
            ASSERT_TRUE(scan("T.ZIP"));
            std::vector<std::string> stored, shown;
            const Member* unique = nullptr;
            auto m = members();
            for (const Member& x : m) {
                const std::string name = member_stored_name(x.address);
                stored.push_back(name);
                shown.push_back(x.name);
                auto it = std::find_if(SOURCES.begin(), SOURCES.end(),
                                       [&](const auto& s) { return s.first == name; });
                ASSERT_NE(it, SOURCES.end()) << name;
                EXPECT_EQ(x.size, it->second.size()) << name;
                EXPECT_TRUE(x.crc_valid) << name;
                EXPECT_EQ(x.crc, crc32_of(it->second)) << name;
                // Viewing and comparing extract (the same extractor for
                // both deleters): a plain name, the longest and a UTF-8 one.
                bool existed = false;
                if (&p == &deleters[0] && (name == "unique.txt" || name == "sub/" + LONG_255 ||
                                           name == "caf\xC3\xA9.txt")) {
                    EXPECT_EQ(extract(x, &existed), it->second) << name;
                }
                if (name == "unique.txt") unique = &x;
            }
            std::sort(stored.begin(), stored.end());
            // Every member, the one whose directory part passes 67
            // characters too.
            std::vector<std::string> expected;
            for (const auto& s : SOURCES)
                expected.push_back(s.first);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(stored, expected);
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown,
                      (std::vector<std::string>{"CAF_~1.TXT", "LLLLLL~1.TXT", "MANIFEST.MF",
                                                "MANIFEST.MF", "NNNNNN~1.TXT", "R_UNIO~1.TXT",
                                                "empty.txt", "unique.txt", "x.txt"}));
            ASSERT_NE(unique, nullptr);
            auto before = zip_members(World::c() / "arc/T.ZIP");
            EXPECT_EQ(run_deleter(RunMode::CAPTURE, 0, archive_file_path(unique->address).c_str(),
                                  member_stored_name(unique->address).c_str()),
                      RUN_OK);
            auto after = zip_members(World::c() / "arc/T.ZIP");
            before.erase(std::remove_if(before.begin(), before.end(),
                                        [](const auto& e) { return e.first == "unique.txt"; }),
                         before.end());
            EXPECT_EQ(after, before);
            EXPECT_EQ(before.size(), SOURCES.size() - 1);
            for (const auto& [name, data] : SOURCES)
                EXPECT_EQ(read_file(World::c() / "arc/src" / name), data);
            EXPECT_EQ(read_file(World::c() / "arc/OUT.TXT"), "beside the archive\n");
        }
    }
}

namespace {

// The offsets of the central entries of a make_zip archive.
std::vector<size_t> central_entries(const std::string& zip) {
    std::vector<size_t> at;
    for (size_t p = zip.find("PK\1\2"); p != std::string::npos; p = zip.find("PK\1\2", p + 1))
        at.push_back(p);
    return at;
}

} // namespace

// A central directory that names the members the other way round from
// their local headers: an archiver acts on what the central directory
// says, the data at the other place, so neither member is offered; the
// others are read on.
TEST_F(HostileArchiveTest, CentralDirectoryThatContradictsTheLocalHeaders) {
    if (!have_program("unzip") || !have_program("7z")) GTEST_SKIP() << "unzip or 7z missing";
    std::string zip = make_zip({{"m.txt", "four"}, {"u.txt", "fifteen unique!"}, {"B.TXT", "b"}});
    auto entries = central_entries(zip);
    ASSERT_EQ(entries.size(), 3u);
    for (int k = 0; k < 4; ++k)
        std::swap(zip[entries[0] + 42 + k], zip[entries[1] + 42 + k]);
    write_file("arc/T.ZIP", zip);
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    attack("T.ZIP", {"B.TXT"});
    // 7-Zip refuses to change an archive like this: it stays as it was.
    EXPECT_EQ(read_file(World::c() / "arc/T.ZIP"), zip);
}

// A name in code page 437 with the UTF-8 name beside it in a Unicode Path
// field (as ZIP writers on other systems store names): the UTF-8 name is
// shown by its alias and handed to the archivers, which find it. A field
// whose CRC belongs to another name is not taken.
TEST_F(HostileArchiveTest, UnicodePathField) {
    if (!have_program("unzip") || !have_program("7z")) GTEST_SKIP() << "unzip or 7z missing";
    auto unicode = [](const std::string& stored, const std::string& utf8) {
        std::string e;
        const uint32_t crc = crc32_of(stored);
        e += "\x75\x70";
        e += char((5 + utf8.size()) & 0xFF);
        e += char(0);
        e += char(1);
        for (int i = 0; i < 4; ++i)
            e += char((crc >> (8 * i)) & 0xFF);
        return e + utf8;
    };
    ZipEntry cafe{"caf\x82.txt", "coffee\n"};
    cafe.extra = unicode(cafe.name, "caf\xC3\xA9.txt");
    ZipEntry other{"t\x82.txt", "tea\n"};
    other.extra = unicode("another name", "wrong.txt");
    write_file("arc/T.ZIP", make_zip({{"A.TXT", "plain\n"}, cafe, other}));
    define(0, "ZIP", {"UNZIP", "-v %1", "7Z", "d -ssc- %1 %2", "7Z", "e -y -ssc- %1 %2"},
           UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    ASSERT_TRUE(scan("T.ZIP"));
    auto m = members();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].name, "CAF_~1.TXT");
    EXPECT_EQ(member_stored_name(m[1].address), "caf\xC3\xA9.txt");
    EXPECT_EQ(m[2].name, "t\x82.txt"); // code page 437, as it stands
    bool existed = false;
    EXPECT_EQ(extract(m[1], &existed), "coffee\n");
    EXPECT_EQ(run_deleter(RunMode::CAPTURE, 0, archive_file_path(m[1].address).c_str(),
                          member_stored_name(m[1].address).c_str()),
              RUN_OK);
    ASSERT_TRUE(scan("T.ZIP"));
    m = members();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "A.TXT");
    EXPECT_EQ(m[1].name, "t\x82.txt");
}

// An encrypted member is listed with the CRC its entry gives and marked
// so that its contents are never extracted (an extractor would ask for a
// password).
TEST_F(ArchiverTest, EncryptedMembersAreListedSealed) {
    if (!have_program("zip")) GTEST_SKIP() << "zip missing";
    ASSERT_TRUE(host_run(World::c() / "arc", "zip -q -P secret T.ZIP A.TXT"));
    ASSERT_TRUE(host_run(World::c() / "arc", "zip -q T.ZIP SUB/B.TXT"));
    define(0, "ZIP", UNZIP, UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    ASSERT_TRUE(scan("T.ZIP"));
    auto m = members();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "A.TXT");
    EXPECT_EQ(m[0].size, 12u);
    EXPECT_EQ(m[0].crc, 0xAF083B2Du);
    EXPECT_TRUE(map_file(m[0].address)->sealed());
    EXPECT_FALSE(map_file(m[1].address)->sealed());
}

namespace {

void le(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// A local header of a stored member; sizes all ones with a ZIP64 field
// when zip64 is set.
std::string local_header(const std::string& name, uint64_t size, uint32_t crc, bool zip64) {
    std::string s;
    le(s, 0x04034B50, 4);
    le(s, 45, 2);
    le(s, 0, 2);
    le(s, 0, 2);
    le(s, 0x6000, 2);
    le(s, 0x5A21, 2);
    le(s, crc, 4);
    le(s, zip64 ? 0xFFFFFFFFu : size, 4);
    le(s, zip64 ? 0xFFFFFFFFu : size, 4);
    le(s, name.size(), 2);
    le(s, zip64 ? 20 : 0, 2);
    s += name;
    if (zip64) {
        le(s, 1, 2);
        le(s, 16, 2);
        le(s, size, 8);
        le(s, size, 8);
    }
    return s;
}

std::string central_entry(const std::string& name, uint64_t size, uint32_t crc, uint64_t offset) {
    const bool big_size = size >= 0xFFFFFFFFull, big_offset = offset >= 0xFFFFFFFFull;
    std::string extra;
    if (big_size || big_offset) {
        le(extra, 1, 2);
        le(extra, (big_size ? 16 : 0) + (big_offset ? 8 : 0), 2);
        if (big_size) {
            le(extra, size, 8);
            le(extra, size, 8);
        }
        if (big_offset) le(extra, offset, 8);
    }
    std::string s;
    le(s, 0x02014B50, 4);
    le(s, (3 << 8) | 45, 2);
    le(s, 45, 2);
    le(s, 0, 2);
    le(s, 0, 2);
    le(s, 0x6000, 2);
    le(s, 0x5A21, 2);
    le(s, crc, 4);
    le(s, big_size ? 0xFFFFFFFFu : size, 4);
    le(s, big_size ? 0xFFFFFFFFu : size, 4);
    le(s, name.size(), 2);
    le(s, extra.size(), 2);
    le(s, 0, 2);
    le(s, 0, 2);
    le(s, 0, 2);
    le(s, uint64_t(0100644u) << 16, 4);
    le(s, big_offset ? 0xFFFFFFFFu : offset, 4);
    return s + name + extra;
}

} // namespace

// An archive of more than 4 GiB: a member of 5 GiB (written sparse) and
// one behind it, beyond 4 GiB, found through the ZIP64 end record. Both
// are listed with their sizes; the one behind is extracted.
TEST_F(ArchiverTest, ArchiveBeyondFourGiB) {
    if (!have_program("7z")) GTEST_SKIP() << "7z missing";
    const uint64_t big = uint64_t{5} << 30;
    const std::string a = "first\n", z = "behind the big one\n";
    std::string head = local_header("a.txt", a.size(), crc32_of(a), false) + a;
    const uint64_t big_at = head.size();
    head += local_header("big.bin", big, 0, true);
    const uint64_t z_at = head.size() + big;
    std::string tail = local_header("z.txt", z.size(), crc32_of(z), false) + z;
    const uint64_t central_at = z_at + tail.size();
    std::string central = central_entry("a.txt", a.size(), crc32_of(a), 0) +
                          central_entry("big.bin", big, 0, big_at) +
                          central_entry("z.txt", z.size(), crc32_of(z), z_at);
    tail += central;
    const uint64_t record_at = central_at + central.size();
    le(tail, 0x06064B50, 4);
    le(tail, 44, 8);
    le(tail, 45, 2);
    le(tail, 45, 2);
    le(tail, 0, 4);
    le(tail, 0, 4);
    le(tail, 3, 8);
    le(tail, 3, 8);
    le(tail, central.size(), 8);
    le(tail, central_at, 8);
    le(tail, 0x07064B50, 4);
    le(tail, 0, 4);
    le(tail, record_at, 8);
    le(tail, 1, 4);
    le(tail, 0x06054B50, 4);
    le(tail, 0, 4);
    le(tail, 3, 2);
    le(tail, 3, 2);
    le(tail, central.size(), 4);
    le(tail, 0xFFFFFFFFu, 4);
    le(tail, 0, 2);
    const fs::path path = World::c() / "arc/BIG.ZIP";
    {
        std::ofstream out(path, std::ios::binary);
        out << head;
        out.seekp(std::streamoff(z_at));
        out << tail;
        ASSERT_TRUE(out.good());
    }
    define(0, "ZIP", {"UNZIP", "-v %1", "7Z", "d -ssc- %1 %2", "7Z", "e -y -ssc- %1 %2"},
           UNZIP_LAYOUT);
    g_archive_definitions[0].direct_access = 1;
    const bool made = scan("BIG.ZIP");
    auto m = members();
    std::string extracted;
    bool existed = false;
    if (m.size() == 3) extracted = extract(m[2], &existed);
    fs::remove(path);
    ASSERT_TRUE(made);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].name, "big.bin");
    EXPECT_EQ(m[1].size, big);
    EXPECT_EQ(m[2].name, "z.txt");
    EXPECT_EQ(m[2].size, z.size());
    EXPECT_EQ(m[2].crc, crc32_of(z));
    EXPECT_EQ(extracted, z);
}
