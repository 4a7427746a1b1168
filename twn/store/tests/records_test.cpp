// Record layouts, the placeholders, the index, the duplicate list and the
// paths rebuilt from parent links.
#include <cctype>
#include <cstddef>
#include <cstring>

#include "twn/store/tests/store_fixture.h"
#include "tests/support/cases.h"

using store_test::DriveFixture;

namespace {

// These tests pin the stored form of the scan's records and the helpers that make them, address
// them and turn them back into paths. Two plain tests check field offsets and flag bits. The rest
// run on a fixture that builds the four stores on a temporary C: drive and resets them before each
// test. A record is known by its byte address in its store: files point at a parent directory
// record, directories at theirs, and address 0 ends the chain. The index and duplicate stores hold
// lists of file record addresses. The stores and counters are globals, so each test relies on that
// reset.
TEST(RecordLayout, FileRecordOffsets) {
    EXPECT_EQ(offsetof(FileRecord, attrib), 0u);
    // A two-byte field at offset 1 means the record has no padding, so inserting or resizing a
    // field shifts every later offset.
    EXPECT_EQ(offsetof(FileRecord, time), 1u);
    EXPECT_EQ(offsetof(FileRecord, date), 3u);
    EXPECT_EQ(offsetof(FileRecord, size), 5u);
    EXPECT_EQ(offsetof(FileRecord, name), 13u);
    EXPECT_EQ(offsetof(FileRecord, parent), 26u);
    EXPECT_EQ(offsetof(FileRecord, full_crc), 30u);
    EXPECT_EQ(offsetof(FileRecord, head_crc), 34u);
    EXPECT_EQ(offsetof(FileRecord, listed_crc), 38u);
    EXPECT_EQ(offsetof(FileRecord, flags), 42u);
    EXPECT_EQ(offsetof(FileRecord, host), 44u);
    // Both kinds of directory record agree up to the start of the name, so host and name are found
    // at the same place in either.
    EXPECT_EQ(offsetof(DirRecord, host), 4u);
    EXPECT_EQ(offsetof(DirRecord, name), 8u);
    EXPECT_EQ(offsetof(LongDirRecord, host), 4u);
    EXPECT_EQ(offsetof(LongDirRecord, name), 8u);
}

TEST(RecordLayout, FlagBits) {
    FileRecord r{};
    r.set_tagged(true);
    // The unary plus hands over a copy of the value, since EXPECT_EQ takes references and a field
    // of a packed record cannot be bound to one.
    EXPECT_EQ(+r.flags, 0x0001);
    r.set_drive(25);
    // The drive sits above the tagged bit: 25 << 1 is 0x32, and with bit 0 still set the word is
    // 0x33.
    EXPECT_EQ(+r.flags, 0x0001 | (25 << 1));
    r.set_archive_def(ARCHIVE_DEF_NONE);
    // The "none" value fills all four bits of its field, 15 << 6 = 0x03C0, and that is what makes
    // is_member() false.
    EXPECT_EQ(r.flags & FR_ARCHIVE_DEF_MASK, 0x03C0);
    EXPECT_FALSE(r.is_member());
    // Going from 15 down to 9 shows that the setter clears the old bits first; merely OR-ing 9 in
    // would leave 15. The neighbouring drive and tagged bits must survive.
    r.set_archive_def(9);
    EXPECT_EQ(r.archive_def(), 9);
    EXPECT_EQ(r.drive(), 25);
    EXPECT_TRUE(r.tagged());
    r.set_has_arc_path(true);
    r.set_consumed(true);
    r.set_full_crc_valid(true);
    r.set_head_crc_valid(true);
    r.set_listed_crc_valid(true);
    EXPECT_EQ(r.flags & 0xFC00, FR_HAS_ARC_PATH | FR_CONSUMED | FR_FULL_CRC_VALID |
                                    FR_HEAD_CRC_VALID | FR_LISTED_CRC_VALID);
    r.set_tagged(false);
    r.set_drive(0);
    EXPECT_EQ(r.flags & (FR_TAGGED | FR_DRIVE_MASK), 0);
    EXPECT_EQ(r.archive_def(), 9);
    // Byte 42 holds bits 0-7: little-endian on the stored record.
    uint8_t bytes[sizeof r];
    r.flags = 0x1234;
    std::memcpy(bytes, &r, sizeof r);
    EXPECT_EQ(bytes[42], 0x34);
    EXPECT_EQ(bytes[43], 0x12);
}

class RecordsTest : public DriveFixture {
  protected:
    void SetUp() override {
        // The base set-up must come first: it maps C:, where the stores then create their swap
        // files. The base TearDown destroys the stores.
        DriveFixture::SetUp();
        ASSERT_EQ(create_record_stores(), 0);
        // Puts the placeholder records in place, so that no real directory or file record gets
        // address 0.
        reset_scan_data();
        // Drive numbers count from A: as 0, so 2 is C:. new_file_record takes the drive from this
        // global, not from the parent's path.
        g_scan_drive = 2;
    }

