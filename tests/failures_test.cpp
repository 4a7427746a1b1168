// Whole-program tests of failures that must look like failures: a list or a
// settings file on a full disk, and files a scan cannot record.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/settings_file.h"

namespace {

// C: the working directory with a valid TWN.SAV, D: a tree whose list is
// some 20 KB (150 groups of two).
struct Fixture {
    TempTree t;
    Fixture() {
        t.mkdir("work");
        for (int i = 0; i < 150; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            t.write("tree/a/" + name, "one");
            t.write("tree/b/" + name, "two");
        }
        settings_file::write_settings(t, {}, "work/twn.sav");
    }
    TwnOptions batch(const std::string& list, const std::string& extra_drive = "") const {
        TwnOptions o;
        o.args = {"/d=d", "/lw=" + list};
        o.cwd = t.path + "/work";
        o.env = {"TWNDRIVES=C=" + t.path + "/work;D=" + t.path + "/tree" + extra_drive,
                 "TWNCFG=C:\\"};
        return o;
    }
};

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(FullDisk, BatchListThatCannotBeWrittenWholeFails) {
    // A file size limit: the list stops at 16 KiB (the swap files stay
    // below it).
    {
        Fixture f;
        TwnOptions o = f.batch("C:\\LIST.TXT");
        o.file_size_limit = 16384;
        const TwnRun r = run_twn(o);
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_TRUE(has_line(r.err, "Problem writing C:\\LIST.TXT")) << r.err;
        // A list that is not whole is no list: the file goes.
        EXPECT_FALSE(f.t.exists("work/list.txt"));
    }
    // Appended to, the file keeps what it held and no more.
    {
        Fixture f;
        f.t.write("work/list.txt", "an earlier list\n");
        TwnOptions o = f.batch("C:\\LIST.TXT");
        o.args[1] = "/la=C:\\LIST.TXT";
        o.file_size_limit = 16384;
        const TwnRun r = run_twn(o);
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_TRUE(has_line(r.err, "Problem writing C:\\LIST.TXT")) << r.err;
        EXPECT_EQ(f.t.read("work/list.txt"), "an earlier list\n");
    }
    // The JSON list of a batch run alike.
    {
        Fixture f;
        TwnOptions o = f.batch("");
        o.args = {"/d=d", "/j=C:\\LIST.JSN"};
        o.file_size_limit = 16384;
        const TwnRun r = run_twn(o);
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_TRUE(has_line(r.err, "Problem writing C:\\LIST.JSN")) << r.err;
        EXPECT_FALSE(f.t.exists("work/list.jsn"));
    }
    // Without a limit the same run ends with 0 and a whole list.
    {
        Fixture f;
        const TwnRun r = run_twn(f.batch("C:\\LIST.TXT"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_GT(f.t.read("work/list.txt").size(), 16384u);
    }
    // A file system that is full: a small tmpfs, which only root can mount.
    Fixture f;
    const std::string mnt = f.t.mkdir("small");
    if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=8k") != 0) {
        std::printf("note: no tmpfs of 8 KiB could be mounted (needs root); the file size "
                    "limit above stood for the full disk\n");
        return;
    }
    const TwnRun r = run_twn(f.batch("L:\\LIST.TXT", ";L=" + mnt));
    struct stat st {};
    const bool listed = stat((mnt + "/list.txt").c_str(), &st) == 0;
    umount(mnt.c_str());
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_TRUE(has_line(r.err, "Problem writing L:\\LIST.TXT")) << r.err;
    EXPECT_FALSE(listed) << st.st_size;
}

// Directories this user may not read or search are passed over, counted
// and told at the end of the scan, as the directories too deep are: the
// files below them are missing from the list.
TEST(Unreadable, DirectoriesThatCannotBeReadAreTold) {
    Fixture f;
    for (const char* d : {"noread", "nosearch"})
        f.t.write(std::string("tree/") + d + "/file0.txt", "hidden from the scan");
    chmod((f.t.path + "/tree/noread").c_str(), 0300);   // searched, not listed
    chmod((f.t.path + "/tree/nosearch").c_str(), 0600); // listed, not entered
    TwnOptions o = f.batch("C:\\LIST.TXT");
    if (geteuid() == 0) {
        // Root reads everything: the run goes as nobody, on a tree it may
        // read and a working directory it may write.
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        char bin[PATH_MAX];
        ASSERT_NE(realpath(twn_binary().c_str(), bin), nullptr);
        o.program = f.t.write("as_nobody", std::string("#!/bin/sh\nexec setpriv --reuid=65534 "
                                                       "--regid=65534 --clear-groups ") +
                                               bin + " \"$@\"\n");
        chmod(o.program.c_str(), 0755);
        for (const char* d : {"", "/tree", "/tree/a", "/tree/b"})
            chmod((f.t.path + d).c_str(), 0755);
        chmod((f.t.path + "/work").c_str(), 0777);
    }
    const TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has_line(r.err, "2 directories that could not be read passed over")) << r.err;
    const std::string list = f.t.read("work/list.txt");
    EXPECT_EQ(list.find("NOREAD"), std::string::npos);
    EXPECT_NE(list.find("FILE0.TXT"), std::string::npos); // the readable pair
    chmod((f.t.path + "/tree/noread").c_str(), 0755);
    chmod((f.t.path + "/tree/nosearch").c_str(), 0755);
}

// A link at the list's name leads anywhere, even outside every drive:
// appending refuses it as writing over does, and so does the JSON list.
TEST(OutputFiles, ALinkAtTheListNameIsRefused) {
    for (const char* option : {"/la=", "/lw=", "/j="}) {
        SCOPED_TRACE(option);
        Fixture f;
        const std::string outside = f.t.write("outside.txt", "not TWN's\n");
        ASSERT_EQ(symlink(outside.c_str(), (f.t.path + "/work/list.txt").c_str()), 0);
        TwnOptions o = f.batch("C:\\LIST.TXT");
        o.args[1] = std::string(option) + "C:\\LIST.TXT";
        const TwnRun r = run_twn(o);
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        EXPECT_NE((r.out + r.err).find("Bad output filename."), std::string::npos) << r.out;
        EXPECT_EQ(f.t.read("outside.txt"), "not TWN's\n");
    }
}

TEST(FullDisk, SettingsFileThatCannotBeWrittenWholeIsAFailure) {
    // Batch mode: the message and exit 2, as for a file that cannot be
    // created, and no file of the wrong length.
    {
        Fixture f;
        unlink((f.t.path + "/work/twn.sav").c_str());
        TwnOptions o = f.batch("C:\\LIST.TXT");
        o.file_size_limit = 4096;
        const TwnRun r = run_twn(o);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // Standard output, a pipe here, holds nothing but a list.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(has_line(r.err, "Can't access C:\\TWN.SAV")) << r.err;
        EXPECT_FALSE(f.t.exists("work/twn.sav"));
        EXPECT_FALSE(f.t.exists("work/list.txt"));
    }
    // Interactively: an alert (one key), the run goes on, no file left.
    Fixture f;
    unlink((f.t.path + "/work/twn.sav").c_str());
    TwnOptions o = f.batch("");
    o.args = {"/d=d"};
    o.script = "@screen Esc Alt-X y";
    o.file_size_limit = 4096;
    const TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("Can't access C:\\TWN.SAV"), std::string::npos) << r.screens[0];
    EXPECT_TRUE(has_line(r.err, "Can't access C:\\TWN.SAV")) << r.err;
    EXPECT_FALSE(f.t.exists("work/twn.sav"));
}

