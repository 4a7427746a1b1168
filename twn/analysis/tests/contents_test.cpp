// CRC-32, the known-CRC rules and the two content modes on small files.
#include "fixture.h"

#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"

#include <algorithm>
#include <cstring>
#include <fstream>

using Groups = std::vector<std::vector<std::string>>;

TEST(Crc32, StandardValuesAndRunningRegister) {
    EXPECT_EQ(crc32_of("abc", 3), 0x352441C2u);
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, "abc", 3) ^ 0xFFFFFFFFu, 0x352441C2u);
    EXPECT_EQ(crc32_of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_of("", 0), 0u);
    // Feeding in pieces gives the same register as one block.
    uint32_t crc = crc32_update(0xFFFFFFFFu, "12345", 5);
    crc = crc32_update(crc, "6789", 4);
    EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(KnownCrcTable, FillsTheMissingKind) {
    EXPECT_EQ(CRC_FILL_TABLE[0], CrcWork::BOTH_HEAD);
    for (int k : {1, 3})
        EXPECT_EQ(CRC_FILL_TABLE[k], CrcWork::BASE_HEAD);
    EXPECT_EQ(CRC_FILL_TABLE[2], CrcWork::BASE_FULL);
    for (int k : {4, 12})
        EXPECT_EQ(CRC_FILL_TABLE[k], CrcWork::CAND_HEAD);
    EXPECT_EQ(CRC_FILL_TABLE[8], CrcWork::CAND_FULL);
    EXPECT_EQ(CRC_FILL_TABLE[6], CrcWork::BASE_FULL_OR_CAND_HEAD);
    EXPECT_EQ(CRC_FILL_TABLE[9], CrcWork::BASE_HEAD_OR_CAND_FULL);
    for (int k : {5, 7, 10, 11, 13, 14, 15})
        EXPECT_EQ(CRC_FILL_TABLE[k], CrcWork::NONE) << k;
}

TEST(KnownCrcs, QuickRejection) {
    FileRecord a{};
    FileRecord b{};
    a.set_archive_def(15);
    b.set_archive_def(15);
    EXPECT_FALSE(crcs_reject(a, b));
    EXPECT_EQ(known_crc_set(a, b), 0);
    a.full_crc = 1;
    a.set_full_crc_valid(true);
    b.head_crc = 2;
    b.set_head_crc_valid(true);
    EXPECT_EQ(known_crc_set(a, b), KNOWN_BASE_FULL | KNOWN_CAND_HEAD);
    EXPECT_FALSE(crcs_reject(a, b)); // no common kind yet
    b.full_crc = 1;
    b.set_full_crc_valid(true);
    EXPECT_FALSE(crcs_reject(a, b));
    b.full_crc = 3;
    EXPECT_TRUE(crcs_reject(a, b));
    // Listed CRCs count only between members of the same definition.
    FileRecord m{};
    FileRecord n{};
    m.set_archive_def(4);
    n.set_archive_def(5);
    m.listed_crc = 10;
    n.listed_crc = 11;
    m.set_listed_crc_valid(true);
    n.set_listed_crc_valid(true);
    EXPECT_FALSE(crcs_reject(m, n));
    n.set_archive_def(4);
    EXPECT_TRUE(crcs_reject(m, n));
}

namespace {

std::string pattern(size_t n, char seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + i * 31 % 251);
    return s;
}

// The stored record of a file by name (after the sort records have moved).
FileRecord by_name(const char* name) {
    for (uint32_t k = 0; k < g_file_count; ++k) {
        const FileRecord* r = map_file(entry_at(g_index_store, k));
        if (std::strcmp(r->name, name) == 0) return *r;
    }
    ADD_FAILURE() << name << " not found";
    return FileRecord{};
}

Groups sorted(Groups g) {
    for (auto& x : g)
        std::sort(x.begin(), x.end());
    return g;
}

} // namespace

