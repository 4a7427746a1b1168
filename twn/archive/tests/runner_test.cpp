// The runner and the archive operations with a program that prints its
// arguments: command lines in both orders, the archive path's separator,
// the extractor's output path, the duplicate-list entry operations, the
// single-drive byte and the screen put back after a full-screen run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "platform/dos/dos.h"
#include "platform/headless/headless.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/scan/members.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "winlib/winlib.h"

using namespace archive_test;

namespace {

class RunnerTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // ECHOARGS prints each argument on a line, host paths made relative
        // to the tree so the test can compare them.
        write_file("echoargs", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"${a#" +
                                   World::root.string() + "/}\"; done\n");
        fs::permissions(World::c() / "echoargs", fs::perms::owner_all);
        ArchiveDefinition& d = g_archive_definitions[1];
        for (int s = 0; s < 4; ++s)
            std::strcpy(d.program[s].exe, "C:\\ECHOARGS");
        d.order[LISTER] = int16_t(build_template(d.program[LISTER].template_, "-v %1", 1));
        d.order[DELETER] = int16_t(build_template(d.program[DELETER].template_, "-d %1 %2", 2));
        d.order[EXTRACTOR] = int16_t(build_template(d.program[EXTRACTOR].template_, "%2 %1", 2));
    }
    std::string captured() { return read_file(World::w() / "redir0.twn"); }
};

} // namespace

TEST_F(RunnerTest, CommandLinesOfTheArchiveOperations) {
    write_file("arc/A.ZIP", "x");
    char archive[] = "C:\\ARC\\A.ZIP\\";
    EXPECT_EQ(run_lister(RunMode::CAPTURE, 1, archive), RUN_OK);
    EXPECT_EQ(captured(), "-v\nc/arc/A.ZIP\n");
    EXPECT_STREQ(archive, "C:\\ARC\\A.ZIP\\"); // the caller's path keeps its separator

    EXPECT_EQ(run_deleter(RunMode::CAPTURE, 1, archive, "SRC\\X.C"), RUN_OK);
    EXPECT_EQ(captured(), "-d\nc/arc/A.ZIP\nSRC/X.C\n");

    // Order -1 (from "%2 %1"): the member first, then the archive.
    char out[DOS_PATH_FIELD];
    EXPECT_EQ(run_extractor(RunMode::CAPTURE, 1, archive, "SRC/X.C", "W:\\T1", out), RUN_OK);
    EXPECT_EQ(captured(), "SRC/X.C\nc/arc/A.ZIP\n");
    EXPECT_STREQ(out, "W:\\T1\\X.C");
    // The extractor ran in the destination; the current directory is back.
    char cwd[DOS_PATH_FIELD];
    dos_getcwd(-1, cwd);
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_STREQ(cwd, "");

    // A name with a blank reaches the program as one argument.
    EXPECT_EQ(run_deleter(RunMode::CAPTURE, 1, archive, "MY FILE.TXT"), RUN_OK);
    EXPECT_EQ(captured(), "-d\nc/arc/A.ZIP\nMY FILE.TXT\n");
}

TEST_F(RunnerTest, EntryOperationsOnTheDuplicateList) {
    write_file("arc/A.ZIP", "x");
    uint32_t root = new_dir_record(0, "C:");
    uint32_t arc = new_dir_record(new_dir_record(root, "ARC"), "A.ZIP");
    MemberFields f;
    f.size = 5;
    uint32_t plain = new_member_record(arc, "TOP.TXT", "", f, 1);
    uint32_t nested = new_member_record(arc, "X.C", "src/lib", f, 1);
    append_entry(g_dup_store, plain);
    append_entry(g_dup_store, 0);
    append_entry(g_dup_store, nested);
    g_dup_entry_count = 3;

    char out[DOS_PATH_FIELD] = "junk";
    EXPECT_EQ(extract_entry(3, out, "W:\\T2"), ENTRY_BEYOND_LIST);
    EXPECT_EQ(extract_entry(1, out, "W:\\T2"), ENTRY_SEPARATOR);
    EXPECT_EQ(extract_entry(2, out, "W:\\T2"), ENTRY_DONE);
    EXPECT_STREQ(out, "W:\\T2\\X.C");
    EXPECT_EQ(captured(), "SRC/LIB/X.C\nc/arc/A.ZIP\n");
    // The test deleter only notes its words: the archive is the same after
    // it, so the member is still there and is not taken for deleted.
    EXPECT_EQ(delete_archived_entry(0), ENTRY_NOT_DELETED);
    EXPECT_EQ(captured(), "-d\nc/arc/A.ZIP\nTOP.TXT\n");
    std::string path;
    EXPECT_EQ(entry_path(2, &path), ENTRY_DONE);
    EXPECT_EQ(path, "C:\\ARC\\A.ZIP\\SRC/LIB\\X.C");
    EXPECT_EQ(entry_path(1, &path), ENTRY_SEPARATOR);
    EXPECT_EQ(display_path(nested), "C:\\ARC\\A.ZIP\\ -> SRC/LIB");

    // An extractor that cannot be started.
    std::strcpy(g_archive_definitions[1].program[EXTRACTOR].exe, "C:\\GONE");
    EXPECT_EQ(extract_entry(2, out, "W:\\T2"), ENTRY_CANNOT_START);
    g_dup_entry_count = 0;
}