TEST(FullDisk, SettingsFileOnAFullFileSystemIsAFailure) {
    // The disk fills while the settings file is written: a small tmpfs,
    // which only root can mount, takes 8 KiB of its 9210 bytes. A write
    // that takes fewer bytes fails no call, and must still be a failure:
    // exit 2, no file of the wrong length, and the list the user has is
    // not written over.
    Fixture f;
    const std::string mnt = f.t.mkdir("small");
    if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=8k") != 0) {
        std::printf("note: no tmpfs of 8 KiB could be mounted (needs root)\n");
        return;
    }
    f.t.write("work/list.txt", "the user's list\n");
    TwnOptions o = f.batch("C:\\LIST.TXT", ";S=" + mnt);
    o.env.back() = "TWNCFG=S:\\";
    const TwnRun r = run_twn(o);
    struct stat st {};
    const bool left =
        stat((mnt + "/TWN.SAV").c_str(), &st) == 0 || stat((mnt + "/twn.sav").c_str(), &st) == 0;
    umount(mnt.c_str());
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_TRUE(has_line(r.err, "Can't access S:\\TWN.SAV")) << r.err;
    EXPECT_FALSE(left);
    const std::string list = f.t.read("work/list.txt");
    EXPECT_TRUE(list == "the user's list\n") << list.substr(0, 200);
}

TEST(LargeFiles, FilesOf4GiBAndMoreAreListedLikeAnyOther) {
    Fixture f;
    // Sparse files: two of 4 GiB, two of 4 GiB - 1, and two of 20 GB under
    // equal names: all grouped, nothing reported, each size written whole.
    for (const char* rel : {"tree/a/big.iso", "tree/b/big.iso"})
        ASSERT_EQ(truncate(f.t.write(rel, "").c_str(), 0x100000000LL), 0);
    for (const char* rel : {"tree/a/edge.bin", "tree/b/edge.bin"})
        ASSERT_EQ(truncate(f.t.write(rel, "").c_str(), 0xFFFFFFFFLL), 0);
    for (const char* rel : {"tree/a/huge.img", "tree/b/huge.img"})
        ASSERT_EQ(truncate(f.t.write(rel, "").c_str(), 20000000000LL), 0);
    const TwnRun r = run_twn(f.batch("C:\\LIST.TXT"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string list = f.t.read("work/list.txt");
    EXPECT_NE(list.find("BIG.ISO       4294967296"), std::string::npos) << list;
    EXPECT_NE(list.find("EDGE.BIN      4294967295"), std::string::npos) << list;
    // Eleven digits: the row is one character longer, the others stay.
    EXPECT_NE(list.find("HUGE.IMG      20000000000  "), std::string::npos) << list;
}

TEST(DeepDirectories, CopiesBelowTheOldPathLimitAreFound) {
    Fixture f;
    // D:\D0000001\...\D0000006 is 56 characters; each ABCDEFGH.IJK below it
    // makes 69, one more than a DOS path holds: the copies inside are found
    // and the list carries their whole paths.
    std::string rel = "tree";
    for (int level = 1; level <= 6; ++level)
        rel += "/d000000" + std::to_string(level);
    f.t.write(rel + "/abcdefgh.ijk/copy.txt", "one");
    f.t.write(rel + "/abcdefgh.ijx/copy.txt", "one");
    const TwnRun r = run_twn(f.batch("C:\\LIST.TXT"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string list = f.t.read("work/list.txt");
    const std::string dir = "D:\\D0000001\\D0000002\\D0000003\\D0000004\\D0000005\\D0000006\\";
    EXPECT_NE(list.find(dir + "ABCDEFGH.IJK\\\n"), std::string::npos) << list;
    EXPECT_NE(list.find(dir + "ABCDEFGH.IJX\\\n"), std::string::npos) << list;
}

} // namespace