TEST_F(AnalysisTest, FileCrcsOfDiskFiles) {
    const std::string big = pattern(5000, 'a');
    add_file(drive_root('C'), "", "BIG.BIN", big);
    add_file(drive_root('C'), "", "ABC.TXT", "abc");
    EXPECT_EQ(file_crc("C:\\ABC.TXT"), 0x352441C2u);
    EXPECT_EQ(head_crc_of("C:\\ABC.TXT"), 0x352441C2u);
    EXPECT_EQ(file_crc("C:\\BIG.BIN"), crc32_of(big.data(), 5000));
    EXPECT_EQ(head_crc_of("C:\\BIG.BIN"), crc32_of(big.data(), 1024));
    EXPECT_EQ(file_crc("C:\\NONE.BIN"), 0u);
    EXPECT_EQ(head_crc_of("C:\\NONE.BIN"), 0u);
    char a[DOS_PATH_FIELD];
    std::strcpy(a, "C:\\BIG.BIN");
    EXPECT_TRUE(files_equal(a, a));
    EXPECT_FALSE(files_equal(a, "C:\\ABC.TXT"));
    EXPECT_FALSE(files_equal(a, "C:\\NONE.BIN"));
}

TEST_F(AnalysisTest, ContentModesOnSmallFixtures) {
    for (int16_t mode : {MODE_FAST_ALIAS, MODE_FULL_ALIAS}) {
        reset_scan_data();
        root_c = 0;
        const uint32_t root = drive_root('C');
        const uint32_t sub = subdir(root, "SUB");
        // Larger than what is read whole with its head.
        const std::string a = pattern(WHOLE_WITH_HEAD + 4000, 'x');
        std::string a_tail = a;
        a_tail[a.size() - 1] ^= 1; // same head, different tail
        std::string b = a;
        b[10] ^= 1; // different head
        std::string small = pattern(1000, 'q');
        std::string small_last = small;
        small_last[999] ^= 1;
        std::string mid = pattern(5000, 'm');
        std::string mid_head = mid;
        mid_head[0] ^= 1;
        add_file(root, "", "A1.BIN", a);
        add_file(sub, "sub", "A2.BIN", a);
        add_file(root, "", "TAIL.BIN", a_tail);
        add_file(root, "", "HEAD.BIN", b);
        add_file(root, "", "S1.BIN", small);
        add_file(root, "", "S2.BIN", small_last);
        add_file(root, "", "S3.BIN", small);
        add_file(root, "", "E1", "");
        add_file(root, "", "E2", "");
        add_file(sub, "sub", "E3", "");
        add_file(sub, "sub", "LONE.BIN", pattern(2500, 'l'));
        add_file(root, "", "M1.BIN", mid);
        add_file(sub, "sub", "M2.BIN", mid_head);
        analyse(mode);
        EXPECT_EQ(sorted(groups()),
                  (Groups{{"E1", "E2", "E3"}, {"S1.BIN", "S3.BIN"}, {"A1.BIN", "A2.BIN"}}))
            << mode;
        EXPECT_EQ(g_dup_file_count, 7);
        EXPECT_EQ(g_dup_bytes, 2u * 1000 + 2u * a.size());
        // Empty files, and a file alone of its size, are never read.
        EXPECT_FALSE(by_name("E1").head_crc_valid());
        EXPECT_FALSE(by_name("LONE.BIN").head_crc_valid());
        EXPECT_FALSE(by_name("LONE.BIN").full_crc_valid());
        EXPECT_FALSE(by_name("E2").full_crc_valid());
        // A file of at most 1024 bytes is read once: its head CRC is its CRC.
        const FileRecord s2 = by_name("S2.BIN");
        EXPECT_TRUE(s2.head_crc_valid());
        EXPECT_TRUE(s2.full_crc_valid());
        EXPECT_EQ(uint32_t(s2.full_crc), crc32_of(small_last.data(), 1000));
        // A file of at most WHOLE_WITH_HEAD bytes whose head is asked for is
        // read whole at once: both CRCs, even when its head is its own.
        for (const char* name : {"M1.BIN", "M2.BIN"}) {
            const std::string& bytes = name[1] == '1' ? mid : mid_head;
            const FileRecord m = by_name(name);
            EXPECT_TRUE(m.head_crc_valid()) << name;
            EXPECT_TRUE(m.full_crc_valid()) << name;
            EXPECT_EQ(uint32_t(m.head_crc), crc32_of(bytes.data(), HEAD_CRC_BYTES)) << name;
            EXPECT_EQ(uint32_t(m.full_crc), crc32_of(bytes.data(), 5000)) << name;
        }
        // A different head of a larger file needs no full read.
        const FileRecord head = by_name("HEAD.BIN");
        EXPECT_TRUE(head.head_crc_valid());
        EXPECT_FALSE(head.full_crc_valid());
        EXPECT_EQ(uint32_t(head.head_crc), crc32_of(b.data(), HEAD_CRC_BYTES));
        // Three files of one head: FastAlias reads them whole; FullAlias
        // tells the one whose last bytes differ apart without reading it
        // whole, and compares the two left byte by byte, with no full CRC.
        const FileRecord tail = by_name("TAIL.BIN");
        EXPECT_TRUE(tail.head_crc_valid());
        EXPECT_EQ(tail.full_crc_valid(), mode == MODE_FAST_ALIAS) << mode;
        EXPECT_EQ(by_name("A2.BIN").full_crc_valid(), mode == MODE_FAST_ALIAS) << mode;
        // The consumed marks are all clear after a complete pass.
        for (uint32_t k = 0; k < g_file_count; ++k)
            EXPECT_FALSE(map_file(entry_at(g_index_store, k))->consumed());
    }
}

