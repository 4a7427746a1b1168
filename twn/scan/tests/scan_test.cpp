// The drive scan and the Dos Path scan over small fixture trees, and the
// wildcard test of the scan mask.
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc/pc.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "twn/scan/scan.h"
#include "twn/startup/startup.h"
#include "twn/store/tests/store_fixture.h"
#include "tests/support/cases.h"

using store_test::DriveFixture;
namespace fs = std::filesystem;

namespace {

TEST(NameMatches, Table) {
    struct Case {
        const char* name;
        const char* name_pattern;
        const char* ext_pattern;
        bool matches;
    } cases[] = {
        {"FOO.EXE", "????????", "???", true},
        {"FOO", "????????", "???", true},
        {"FOO.EXE", "????????", "EXE", true},
        {"FOO.COM", "????????", "EXE", false},
        {"FOO", "????????", "EXE", false},   // no extension against a fixed one
        {"FOO.EX", "????????", "EX?", true}, // "?" stands for nothing at the end
        {"FOO.EXX", "????????", "EXE", false},
        {"FOO.EXE", "F??", "???", true},
        {"FOOBAR.EXE", "F??", "???", false}, // the name outlasts the pattern
        {"FO.EXE", "F?O", "???", false},     // a fixed pattern character left over
        {"foo.exe", "FOO", "EXE", false},    // case-sensitive
        {"readme.txt", "????????", "???", true},
        {".", "????????", "???", true},
        {"A.B.C", "A", "B", false}, // split at the first dot: the extension is "B.C"
        {"A.B.C", "A", "B??", true},
        {"ABCDEFGH.TXT", "ABCDEFGH", "TXT", true},
        {"ABCDEFGH.TXTX", "ABCDEFGH", "TXT", true}, // at most 12 characters are taken
        {"", "????????", "???", true},
        {"FOO.EXE", "", "", false},
        {"X.", "?", "", true},
    };
    for_each_case(cases, &Case::name, [&](const Case& c) {
        EXPECT_EQ(name_matches(c.name, c.name_pattern, c.ext_pattern), c.matches)
            << c.name << " vs " << c.name_pattern << "." << c.ext_pattern;
    });
}

TEST(NameMatches, FixedFieldsEndAtTheirTerminator) {
    char name_pattern[9] = "????????";
    char ext_pattern[4] = "EX";
    EXPECT_TRUE(name_matches("A.EX", name_pattern, std::string_view(ext_pattern, 4)));
    EXPECT_FALSE(name_matches("A.EXE", name_pattern, std::string_view(ext_pattern, 4)));
}

// A scan of C: with the record stores in its root, the capture file and the
// two temporary directories made as start-up makes them.
class ScanTest : public DriveFixture {
  protected:
    void SetUp() override {
        DriveFixture::SetUp();
        reset_archive_definitions();
        g_drives.flags[2] = DRIVE_SCANNABLE;
        g_state.batch_mode = 1; // alerts do not wait
        std::strcpy(g_state.capture_path, "C:\\REDIR0.TWN");
        std::strcpy(g_state.temp_dir_1, "C:\\1TMP0.TWN");
        std::strcpy(g_state.temp_dir_2, "C:\\2TMP0.TWN");
        ASSERT_EQ(create_record_stores(), 0);
        reset_scan_data();
    }