    static DosFindBlock block(const char* name, uint32_t size) {
        DosFindBlock b{};
        b.attrib = DOS_ATTR_ARCHIVE;
        b.time = 0x1234;
        b.date = 0x2345;
        b.size = size;
        // Twelve characters is a full 8.3 name with its dot; the zeroed block supplies the
        // terminator for shorter ones.
        std::strncpy(b.name, name, 12);
        return b;
    }
};

TEST_F(RecordsTest, StoresAreCreatedWithTheirGeometry) {
    EXPECT_EQ(vm_page_size(g_file_store), 4096);
    EXPECT_EQ(vm_page_size(g_dir_store), 1024);
    EXPECT_EQ(vm_page_size(g_dup_store), 1024);
    EXPECT_EQ(vm_page_size(g_index_store), 1024);
    // Numbering starts at 0 in the fresh folder and follows creation, so these names also pin the
    // order: file store first, index store last.
    EXPECT_STREQ(vm_swap_path(g_file_store), "C:\\VIRT0.TWN");
    EXPECT_STREQ(vm_swap_path(g_index_store), "C:\\VIRT3.TWN");
}

TEST_F(RecordsTest, FirstRealRecordsFollowThePlaceholders) {
    // Cleared by hand so that the 1 seen below can only come from the reset.
    g_state.rescan_needed = 0;
    reset_scan_data();
    EXPECT_EQ(g_state.rescan_needed, 1);
    EXPECT_EQ(g_dir_count, 0);
    EXPECT_EQ(g_file_count, 0u);
    uint32_t root = new_dir_record(0, "C:");
    // The directory placeholder takes one whole short record, which leaves 0 free to mean "no
    // parent".
    EXPECT_EQ(root, uint32_t{DIR_RECORD_SIZE});
    EXPECT_EQ(g_dir_count, 1);
    EXPECT_EQ(g_last_dir_addr, uint32_t{DIR_RECORD_SIZE});
    uint32_t f = new_file_record(root, block("A.TXT", 5));
    // The file store's placeholder is only 10 bytes long, not a full record.
    EXPECT_EQ(f, 10u);
    EXPECT_EQ(g_file_count, 1u);
    EXPECT_EQ(entry_at(g_index_store, 0), 10u);
    // This is the byte address of the last index entry. The index has no placeholder, so its first
    // entry lies at 0.
    EXPECT_EQ(g_last_index_addr, 0u);
}

TEST_F(RecordsTest, FileRecordsFillAPageThenMoveToTheNext) {
    uint32_t root = new_dir_record(0, "C:");
    std::vector<uint32_t> addresses;
    for (int i = 0; i < 250; ++i)
        addresses.push_back(new_file_record(root, block("F.DAT", i)));
    // The placeholder and as many records as fit the first page; the next
    // one starts the second page, which holds whole records only.
    const uint32_t first_page = (4096 - 10) / FILE_RECORD_SIZE;
    for (uint32_t i = 0; i < first_page; ++i)
        EXPECT_EQ(addresses[i], 10u + FILE_RECORD_SIZE * i);
    EXPECT_EQ(addresses[first_page], 4096u);
    // The second page has no placeholder, so it holds 4096 / FILE_RECORD_SIZE records and the one
    // after them opens the third page.
    EXPECT_EQ(addresses[first_page + 4096 / FILE_RECORD_SIZE], 8192u);
    EXPECT_EQ(g_file_count, 250u);
    EXPECT_EQ(entry_count(g_index_store), 250u);
    // Each record was given its loop number as size, so reading it through the index proves both
    // the order of entries and the contents.
    for (uint32_t k = 0; k < 250; ++k) {
        ASSERT_EQ(entry_at(g_index_store, k), addresses[k]);
        const FileRecord* r = map_file(addresses[k]);
        ASSERT_EQ(+r->size, k);
    }
}

TEST_F(RecordsTest, NewFileRecordCopiesTheFindBlockAndSetsFlags) {
    uint32_t root = new_dir_record(0, "D:");
    g_scan_drive = 3;
    uint32_t f = new_file_record(root, block("REPORT.DOC", 123456));
    const FileRecord* r = map_file(f);
    EXPECT_EQ(+r->attrib, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(+r->time, 0x1234);
    EXPECT_EQ(+r->date, 0x2345);
    EXPECT_EQ(+r->size, 123456u);
    EXPECT_STREQ(r->name, "REPORT.DOC");
    EXPECT_EQ(+r->parent, root);
    EXPECT_EQ(+r->drive(), 3);
    EXPECT_EQ(+r->archive_def(), ARCHIVE_DEF_NONE);
    // With the drive and archive fields masked out nothing may remain: a new record starts
    // untagged, unconsumed and with no CRC marked valid.
    EXPECT_EQ(+r->flags & ~(FR_DRIVE_MASK | FR_ARCHIVE_DEF_MASK), 0);
    EXPECT_EQ(+r->full_crc, 0u);
    EXPECT_EQ(+r->head_crc, 0u);
    // A size past 32 bits is kept whole.
    const uint64_t large = (uint64_t{5} << 30) + 7;
    // The find block's size has only 32 bits, so the third argument carries the true one, here
    // 5368709127, and takes the place of the block's 0xFFFFFFFF.
    const FileRecord* big = map_file(new_file_record(root, block("BIG.ISO", 0xFFFFFFFFu), large));
    EXPECT_EQ(+big->size, large);
}

TEST_F(RecordsTest, FileCountShownEveryEighth) {
    // Counting only; the display is the status window's.
    uint32_t root = new_dir_record(0, "C:");
    for (int i = 0; i < 17; ++i)
        new_file_record(root, block("X", 0));
    EXPECT_EQ(g_file_count, 17u);
}

TEST_F(RecordsTest, PathsOfDirectoriesAndFiles) {
    uint32_t root = new_dir_record(0, "C:");
    uint32_t dos = new_dir_record(root, "DOS");
    uint32_t util = new_dir_record(dos, "UTIL");
    // A long record holds a complete path in its own name and has parent 0, so dir_path has no
    // chain to climb for it.
    uint32_t path_root = new_long_dir_record(0, "C:");
    uint32_t path_dos = new_long_dir_record(0, "C:\\DOS\\BIN\\LONGER.DIR\\NAMES.ARE");
    uint32_t f = new_file_record(util, block("X.COM", 1));
    struct Case {
        uint32_t dir;
        const char* path;
    } cases[] = {
        {0, ""},
        {root, "C:\\"},
        {util, "C:\\DOS\\UTIL\\"},
        {path_root, "C:\\"},
        {path_dos, "C:\\DOS\\BIN\\LONGER.DIR\\NAMES.ARE\\"},
    };
    for_each_case(cases, &Case::dir,
                  [&](const Case& c) { EXPECT_EQ(dir_path(c.dir), c.path) << c.dir; });
    EXPECT_EQ(file_path(f), "C:\\DOS\\UTIL\\X.COM");
    // For a file outside an archive, display_path gives the directory alone, without the file
    // name.
    EXPECT_EQ(display_path(f), "C:\\DOS\\UTIL\\");
    // Short and long directory records both count; the placeholder does not.
    EXPECT_EQ(g_dir_count, 5);
}

// A chain of any depth gives its whole DOS and host paths: one name a
// level is all the records keep.
TEST_F(RecordsTest, PathsOfAnyDepth) {
    uint32_t dir = new_dir_record(0, "C:", "/top");
    std::string dos = "C:\\", host = "/top/";
    // The names run from L0 to L999, which makes a DOS path of 4893 characters, so a fixed path
    // buffer of the usual size would not do.
    for (int level = 0; level < 1000; ++level) {
        const std::string name = "L" + std::to_string(level);
        dir = new_dir_record(dir, name.c_str(), ("l" + std::to_string(level)).c_str());
        dos += name + "\\";
        host += "l" + std::to_string(level) + "/";
    }
    EXPECT_EQ(dir_path(dir), dos);
    EXPECT_EQ(dir_host_path(dir), host);
    DosFind found;
    found.found = block("DEEP.TXT", 4);
    found.host_name = "deep.txt";
    // This overload takes the host name along with the find block; host_path needs it, as the host
    // spelling differs from the DOS one.
    const uint32_t f = new_file_record(dir, found);
    EXPECT_EQ(file_path(f), dos + "DEEP.TXT");
    EXPECT_EQ(host_path(f), host + "deep.txt");
}

// A directory part longer than the record's field comes back whole.
TEST_F(RecordsTest, LongArchivePathsComeBackWhole) {
    uint32_t root = new_dir_record(0, "C:");
    uint32_t zip = new_dir_record(root, "A.ZIP");
    std::string long_dir;
    for (int level = 0; level < 20; ++level)
        long_dir += "dir" + std::to_string(level) + "/";
    long_dir += "end";
    // The name comes to 113 characters; the check keeps the test meaningful, since 67 still fit
    // the field.
    ASSERT_GT(long_dir.size(), 67u);
    std::string upper = long_dir;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const uint32_t long_path = new_arc_path_record(zip, long_dir.c_str());
    EXPECT_EQ(dir_name(long_path), upper);
    uint32_t deep_addr = 0;
    // A member is built by hand in steps: allocate, fill in, mark changed, count. Without the
    // mark, a page pushed out of memory would not be written and the fields would be lost.
    FileRecord* d = alloc_file_record(&deep_addr);
    std::strcpy(d->name, "Y.C");
    d->parent = long_path;
    d->set_has_arc_path(true);
    d->set_archive_def(0);
    vm_mark_changed(g_file_store, deep_addr);
    count_file_record();
    EXPECT_EQ(display_path(deep_addr), "C:\\A.ZIP\\ -> " + upper);
    EXPECT_EQ(member_name_in_archive(deep_addr), upper + "\\Y.C");
    // A name of exactly 67 characters is its own.
    const std::string exact(67, 'E');
    EXPECT_EQ(dir_name(new_arc_path_record(zip, exact.c_str())), exact);
}

TEST_F(RecordsTest, ArchiveMemberPaths) {
    uint32_t root = new_dir_record(0, "C:");
    uint32_t arc = new_dir_record(root, "ARC");
    uint32_t zip = new_dir_record(arc, "A.ZIP");
    // SRC/LIB/X.C: an archive-path record under the archive record.
    uint32_t arc_path = new_arc_path_record(zip, "src/lib");
    EXPECT_EQ(dir_name(arc_path), "SRC/LIB");
    uint32_t member_addr = 0;
    FileRecord* m = alloc_file_record(&member_addr);
    ASSERT_NE(m, nullptr);
    std::strcpy(m->name, "X.C");
    m->parent = arc_path;
    // The flag tells that the parent is an archive-path record, with the archive's own record one
    // level further up. The plain member below hangs directly on the archive and leaves it clear.
    m->set_has_arc_path(true);
    m->set_archive_def(0);
    vm_mark_changed(g_file_store, member_addr);
    count_file_record();

    uint32_t plain_addr = 0;
    FileRecord* p = alloc_file_record(&plain_addr);
    std::strcpy(p->name, "X.C");
    p->parent = zip;
    p->set_archive_def(0);
    vm_mark_changed(g_file_store, plain_addr);
    count_file_record();

    EXPECT_EQ(display_path(member_addr), "C:\\ARC\\A.ZIP\\ -> SRC/LIB");
    EXPECT_EQ(display_path(plain_addr), "C:\\ARC\\A.ZIP\\");
    // The path inside the archive keeps its forward slashes; only the join to the file name adds a
    // backslash.
    EXPECT_EQ(member_name_in_archive(member_addr), "SRC/LIB\\X.C");
    EXPECT_EQ(member_name_in_archive(plain_addr), "X.C");
    // No trailing backslash here, unlike display_path, because the result names the archive file
    // itself.
    EXPECT_EQ(archive_file_path(member_addr), "C:\\ARC\\A.ZIP");
    EXPECT_EQ(archive_file_path(plain_addr), "C:\\ARC\\A.ZIP");
    EXPECT_EQ(g_dir_count, 3); // archive-path records are not counted
    EXPECT_EQ(g_file_count, 2u);
    EXPECT_EQ(entry_count(g_index_store), 2u);
}

TEST_F(RecordsTest, LongNamesSurviveManyPages) {
    // Enough records to page the 5 x 1024 directory store many times; a
    // long record at a page end moves to the next page whole.
    uint32_t root = new_dir_record(0, "C:");
    std::vector<std::pair<uint32_t, std::string>> made;
    for (int i = 0; i < 400; ++i) {
        std::string name = "C:\\PATH" + std::to_string(i) + "\\WITH\\A\\RATHER\\LONG\\NAME";
        uint32_t a = (i % 3 == 0) ? new_long_dir_record(0, name.c_str())
                                  : new_dir_record(root, std::to_string(i).c_str());
        made.emplace_back(a, (i % 3 == 0) ? name : std::to_string(i));
        // The address within its page plus the record's size may reach 1024 but not pass it, as a
        // mapped record must lie in one page.
        ASSERT_EQ((a & 1023) + ((i % 3 == 0) ? LONG_DIR_RECORD_SIZE : DIR_RECORD_SIZE) <= 1024,
                  true)
            << a;
    }
    // Names are checked only after all 400 records exist, so early ones may have to come back from
    // the swap file.
    for (auto& [address, name] : made)
        EXPECT_EQ(dir_name(address), name);
    EXPECT_EQ(dir_path(made[1].first), "C:\\1\\");
    EXPECT_EQ(g_dir_count, 401);
}

TEST_F(RecordsTest, DuplicateListAndItsReset) {
    uint32_t root = new_dir_record(0, "C:");
    uint32_t f[5];
    for (uint32_t& a : f)
        a = new_file_record(root, block("A", 1));
    // The 0 can stand between two runs of files because no file record has that address. It counts
    // as an entry but not as a file, hence 6 and 5 below.
    for (uint32_t v : {f[0], f[1], 0u, f[2], f[3], f[4]})
        append_entry(g_dup_store, v);
    EXPECT_EQ(entry_count(g_dup_store), 6u);
    EXPECT_EQ(entry_at(g_dup_store, 2), 0u);
    EXPECT_EQ(entry_at(g_dup_store, 5), f[4]);
    set_entry_at(g_dup_store, 0, f[1]);
    EXPECT_EQ(entry_at(g_dup_store, 0), f[1]);
    set_entry_at(g_dup_store, 6, 99); // past the list: ignored
    EXPECT_EQ(entry_count(g_dup_store), 6u);

    // The totals are set by hand so that clearing has something to zero in each of them.
    g_dup_entry_count = 6;
    g_dup_file_count = 5;
    g_dup_bytes = 5;
    g_dup_bytes_by_drive[2] = 5;
    clear_duplicate_list();
    EXPECT_EQ(entry_count(g_dup_store), 0u);
    EXPECT_EQ(g_dup_entry_count, 0);
    EXPECT_EQ(g_dup_file_count, 0);
    EXPECT_EQ(g_dup_bytes, 0u);
    EXPECT_EQ(g_dup_bytes_by_drive[2], 0u);
    // The index is untouched by clearing the list.
    EXPECT_EQ(entry_count(g_index_store), 5u);
}

TEST_F(RecordsTest, DupAndIndexExchangeRoles) {
    int dup = g_dup_store, index = g_index_store;
    swap_dup_index_stores();
    EXPECT_EQ(g_dup_store, index);
    EXPECT_EQ(g_index_store, dup);
    // A second exchange restores the first assignment, so the swap is its own inverse.
    swap_dup_index_stores();
    EXPECT_EQ(g_dup_store, dup);
}

TEST_F(RecordsTest, ResetEmptiesTheTables) {
    uint32_t root = new_dir_record(0, "C:");
    new_file_record(root, block("A", 1));
    reset_scan_data();
    EXPECT_EQ(entry_count(g_index_store), 0u);
    EXPECT_EQ(vm_end(g_dir_store), uint32_t{DIR_RECORD_SIZE});
    EXPECT_EQ(vm_end(g_file_store), 10u);
    // The first directory gets the same address as before the reset, so addresses kept from an
    // earlier scan must not be used afterwards.
    EXPECT_EQ(new_dir_record(0, "C:"), uint32_t{DIR_RECORD_SIZE});
}

TEST_F(RecordsTest, DestroyRemovesSwapFiles) {
    EXPECT_TRUE(c_drive.exists("virt0.twn"));
    // TearDown calls this again after the test, so it has to accept stores that are already gone.
    destroy_record_stores();
    EXPECT_EQ(g_file_store, -1);
    for (const char* f : {"virt0.twn", "virt1.twn", "virt2.twn", "virt3.twn"})
        EXPECT_FALSE(c_drive.exists(f)) << f;
}

} // namespace