TEST_F(RunnerTest, ACopyThatIsASecondHardLinkIsRemoved) {
    // An extractor that leaves, under the member's name, a second hard
    // link of a file outside the temporary directory: a copy that is not
    // the extractor's own is never opened, and the link goes (not the file
    // it shares, whose contents a comparison must never read or change).
    write_file("OUTSIDE.TXT", "outside\n");
    write_file("linker", "#!/bin/sh\nln \"" + (World::c() / "OUTSIDE.TXT").string() + "\" X.C\n");
    fs::permissions(World::c() / "linker", fs::perms::owner_all);
    std::strcpy(g_archive_definitions[1].program[EXTRACTOR].exe, "C:\\LINKER");
    write_file("arc/A.ZIP", "x");
    char out[DOS_PATH_FIELD];
    EXPECT_EQ(run_extractor(RunMode::CAPTURE, 1, "C:\\ARC\\A.ZIP", "X.C", "W:\\T1", out), RUN_OK);
    EXPECT_FALSE(dos_name_taken(out)) << out;
    EXPECT_TRUE(fs::is_empty(World::w() / "t1"));
    EXPECT_EQ(read_file(World::c() / "OUTSIDE.TXT"), "outside\n");
    EXPECT_EQ(fs::hard_link_count(World::c() / "OUTSIDE.TXT"), 1u);
}

TEST_F(RunnerTest, SingleDiskDriveByteForDiskettes) {
    g_state.floppy_count = 1;
    pc_bda_write(0x104, 0);
    char out[DOS_PATH_FIELD];
    // B: is never mapped here, so nothing runs, but the byte is set first.
    EXPECT_EQ(run_extractor(RunMode::CAPTURE, 1, "C:\\A.ZIP", "X.C", "B:\\TMP", out),
              RUN_CANNOT_START);
    EXPECT_EQ(pc_bda_read(0x104), 1);
    EXPECT_EQ(dos_get_drive(), 2);
    g_state.floppy_count = 2;
    pc_bda_write(0x104, 0);
    run_extractor(RunMode::CAPTURE, 1, "C:\\A.ZIP", "X.C", "A:\\TMP", out);
    EXPECT_EQ(pc_bda_read(0x104), 0);
    g_state.floppy_count = 0;
}

TEST_F(RunnerTest, FullScreenRunsPutTheScreenBack) {
    pc_init();
    uint8_t* v = video_memory();
    for (int i = 0; i < PC_VIDEO_BYTES; ++i)
        v[i] = uint8_t(i * 7 + 3);
    uint8_t before[PC_VIDEO_BYTES];
    std::memcpy(before, v, sizeof before);
    pc_headless_set_script("x");
    EXPECT_EQ(run_program(RunMode::PAUSE, "C:\\ECHOARGS", "hello"), RUN_OK);
    EXPECT_EQ(std::memcmp(before, v, sizeof before), 0);
    EXPECT_EQ(run_program(RunMode::SHELL, "C:\\ECHOARGS"), RUN_OK);
    EXPECT_EQ(std::memcmp(before, v, sizeof before), 0);
    EXPECT_EQ(run_program(RunMode::SHELL, "C:\\NOT_THERE"), RUN_CANNOT_START);
    EXPECT_EQ(std::memcmp(before, v, sizeof before), 0);
}