    // Full paths of every recorded file, sorted.
    static std::vector<std::string> recorded_files() {
        std::vector<std::string> paths;
        for (uint32_t k = 0; k < entry_count(g_index_store); ++k)
            paths.push_back(file_path(entry_at(g_index_store, k)));
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Scans C: with ZIP archives read directly (definition 0), then takes
    // the definition back.
    static void scan_with_direct_zip(int16_t crc_kind = 0) {
        ArchiveDefinition& def = g_archive_definitions[0];
        init_archive_definition(&def);
        std::strcpy(def.title, "ZIP");
        std::strcpy(def.extension, "ZIP");
        def.enabled = 1;
        def.direct_access = 1;
        def.crc_kind = crc_kind;
        g_any_archive_enabled = 1;
        scan_drives();
        init_archive_definition(&def);
        g_any_archive_enabled = 0;
    }

    // The measure counts the drive's file system blocks.
    static uint32_t cluster_bytes() {
        DosDiskSpace space{};
        dos_disk_space(2, &space);
        uint64_t unit = space.block_bytes;
        while ((space.total_bytes - space.free_bytes) / unit > 0xFFFFFFFEu)
            unit *= 2;
        return uint32_t(unit);
    }
};

class TreeScanTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        c_drive.write("a.txt", std::string(100, 'a'));
        c_drive.write("foo.com", "x");
        c_drive.write("bar.exe", std::string(5000, 'b'));
        c_drive.write("empty.dat", "");
        c_drive.write("redir0.twn", "");
        c_drive.write("1tmp0.twn/inside.txt", "skipped");
        c_drive.mkdir("2tmp0.twn");
        c_drive.write("sub/1tmp0.twn/deep.txt", "entered");
        c_drive.write("sub/redir0.twn", "not the capture file");
        c_drive.write("sub/b.txt", "b");
        c_drive.write("My Photo.jpeg", "jpeg");
    }
    // Clusters of the files the walk counts (the root skips not included).
    uint32_t expected_clusters() const {
        const uint32_t bpc = cluster_bytes();
        uint32_t total = 0;
        for (uint32_t size : {100u, 1u, 5000u, 0u, 7u, 20u, 1u, 4u})
            total += (size + bpc - 1) / bpc;
        return total;
    }
};

TEST_F(TreeScanTest, RecordsDirectoriesAndFilesAndSkipsOwnEntries) {
    scan_drives();
    const std::vector<std::string> expected = {
        "C:\\A.TXT",      "C:\\BAR.EXE",         "C:\\EMPTY.DAT",
        "C:\\FOO.COM",    "C:\\MYPHOT~1.JPE",    "C:\\SUB\\1TMP0.TWN\\DEEP.TXT",
        "C:\\SUB\\B.TXT", "C:\\SUB\\REDIR0.TWN",
    };
    EXPECT_EQ(recorded_files(), expected);
    EXPECT_EQ(g_file_count, 8u);
    EXPECT_EQ(g_dir_count, 3); // C:, SUB, SUB\1TMP0.TWN
    EXPECT_EQ(dir_path(DIR_RECORD_SIZE), "C:\\");
    // One per directory record plus the clusters of every counted file.
    EXPECT_EQ(g_progress_done, 3 + expected_clusters());
    EXPECT_EQ(g_state.abort_requested, 0);
    // The records carry the drive and the find data.
    const FileRecord* r = map_file(entry_at(g_index_store, 0));
    EXPECT_EQ(+r->drive(), 2);
    EXPECT_EQ(+r->archive_def(), ARCHIVE_DEF_NONE);
    for (uint32_t k = 0; k < g_file_count; ++k) {
        const FileRecord* f = map_file(entry_at(g_index_store, k));
        if (std::strcmp(f->name, "BAR.EXE") == 0) {
            EXPECT_EQ(+f->size, 5000u);
            EXPECT_TRUE(f->attrib & DOS_ATTR_ARCHIVE);
        }
    }
}

TEST_F(TreeScanTest, MaskLimitsRecordsButNotProgress) {
    g_state.mask_matches_all = 0;
    std::strcpy(g_state.mask_ext, "EXE");
    scan_drives();
    EXPECT_EQ(recorded_files(), std::vector<std::string>{"C:\\BAR.EXE"});
    EXPECT_EQ(g_dir_count, 3);
    EXPECT_EQ(g_progress_done, 3 + expected_clusters());
}

TEST_F(TreeScanTest, UnselectedOrUnavailableDrivesAreNotScanned) {
    g_drives.flags[2] = DRIVE_SELECTED;  // not available
    g_drives.flags[3] = DRIVE_SCANNABLE; // not mapped: log_disk fails
    scan_drives();
    EXPECT_EQ(g_file_count, 0u);
    EXPECT_EQ(g_dir_count, 0);
}