TEST_F(AnalysisTest, StoredCrcsAreReusedWithoutReading) {
    // Two 2000-byte records whose files do not exist: stored full CRCs
    // decide, as they do for a Resort or for CRCs taken from a listing.
    const uint32_t root = drive_root('C');
    const uint32_t x = add_record(root, "X.BIN", 2000);
    const uint32_t y = add_record(root, "Y.BIN", 2000);
    const uint32_t z = add_record(root, "Z.BIN", 2000);
    for (uint32_t address : {x, y, z}) {
        FileRecord* r = map_file(address);
        r->full_crc = address == z ? 0x1234u : 0x5678u;
        r->set_full_crc_valid(true);
        vm_mark_changed(g_file_store, address);
    }
    analyse(MODE_FAST_ALIAS);
    EXPECT_EQ(sorted(groups()), (Groups{{"X.BIN", "Y.BIN"}}));
    // Nothing was read: no head CRC appeared.
    EXPECT_FALSE(by_name("X.BIN").head_crc_valid());
    EXPECT_FALSE(by_name("Z.BIN").head_crc_valid());
}

TEST_F(AnalysisTest, ListedFullCrcMatchesAFileOnDisk) {
    // A disk file and an archive member whose only CRC came from its ZIP
    // header (a full CRC): the disk file's full CRC is computed and matched,
    // and the member is never extracted (its extraction would fail here).
    const std::string data = pattern(4000, 'm');
    const uint32_t root = drive_root('C');
    add_file(root, "", "DISK.BIN", data);
    const uint32_t member = add_record(root, "MEMBER.BIN", 4000);
    FileRecord* r = map_file(member);
    r->full_crc = crc32_of(data.data(), 4000);
    r->set_full_crc_valid(true);
    r->set_archive_def(9); // a member of an archive whose extractor does not exist
    vm_mark_changed(g_file_store, member);
    analyse(MODE_FAST_ALIAS);
    EXPECT_EQ(sorted(groups()), (Groups{{"DISK.BIN", "MEMBER.BIN"}}));
    EXPECT_TRUE(by_name("DISK.BIN").full_crc_valid());
    EXPECT_FALSE(by_name("DISK.BIN").head_crc_valid());
}

TEST_F(AnalysisTest, UnequalMiddleFileTakenLaterAsBaseFindsNothing) {
    const std::string a = pattern(1500, 'a');
    const std::string b = pattern(1500, 'b');
    const uint32_t root = drive_root('C');
    add_file(root, "", "A", a);
    add_file(root, "", "B", b);
    add_file(root, "", "C", a);
    analyse(MODE_FULL_ALIAS);
    EXPECT_EQ(sorted(groups()), (Groups{{"A", "C"}}));
    EXPECT_EQ(g_dup_entry_count, 2);
    // A Resort in the other mode reuses the CRCs and gives the same list.
    analyse(MODE_FAST_ALIAS);
    EXPECT_EQ(sorted(groups()), (Groups{{"A", "C"}}));
}