TEST_F(ScanTest, EscKeepsWhatWasRecordedAndScansNoFurtherDrive) {
    destroy_record_stores(); // remapping the drives closes every file
    map_drives(true);
    ASSERT_EQ(create_record_stores(), 0);
    reset_scan_data();
    g_drives.flags[3] = DRIVE_SCANNABLE;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        c_drive.write(name, "x");
    d_drive.write("f.txt", "x");
    // Polls: the root record of C:, then one per file; Esc is met at the
    // third file, which is recorded before the walk ends.
    pc_headless_set_script("!x !x !x !Esc");
    scan_drives();
    EXPECT_EQ(g_file_count, 3u);
    EXPECT_EQ(g_dir_count, 1); // D: was not started
    EXPECT_EQ(g_state.abort_requested, 0);
    EXPECT_EQ(g_state.batch_mode, 0);
    for (uint32_t k = 0; k < g_file_count; ++k)
        EXPECT_EQ(map_file(entry_at(g_index_store, k))->drive(), 2);
    g_state.batch_mode = 1;
}

TEST_F(ScanTest, DirectoriesOfAnyDepthAreEntered) {
    // C:\D0000001\...\D0000005\D000006 has 55 characters; below it
    // ABCDEFGH.IJK makes 68, and 30 more levels go far beyond: every
    // directory is entered and every file recorded.
    std::string rel;
    for (int level = 1; level <= 6; ++level) {
        rel += (level < 6 ? "d000000" : "d00000") + std::to_string(level) + "/";
        c_drive.write(rel + "x" + std::to_string(level) + ".txt", "x");
    }
    c_drive.write(rel + "abcdefgh.ijk/y.txt", "y");
    std::string deep = rel + "abcdefgh.ijk";
    for (int level = 0; level < 30; ++level)
        deep += "/z" + std::to_string(level);
    c_drive.write(deep + "/bottom.txt", "b");
    scan_drives();
    EXPECT_EQ(g_file_count, 8u); // x1 to x6, y, bottom
    EXPECT_EQ(g_dir_count, 38);  // the root, six levels, ABCDEFGH.IJK and 30 below it
    std::string deepest;
    for (const std::string& f : recorded_files())
        if (f.size() > deepest.size()) deepest = f;
    std::string want =
        "C:\\D0000001\\D0000002\\D0000003\\D0000004\\D0000005\\D000006\\ABCDEFGH.IJK";
    for (int level = 0; level < 30; ++level)
        want += "\\Z" + std::to_string(level);
    EXPECT_EQ(deepest, want + "\\BOTTOM.TXT");
    // The walk comes back up to the root.
    char cwd[DOS_PATH_FIELD] = "?";
    EXPECT_EQ(dos_getcwd(2, cwd), 0);
    EXPECT_STREQ(cwd, "");
}

TEST_F(ScanTest, ScanLeavesTheRootCurrentAndRestoresDirectories) {
    c_drive.write("one/two/f.txt", "f");
    scan_drives();
    EXPECT_EQ(g_file_count, 1u);
    char cwd[DOS_PATH_FIELD] = "?";
    dos_getcwd(2, cwd);
    EXPECT_STREQ(cwd, "");
}

// A stored ZIP member: local header, name, data.
std::string zip_member(const std::string& name, const std::string& data, uint32_t crc) {
    std::string out;
    auto put16 = [&](uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    auto put32 = [&](uint32_t v) {
        put16(uint16_t(v & 0xFFFF));
        put16(uint16_t(v >> 16));
    };
    put32(ZIP_LOCAL_SIGNATURE);
    put16(10);
    put16(0);
    put16(0);
    put16(0x6000); // 12:00
    put16(0x1A21); // 1993-01-01
    put32(crc);
    put32(uint32_t(data.size()));
    put32(uint32_t(data.size()));
    put16(uint16_t(name.size()));
    put16(0);
    return out + name + data;
}

TEST_F(ScanTest, ZipArchiveMembersReplaceTheArchiveFile) {
    const std::string central = "PK\x01\x02" + std::string(42, '\0');
    c_drive.write("t.zip", zip_member("A.TXT", "abc", 0x12345678u) +
                               zip_member("sub/b.txt", "bb", 0x9ABCDEF0u) + central);
    c_drive.write("bad.zip", "this is no zip archive");
    scan_with_direct_zip(1);

    const std::vector<std::string> expected = {"C:\\BAD.ZIP", "C:\\T.ZIP\\A.TXT",
                                               "C:\\T.ZIP\\SUB\\b.txt"};
    EXPECT_EQ(recorded_files(), expected);
    EXPECT_EQ(g_dir_count, 3); // C:, BAD.ZIP and T.ZIP as pseudo-directories
    for (uint32_t k = 0; k < g_file_count; ++k) {
        const uint32_t address = entry_at(g_index_store, k);
        const FileRecord* f = map_file(address);
        const std::string name = f->name;
        if (name == "A.TXT") {
            EXPECT_EQ(+f->archive_def(), 0);
            EXPECT_TRUE(f->full_crc_valid());
            EXPECT_EQ(+f->full_crc, 0x12345678u);
            EXPECT_EQ(+f->size, 3u);
            EXPECT_EQ(display_path(address), "C:\\T.ZIP\\");
        } else if (name == "b.txt") {
            EXPECT_TRUE(f->has_arc_path());
            EXPECT_EQ(display_path(address), "C:\\T.ZIP\\ -> SUB");
        } else {
            EXPECT_EQ(+f->archive_def(), ARCHIVE_DEF_NONE);
        }
    }
}

// What the records keep of the host: host names behind aliases, host
// paths, the identity shared by hard links, and a member's stored name.
TEST_F(ScanTest, RecordsKeepHostNamesAndIdentity) {
    c_drive.write("Holiday photo.jpg", "one");
    c_drive.write("Long Folder Name/notes.txt", "two");
    const std::string central = "PK\x01\x02" + std::string(42, '\0');
    c_drive.write("arc.zip", zip_member("Docs/ReadMe.txt", "abc", 1u) + central);
    ASSERT_EQ(link((c_drive.path / "Long Folder Name/notes.txt").c_str(),
                   (c_drive.path / "hard.txt").c_str()),
              0);
    scan_with_direct_zip();

    const std::string root = fs::canonical(c_drive.path).string();
    struct Seen {
        std::string host_path, host_name, key, stored;
        DosHostId id;
    };
    std::map<std::string, Seen> by_dos;
    for (uint32_t k = 0; k < entry_count(g_index_store); ++k) {
        const uint32_t f = entry_at(g_index_store, k);
        by_dos[file_path(f)] = Seen{host_path(f), host_name_of(f), name_key_of(f),
                                    member_stored_name(f), host_id_of(f)};
    }
    ASSERT_EQ(by_dos.size(), 4u) << testing::PrintToString(by_dos.size());
    const Seen& photo = by_dos.at("C:\\HOLIDA~1.JPG");
    EXPECT_EQ(photo.host_path, root + "/Holiday photo.jpg");
    EXPECT_EQ(photo.key, "Holiday photo.jpg");
    const Seen& notes = by_dos.at("C:\\LONGFO~1\\NOTES.TXT");
    EXPECT_EQ(notes.host_path, root + "/Long Folder Name/notes.txt");
    EXPECT_EQ(notes.host_name, "notes.txt");
    const Seen& hard = by_dos.at("C:\\HARD.TXT");
    EXPECT_EQ(hard.id, notes.id);
    EXPECT_NE(hard.id, photo.id);
    EXPECT_NE(hard.id.ino, 0u);
    const Seen& member = by_dos.at("C:\\ARC.ZIP\\DOCS\\ReadMe.txt");
    EXPECT_EQ(member.stored, "Docs/ReadMe.txt");
    EXPECT_EQ(member.key, "ReadMe.txt");
    EXPECT_EQ(member.host_path, root + "/arc.zip");
    EXPECT_EQ(member.id, DosHostId{});
}

// A ZIP made on the host stores long names without the UTF-8 flag; such a
// member gets an alias as a host file of that name would, and keeps its
// stored name, instead of being passed over.
TEST_F(ScanTest, ZipMemberWithALongNameGetsAnAlias) {
    const std::string central = "PK\x01\x02" + std::string(42, '\0');
    c_drive.write("arc.zip", zip_member("Holiday photo.jpg", "one", 1u) +
                                 zip_member("docs/Holiday budget.jpg", "two", 2u) +
                                 zip_member("short.txt", "three", 3u) + central);
    scan_with_direct_zip();

    std::map<std::string, std::string> stored_by_dos;
    for (uint32_t k = 0; k < entry_count(g_index_store); ++k) {
        const uint32_t f = entry_at(g_index_store, k);
        stored_by_dos[file_path(f)] = member_stored_name(f);
    }
    const std::map<std::string, std::string> expected = {
        {"C:\\ARC.ZIP\\HOLIDA~1.JPG", "Holiday photo.jpg"},
        {"C:\\ARC.ZIP\\DOCS\\HOLIDA~1.JPG", "docs/Holiday budget.jpg"},
        {"C:\\ARC.ZIP\\short.txt", "short.txt"}};
    EXPECT_EQ(stored_by_dos, expected);
}

// Member names at their limits: a name of 12 characters that is a valid
// 8.3 name is taken as it stands, one of 13 gets an alias; a name that is
// only a drive letter and its colon is passed over as "C:X" is.
TEST_F(ScanTest, ZipMemberNamesAtTheirLimits) {
    const std::string central = "PK\x01\x02" + std::string(42, '\0');
    c_drive.write("arc.zip", zip_member("ABCDEFGH.TXT", "one", 1u) +
                                 zip_member("ABCDEFGHI.TXT", "two", 2u) +
                                 zip_member("C:", "three", 3u) + zip_member("C:X", "four", 4u) +
                                 zip_member("B.TXT", "five", 5u) + central);
    scan_with_direct_zip();
    std::map<std::string, std::string> stored_by_dos;
    for (uint32_t k = 0; k < entry_count(g_index_store); ++k) {
        const uint32_t f = entry_at(g_index_store, k);
        stored_by_dos[file_path(f)] = member_stored_name(f);
    }
    const std::map<std::string, std::string> expected = {
        {"C:\\ARC.ZIP\\ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {"C:\\ARC.ZIP\\ABCDEF~1.TXT", "ABCDEFGHI.TXT"},
        {"C:\\ARC.ZIP\\B.TXT", "B.TXT"}};
    EXPECT_EQ(stored_by_dos, expected);
}

// The Dos Path scan over a fixture PATH in DOS form.
class PathScanTest : public ScanTest {
  protected:
    std::string saved_path;
    bool had_path = false;

    // Sets PATH (nullptr: unset), then maps the drives and makes the stores,
    // so the layer's environment view sees the value.
    void SetUp() override {
        if (const char* p = std::getenv("PATH")) {
            had_path = true;
            saved_path = p;
        }
    }
    void start(const char* value) {
        if (value != nullptr)
            setenv("PATH", value, 1);
        else
            unsetenv("PATH");
        ScanTest::SetUp();
        g_state.scan_mode = 4;
    }
    void TearDown() override {
        if (had_path)
            setenv("PATH", saved_path.c_str(), 1);
        else
            unsetenv("PATH");
        ScanTest::TearDown();
    }
};

TEST_F(PathScanTest, RecordsProgramsOfEveryPathDirectory) {
    c_drive.write("foo.exe", "MZ");
    c_drive.write("dos/foo.com", "c");
    c_drive.write("dos/run.bat", "echo");
    c_drive.write("dos/foo", "not executable");
    c_drive.write("dos/foo.exx", "x");
    c_drive.write("dos/readme.txt", "x");
    c_drive.write("dos/sub/deeper.exe", "MZ");
    c_drive.write("dos/tool", "#!/bin/sh\n");
    chmod((c_drive.path / "dos/tool").c_str(), 0755);
    start("C:\\;C:\\DOS;C:\\FOO.EXE;C:\\MISSING");
    scan_drives();

    const std::vector<std::string> expected = {"C:\\DOS\\FOO.COM", "C:\\DOS\\RUN.BAT",
                                               "C:\\DOS\\TOOL", "C:\\FOO.EXE"};
    EXPECT_EQ(recorded_files(), expected);
    EXPECT_EQ(g_dir_count, 2);
    // The root's record is named C: and gives C:\ as its path.
    EXPECT_EQ(dir_name(DIR_RECORD_SIZE), "C:");
    EXPECT_EQ(dir_path(DIR_RECORD_SIZE), "C:\\");
    EXPECT_EQ(dir_name(DIR_RECORD_SIZE + LONG_DIR_RECORD_SIZE), "C:\\DOS");
    EXPECT_EQ(dir_path(DIR_RECORD_SIZE + LONG_DIR_RECORD_SIZE), "C:\\DOS\\");
}

TEST_F(PathScanTest, SameDirectoryTwiceIsScannedTwice) {
    c_drive.write("bin/a.exe", "MZ");
    start("C:\\BIN;c:/bin");
    scan_drives();
    EXPECT_EQ(recorded_files(), (std::vector<std::string>{"C:\\BIN\\A.EXE", "C:\\BIN\\A.EXE"}));
    EXPECT_EQ(g_dir_count, 2);
}

TEST_F(PathScanTest, EscEndsTheScanAndTheRunBuildsNoGroups) {
    for (const char* dir : {"a", "b", "c"})
        c_drive.write(std::string(dir) + "/foo.exe", "MZ");
    start("C:\\A;C:\\B;C:\\C");
    // Every listed entry polls the keyboard once: the keys typed ahead are
    // refused one per poll until Esc comes up during the third directory.
    pc_headless_set_script("!x !x !x !x !x !x !Esc");
    scan_drives();
    EXPECT_EQ(g_state.abort_requested, 1); // left for the analysis to see
    EXPECT_EQ(g_state.batch_mode, 0);
    EXPECT_EQ(g_file_count, 2u); // A and B were listed before the Esc
    analyse(g_state.scan_mode);
    EXPECT_EQ(g_dup_entry_count, 0);
    EXPECT_EQ(g_dup_file_count, 0);
    EXPECT_EQ(g_state.abort_requested, 0);
    g_state.batch_mode = 1;
}

TEST_F(PathScanTest, NoPathGivesAnEmptyList) {
    start(nullptr);
    scan_drives();
    EXPECT_EQ(g_file_count, 0u);
    EXPECT_EQ(g_dir_count, 0);
}

TEST_F(PathScanTest, EnterDirectoryRefusesFilesAndMissingDirectories) {
    c_drive.write("dos/x.exe", "MZ");
    start(nullptr);
    EXPECT_TRUE(enter_directory("C:\\DOS"));
    EXPECT_FALSE(enter_directory("C:\\DOS\\X.EXE"));
    EXPECT_FALSE(enter_directory("C:\\NOWHERE"));
    EXPECT_FALSE(enter_directory("Q:\\"));
    EXPECT_FALSE(enter_directory(""));
    char cwd[DOS_PATH_FIELD] = "";
    dos_getcwd(2, cwd);
    EXPECT_STREQ(cwd, "DOS");
    EXPECT_TRUE(enter_directory("C:")); // the current directory of C:
    EXPECT_TRUE(enter_directory("C:\\"));
    dos_getcwd(2, cwd);
    EXPECT_STREQ(cwd, "");
}

} // namespace