TEST_F(AnalysisTest, ArchiveMembersAreExtractedComparedAndRemoved) {
    // A stand-in extractor: each "archive" is a host directory holding its
    // members, and the extractor copies one member into the current
    // (temporary) directory.
    ArchiveDefinition& def = g_archive_definitions[0];
    init_archive_definition(&def);
    std::strcpy(def.program[EXTRACTOR].exe, "U:\\CP");
    std::strcpy(def.program[EXTRACTOR].params, "%1\\%2 .");
    def.order[EXTRACTOR] =
        static_cast<int16_t>(build_template(def.program[EXTRACTOR].template_, "%1\\%2 .", 2));
    ASSERT_EQ(def.order[EXTRACTOR], 1);
    def.enabled = 1;
    def.screen_save = 0;

    const std::string data = pattern(3000, 'z');
    std::string other = data;
    other[2000] ^= 1;
    const uint32_t root = drive_root('C');
    const uint32_t arc = subdir(root, "ARC");
    add_file(root, "", "PLAIN.EXE", data);
    for (const char* zip : {"X.ZIP", "Y.ZIP"}) {
        const uint32_t archive = subdir(arc, zip);
        std::string host = std::string("arc/") + (zip[0] == 'X' ? "x.zip" : "y.zip");
        // The member's bytes live in the "archive" directory on the host.
        const std::string contents = zip[0] == 'X' ? data : other;
        const uint32_t member = add_file(archive, host, "B.EXE", contents);
        FileRecord* r = map_file(member);
        r->set_archive_def(0);
        r->attrib = 0;
        vm_mark_changed(g_file_store, member);
    }
    for (int16_t mode : {MODE_FULL_ALIAS, MODE_FAST_ALIAS}) {
        analyse(mode);
        EXPECT_EQ(sorted(groups()), (Groups{{"B.EXE", "PLAIN.EXE"}})) << mode;
        // Extracted copies are removed right after use.
        for (const char* t : {"t1", "t2"})
            EXPECT_TRUE(std::filesystem::is_empty(AnalysisWorld::root / "w" / t)) << t;
    }
    init_archive_definition(&def);
}

TEST_F(AnalysisTest, FilesThatCannotBeReadAreNeverEqual) {
    // Same size, no stored CRCs, nothing on disk: their CRCs cannot be
    // computed, so neither mode may call them duplicates.
    const uint32_t root = drive_root('C');
    add_record(root, "GONE1.BIN", 4096);
    add_record(root, "GONE2.BIN", 4096);
    add_file(root, "", "HERE.BIN", pattern(4096, 'h'));
    for (int16_t mode : {MODE_FAST_ALIAS, MODE_FULL_ALIAS}) {
        analyse(mode);
        EXPECT_EQ(g_dup_entry_count, 0) << mode;
        EXPECT_FALSE(by_name("GONE1.BIN").head_crc_valid());
        EXPECT_FALSE(by_name("GONE2.BIN").full_crc_valid());
    }
}

TEST_F(AnalysisTest, FilePathBeyondTheDosLimitIsNeverCutToAnotherName) {
    // A directory of 56 characters is listed, but a 12-character name in it
    // gives a 69-character path that DOS cannot open. Cut to 67 characters
    // it would name DEEPNAME.T beside it, whose contents equal TWIN.BIN.
    uint32_t dir = drive_root('C');
    std::string host;
    for (int level = 0; level < 6; ++level) {
        dir = subdir(dir, "AAAAAAAA");
        host += host.empty() ? "aaaaaaaa" : "/aaaaaaaa";
    }
    ASSERT_EQ(dir_path(dir).size(), 57u);
    const std::string same = pattern(2000, 't');
    const auto folder = AnalysisWorld::root / "c" / host;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "deepname.t", std::ios::binary) << same;
    add_file(dir, host, "DEEPNAME.TXT", pattern(2000, 'd'));
    add_file(drive_root('C'), "", "TWIN.BIN", same);
    for (int16_t mode : {MODE_FAST_ALIAS, MODE_FULL_ALIAS}) {
        analyse(mode);
        EXPECT_EQ(g_dup_entry_count, 0) << mode;
    }
}

TEST_F(AnalysisTest, ClassesAfterALargeChunkAreGroupedToo) {
    // 9000 pairs of stored, equal CRCs: the pass works them in chunks of
    // some thousands of files, paging the file store, and the pair of the
    // next size must be grouped like the others.
    const uint32_t root = drive_root('C');
    for (uint32_t size = 1; size <= 9001; ++size) {
        for (const char* name : {"A.BIN", "B.BIN"}) {
            const uint32_t address = add_record(root, name, size);
            FileRecord* r = map_file(address);
            r->full_crc = size * 2654435761u;
            r->set_full_crc_valid(true);
            vm_mark_changed(g_file_store, address);
        }
    }
    analyse(MODE_FAST_ALIAS);
    EXPECT_EQ(g_dup_file_count, 2u * 9001);
    EXPECT_EQ(g_dup_entry_count, 3u * 9001 - 1);
    for (uint32_t k = 0; k < g_dup_entry_count; k += 3) {
        const FileRecord a = record(entry_at(g_dup_store, k));
        const FileRecord b = record(entry_at(g_dup_store, k + 1));
        const uint32_t size_a = a.size;
        const uint32_t size_b = b.size;
        EXPECT_EQ(size_a, k / 3 + 1);
        EXPECT_EQ(size_b, size_a);
    }
}

TEST_F(AnalysisTest, FilesOfSeveralBlocksDifferingPastTheFirstBlock) {
    // Three blocks and a part of the largest block a reader uses (128 KiB
    // for a whole-file CRC here, 64 KiB on the workers, 32 KiB and 64 KiB
    // for the byte comparisons): a difference in the middle block or at
    // the last byte is only seen by a reader that moves on through the
    // file. Pairs alone of their size are compared byte by byte at once
    // in FullAlias; four of one size get full CRCs in both modes.
    constexpr uint32_t SIZE = 3 * 128 * 1024 + 100;
    constexpr uint32_t MIDDLE = 192 * 1024 + 7;
    const std::string same = pattern(SIZE, 's');
    std::string middle = same;
    middle[MIDDLE] ^= 1;
    std::string last = same;
    last[SIZE - 1] ^= 1;
    for (int16_t mode : {MODE_FAST_ALIAS, MODE_FULL_ALIAS}) {
        reset_scan_data();
        root_c = 0;
        const uint32_t root = drive_root('C');
        add_file(root, "", "A1.BIN", same);
        add_file(root, "", "A2.BIN", same);
        add_file(root, "", "AMID.BIN", middle);
        add_file(root, "", "ALAST.BIN", last);
        add_file(root, "", "P1.BIN", same + "p");
        add_file(root, "", "PMID.BIN", middle + "p");
        add_file(root, "", "Q1.BIN", same + "qq");
        add_file(root, "", "QLAST.BIN", same + "qr");
        analyse(mode);
        EXPECT_EQ(sorted(groups()), (Groups{{"A1.BIN", "A2.BIN"}})) << mode;
    }
    // The program's own readers: whole-file CRCs and the byte comparison.
    EXPECT_EQ(file_crc("C:\\A1.BIN"), crc32_of(same.data(), SIZE));
    EXPECT_EQ(file_crc("C:\\AMID.BIN"), crc32_of(middle.data(), SIZE));
    EXPECT_EQ(file_crc("C:\\ALAST.BIN"), crc32_of(last.data(), SIZE));
    EXPECT_TRUE(files_equal("C:\\A1.BIN", "C:\\A2.BIN"));
    EXPECT_FALSE(files_equal("C:\\A1.BIN", "C:\\AMID.BIN"));
    EXPECT_FALSE(files_equal("C:\\A1.BIN", "C:\\ALAST.BIN"));
}

TEST_F(AnalysisTest, ListedCrcsOfTwoDefinitionsAreNeverCompared) {
    // Two members of one size whose full CRCs say equal and whose listed
    // checksums differ. From two definitions (two listers, two kinds of
    // checksum) the listed values tell nothing and the members are
    // grouped; within one definition they tell the members apart.
    const struct {
        int def_a, def_b;
        bool grouped;
    } cases[] = {{4, 5, true}, {4, 4, false}};
    for (const auto& c : cases) {
        reset_scan_data();
        root_c = 0;
        const uint32_t root = drive_root('C');
        for (int k = 0; k < 2; ++k) {
            const uint32_t address = add_record(root, k == 0 ? "M1.BIN" : "M2.BIN", 3000);
            FileRecord* r = map_file(address);
            r->full_crc = 0xABCDEF01u;
            r->set_full_crc_valid(true);
            r->set_archive_def(k == 0 ? c.def_a : c.def_b);
            r->listed_crc = k == 0 ? 0x1111u : 0x2222u;
            r->set_listed_crc_valid(true);
            vm_mark_changed(g_file_store, address);
        }
        analyse(MODE_FAST_ALIAS);
        EXPECT_EQ(g_dup_entry_count, c.grouped ? 2 : 0) << c.def_a << " " << c.def_b;
    }
}
