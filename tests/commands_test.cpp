// Whole-program tests of the Duplicate Window's file commands, the drive
// windows, the viewer, help, the results browser and the shell: the real
// build/twn on small fixture trees, driven by key scripts.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/temporaries.h"
#include "tests/support/settings_file.h"
#include "tests/support/host_screen.h"
#include "twn/archive/archive.h"

namespace {

using namespace host_screen;

// The Duplicate Window row (0..13) of the cursor bar in an attribute dump
// (0x1E, or 0x9E on the marked file), -1 when no row has it.
int cursor_row(const std::string& attrs) {
    const auto rows = lines_of(attrs);
    for (int r = 0; r < 14 && 10 + r < int(rows.size()); ++r) {
        const std::string a = rows[10 + r].substr(10, 2);
        if (a == "1E" || a == "9E") return r;
    }
    return -1;
}

// Drive C: is the tree under test; W: holds the program's own files (the
// working disk, the settings file) and the helper scripts, and is not
// scanned.
struct Fixture {
    TempTree t;
    Fixture() {
        t.mkdir("c");
        t.mkdir("w");
        t.mkdir("out");
    }
    std::string c(const std::string& rel) const { return "c/" + rel; }
    std::string extra_drives; // ";Z=/" and the like
    // A helper script in W:, executable.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string p = t.write("w/" + name, "#!/bin/sh\n" + body);
        chmod(p.c_str(), 0755);
        return p;
    }
    TwnRun run(const std::string& keys, std::vector<std::string> args = {},
               std::vector<std::string> env = {}) const {
        TwnOptions o;
        o.args = {"/d=C", "/w=W"};
        for (auto& a : args)
            o.args.push_back(a);
        o.cwd = t.path + "/w";
        o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w" + extra_drives, "TWNCFG=W:\\"};
        for (auto& e : env)
            o.env.push_back(e);
        o.script = keys;
        return run_twn(o);
    }
    // The files below c/, the program's temporaries excluded.
    std::vector<std::string> tree() const {
        std::vector<std::string> out;
        for (const auto& n : t.list())
            if (n.rfind("c/", 0) == 0 && n != "c/") out.push_back(n.substr(2));
        return out;
    }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& n : t.list())
            if (is_temporary(n)) out.push_back(n);
        return out;
    }
};

// ------------------------------------------------------------- compares

// Name mode groups, in list order: LATE.BIN (0, 1), SAME20K.BIN (3, 4),
// SAME511.BIN (6, 7), SIZE.BIN (9, 10), separators at 2, 5 and 8.
struct CompareTree : Fixture {
    CompareTree() {
        std::string big(20000, 'x');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char('a' + i * 7 % 26);
        std::string late = big;
        late[19999] = '!';
        std::string small(511, 'q');
        t.write(c("a/late.bin"), big);
        t.write(c("b/late.bin"), late);
        t.write(c("a/same20k.bin"), big);
        t.write(c("b/same20k.bin"), big);
        t.write(c("a/same511.bin"), small);
        t.write(c("b/same511.bin"), small);
        t.write(c("a/size.bin"), "0123456789");
        t.write(c("b/size.bin"), "0123456789A");
    }
};

std::string downs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += " Down";
    return s;
}

TEST(CommandsTest, CompareCodesGiveTheirMessages) {
    CompareTree f;
    struct Case {
        std::string keys, message;
    } cases[] = {
        {"F7", "No file is marked."},
        {"F", "No file is marked."},
        {"F6 F7", "Why compare a file to itself ?"},
        {"F6 F", "Why compare a file to itself ?"},
        {"F6" + downs(2) + " F7", "That's not a file !"},
        {"F6" + downs(2) + " F", "That's not a file !"},
        {"F6 Down F7", "Files are not equal."},
        {downs(3) + " F6 Down F7", "Files are the same."},
        {downs(6) + " F6 Down F7", "Files are the same."},
        {downs(9) + " F6 Down F7", "Different size files can't be the same."},
        // The default compare program, FC.EXE, does not exist here.
        {"F6 Down F", "Problem running FC.EXE. Check FC.EXE Laws under setup."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        TwnRun r = f.run("F5 " + k.keys + " @screen Space Alt-X y");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_TRUE(shows(r.screens[0], k.message)) << r.screens[0];
    }
    EXPECT_TRUE(f.temporaries().empty());
}

// Esc in the progress window of a byte compare ends it without a verdict,
// and the stop is not left standing: the next compare runs to its end.
TEST(CommandsTest, ByteCompareStoppedByEscThenRunAgain) {
    Fixture f;
    const std::string data(1 << 20, 'z');
    f.t.write(f.c("a/big.bin"), data);
    f.t.write(f.c("b/big.bin"), data);
    TwnRun r = f.run("F5 F6 Down F7 !Esc @screen F7 @screen Space Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_FALSE(shows(r.screens[0], "Files are")) << r.screens[0];
    EXPECT_FALSE(shows(r.screens[0], "[ Progress ]")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "BIG.BIN")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Files are the same.")) << r.screens[1];
}

TEST(CommandsTest, CompareThroughTheOutsideProgram) {
    CompareTree f;
    // Prints only when the files differ, so equal files give no output.
    f.script("fcm", "name() { echo \"$(basename \"$(dirname \"$1\")\")/$(basename \"$1\")\"; }\n"
                    "cmp -s \"$1\" \"$2\" || echo \"differ: $(name \"$1\") $(name \"$2\")\"\n");
    // FC.EXE Laws: the program, its parameters (the current file first), no
    // screen save; Esc leaves the editor and writes TWN.SAV.
    const std::string laws = "C \"W:\\FCM\" Enter \"%2 %1\" Enter Enter Esc ";
    TwnRun r = f.run(laws + "F5 F6 Down F @screen Esc @screen R @screen Esc " + downs(2) +
                     " F6 Down F @screen Space R @screen Space Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 5u);
    // The viewer shows the program's output.
    EXPECT_TRUE(shows(r.screens[0], "differ: b/late.bin a/late.bin")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "Line :")) << r.screens[0];
    EXPECT_FALSE(shows(r.screens[1], "differ:"));
    // See Results browses the same output.
    EXPECT_TRUE(shows(r.screens[2], "Output from last spawned program")) << r.screens[2];
    EXPECT_TRUE(shows(r.screens[2], "differ: b/late.bin a/late.bin")) << r.screens[2];
    EXPECT_TRUE(shows(r.screens[3], "FC.EXE produced no results.")) << r.screens[3];
    EXPECT_TRUE(shows(r.screens[4], "No output available")) << r.screens[4];

    // The definition was saved: the next run uses it at once.
    TwnRun again = f.run("F5 F6 Down F @screen Esc Alt-X y");
    ASSERT_EQ(again.screens.size(), 1u);
    EXPECT_TRUE(shows(again.screens[0], "differ: b/late.bin a/late.bin"));
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(CommandsTest, CompareFilesGoneSinceTheScan) {
    struct Case {
        const char* removed;
        const char* message;
    } cases[] = {
        {"a/late.bin", "Can't open marked file."},
        {"b/late.bin", "Can't open current file."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.removed);
        CompareTree f;
        f.script("mutate", std::string("rm \"$T/c/") + k.removed + "\"\n");
        TwnRun r = f.run("F5 S Space F6 Down F7 @screen Space Alt-X y", {},
                         {"COMSPEC=" + f.t.path + "/w/mutate", "T=" + f.t.path});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_TRUE(shows(r.screens[0], k.message)) << r.screens[0];
    }
}

// ------------------------------------------------------------------ tags

struct PairsTree : Fixture {
    // Name mode: KEEP.TXT (0, 1), separator, PAIR.TXT (3, 4).
    PairsTree() {
        t.write(c("a/keep.txt"), "k1");
        t.write(c("b/keep.txt"), "k22");
        t.write(c("a/pair.txt"), "p1");
        t.write(c("b/pair.txt"), "p22");
    }
};

const std::string TAG = "\u25ba"; // the tag mark, CP437 0x10

TEST(CommandsTest, TagsAndUntagAll) {
    PairsTree f;
    TwnRun r =
        f.run("F5 U @screen Space T @screen @attr Down T @screen T @screen U @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 5u);
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "No files have been tagged.  Function cancelled."));
    // T tags the file and moves down.
    EXPECT_EQ(dup_row(r.screens[1], 0).rfind(TAG, 0), 0u);
    EXPECT_EQ(cursor_row(r.attrs[0]), 1);
    // T on the separator tags nothing.
    for (int row = 1; row < 5; ++row)
        EXPECT_NE(dup_row(r.screens[2], row).rfind(TAG, 0), 0u) << row;
    EXPECT_EQ(dup_row(r.screens[3], 3).rfind(TAG, 0), 0u);
    // U clears every tag.
    for (int row = 0; row < 5; ++row)
        EXPECT_NE(dup_row(r.screens[4], row).rfind(TAG, 0), 0u) << row;
}

// ---------------------------------------------------------------- delete

TEST(CommandsTest, KeysTypedAheadAreKeptUnlessTheCommandKeptTheUserWaiting) {
    PairsTree f;
    // Three quick Downs move three rows.
    TwnRun r = f.run("F5 Home !Down !Down !Down @attr Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_EQ(cursor_row(r.attrs[0]), 3);
    // Keys waiting after a shell that took half a second are thrown away.
    f.script("slow", "sleep 0.5\n");
    r = f.run("F5 Home S Space !Down !Down @attr Alt-X y", {}, {"COMSPEC=" + f.t.path + "/w/slow"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_EQ(cursor_row(r.attrs[0]), 0);
}

TEST(CommandsTest, DeleteAnsweredNoKeepsTheFile) {
    PairsTree f;
    TwnRun r = f.run("F5 F8 @screen n @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The question names the file.
    EXPECT_TRUE(shows(r.screens[0], "Delete C:\\A\\KEEP.TXT ?") ||
                shows(r.screens[0], "Delete C:\\B\\KEEP.TXT ?"))
        << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Delete request cancelled"));
    EXPECT_TRUE(f.t.exists("c/a/keep.txt"));
    EXPECT_EQ(f.tree().size(), 6u);
}

TEST(CommandsTest, DeleteQuestionKeepsTheEndOfALongPath) {
    Fixture f;
    const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/";
    f.t.write("c/" + deep + "keep.txt", "1");
    f.t.write("c/keep.txt", "22");
    // The deep one first, in letter order of the paths.
    TwnRun r = f.run("F5 Home F8 @screen n Down F8 @screen n Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    // C:\AAAAAAAA\...\FFFFFFFF\KEEP.TXT has 65 characters: 48 of them fit.
    const std::string tail = "\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\KEEP.TXT ?";
    const bool deep_first = shows(r.screens[0], tail);
    const std::string& deep_screen = r.screens[deep_first ? 0 : 1];
    EXPECT_TRUE(shows(deep_screen, "Delete ...BBB" + tail)) << deep_screen;
    EXPECT_TRUE(shows(r.screens[deep_first ? 1 : 0], "Delete C:\\KEEP.TXT ?"));
}

TEST(CommandsTest, DeleteRemovesTheFileAndThePair) {
    PairsTree f;
    // The second KEEP.TXT; the cursor stays on row 1, now the second
    // PAIR.TXT, which goes next.
    TwnRun r = f.run("F5 Down F8 y @screen @attr F8 y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_TRUE(shows(dup_row(r.screens[0], 0), "PAIR.TXT"));
    EXPECT_TRUE(shows(dup_row(r.screens[0], 1), "PAIR.TXT"));
    EXPECT_FALSE(shows(r.screens[0], "KEEP.TXT"));
    EXPECT_EQ(cursor_row(r.attrs[0]), 1);
    EXPECT_TRUE(shows(dup_row(r.screens[0], 1), "C:\\B\\"));
    // The last pair goes: the list is empty.
    EXPECT_FALSE(shows(r.screens[1], "PAIR.TXT"));
    EXPECT_TRUE(shows(r.screens[1], "DupFiles : 0 "));
    EXPECT_EQ(f.tree(), (std::vector<std::string>{"a/", "a/keep.txt", "a/pair.txt", "b/"}));
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(CommandsTest, TaggedDelete) {
    PairsTree f;
    // Tag the first KEEP.TXT and both PAIR.TXT files.
    const std::string tags = "F5 T Down Down T T ";
    {
        TwnRun r = f.run(tags + "Home F8 @screen n @screen n Alt-X y");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(shows(r.screens[0], "Delete all 3 tagged files ? "));
        // No: the question for the file under the cursor follows.
        EXPECT_TRUE(shows(r.screens[1], "KEEP.TXT ?"));
        EXPECT_EQ(f.tree().size(), 6u);
    }
    {
        // Both PAIR.TXT are tagged: the second question, and N deletes
        // nothing at all.
        TwnRun r = f.run(tags + "F8 y @screen n @screen Alt-X y");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 2u);
        EXPECT_TRUE(
            shows(r.screens[0], "All copies of 1 file are tagged. Delete them anyway (y/N) ?"))
            << r.screens[0];
        EXPECT_TRUE(shows(r.screens[1], "Delete request cancelled")) << r.screens[1];
        EXPECT_TRUE(shows(r.screens[1], "PAIR.TXT"));
        EXPECT_EQ(f.tree().size(), 6u);
    }
    TwnRun r = f.run(tags + "F8 y y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(f.tree(), (std::vector<std::string>{"a/", "b/", "b/keep.txt"}));
    EXPECT_FALSE(shows(r.screens[0], "KEEP.TXT"));
    EXPECT_TRUE(shows(r.screens[0], "DupFiles : 0 "));
}

// FastAlias groups by CRC-32 alone: two files of one length and CRC-32
// that differ at byte 16 ("plumless" and "buckeroo" share their CRC-32, and
// so does anything they are put into at one place). A delete compares the
// file with the copies that stay first, and when none is equal it says so
// and takes anything but Y for No; equal copies get the usual question.
TEST(CommandsTest, FastAliasDeleteComparesTheBytesFirst) {
    const std::string head = "0123456789ABCDEF";
    struct Case {
        const char* name;
        std::string b_text; // c/b/x.dat beside c/a/x.dat
        std::string keys;
        const char* question;
        bool deleted; // the first file goes
    } cases[] = {
        {"different", head + "buckeroo-tail", "F5 Home F8 @screen Enter @screen",
         "Same CRC but different contents. Delete it anyway (y/N) ?", false},
        {"different, yes", head + "buckeroo-tail", "F5 Home F8 @screen y @screen",
         "Same CRC but different contents. Delete it anyway (y/N) ?", true},
        {"equal", head + "plumless-tail", "F5 Home F8 @screen y @screen", "Delete C:\\", true},
        // A tagged file is compared with the untagged one that stays.
        {"tagged", head + "buckeroo-tail", "F5 Home T F8 y @screen n @screen",
         "Same CRC but different contents. Delete it anyway (y/N) ?", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.t.write("c/a/x.dat", head + "plumless-tail");
        f.t.write("c/b/x.dat", k.b_text);
        TwnRun r = f.run(k.keys + " Alt-X y", {"/m=fastalias"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 2u);
        EXPECT_TRUE(shows(r.screens[0], k.question)) << r.screens[0];
        // The first row is c/a or c/b: what stays is told by the rows.
        const bool a_first =
            shows(dup_row(r.screens[0], 0), "C:\\A\\") || !shows(r.screens[0], "C:\\B\\");
        EXPECT_EQ(f.t.exists(a_first ? "c/a/x.dat" : "c/b/x.dat"), !k.deleted);
        EXPECT_TRUE(f.t.exists(a_first ? "c/b/x.dat" : "c/a/x.dat"));
    }
}

TEST(CommandsTest, DeleteRefusals) {
    struct Case {
        const char* name;
        std::string mutation; // shell commands run between the scan and F8
        bool read_only;
        const char* message;
    } cases[] = {
        {"read-only", "", true, "File is write protected"},
        {"removed", "rm \"$T/c/a/keep.txt\"\n", false, "File does not exist"},
        // Same size, new contents and an older time stamp.
        {"replaced", "printf 'K1' > \"$T/c/a/keep.txt\"; touch -d 2001-01-01 \"$T/c/a/keep.txt\"\n",
         false, "File has changed since the scan"},
        // Another file of the same size and time in its place.
        {"other file", "cp -p \"$T/c/a/keep.txt\" \"$T/x\"; mv \"$T/x\" \"$T/c/a/keep.txt\"\n",
         false, "File has changed since the scan"},
        // Rewritten in place, or removed and made again (where the host
        // may give it the freed inode), its time put back to the
        // nanosecond: only the change time tells.
        {"rewritten in place",
         "cp -p \"$T/c/a/keep.txt\" \"$T/ref\"; printf 'K1' > \"$T/c/a/keep.txt\";"
         " touch -r \"$T/ref\" \"$T/c/a/keep.txt\"\n",
         false, "File has changed since the scan"},
        {"made again",
         "cp -p \"$T/c/a/keep.txt\" \"$T/ref\"; rm \"$T/c/a/keep.txt\";"
         " printf 'K1' > \"$T/c/a/keep.txt\"; touch -r \"$T/ref\" \"$T/c/a/keep.txt\"\n",
         false, "File has changed since the scan"},
        // The directory swapped for a link (here to the very same file).
        {"link", "mv \"$T/c/a\" \"$T/a2\"; ln -s \"$T/a2\" \"$T/c/a\"\n", false,
         "File has changed since the scan"},
        // Rewritten in place at another time of day: the same file, size
        // and day (the scan saw 10:00 on that day).
        {"other time of day",
         "printf 'K1' > \"$T/c/a/keep.txt\"; touch -d '2020-05-09 11:00:00' \"$T/c/a/keep.txt\"\n",
         false, "File has changed since the scan"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PairsTree f;
        if (k.read_only) chmod((f.t.path + "/c/a/keep.txt").c_str(), 0444);
        if (std::string(k.name) == "other time of day") {
            std::tm day{};
            day.tm_year = 2020 - 1900;
            day.tm_mon = 4;
            day.tm_mday = 9;
            day.tm_hour = 10;
            day.tm_isdst = -1;
            const timespec stamp{std::mktime(&day), 0};
            const timespec times[2] = {stamp, stamp};
            ASSERT_EQ(utimensat(AT_FDCWD, (f.t.path + "/c/a/keep.txt").c_str(), times, 0), 0);
        }
        f.script("mutate", k.mutation);
        TwnRun r = f.run("F5 S Space F8 @screen y @screen Alt-X y", {},
                         {"COMSPEC=" + f.t.path + "/w/mutate", "T=" + f.t.path});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 2u);
        EXPECT_TRUE(shows(r.screens[0], k.message)) << r.screens[0];
        EXPECT_FALSE(shows(r.screens[0], "Delete C:"));
        EXPECT_EQ(f.t.exists("c/a/keep.txt"), std::string(k.name) != "removed");
        if (std::string(k.name) == "replaced" || std::string(k.name) == "rewritten in place" ||
            std::string(k.name) == "made again" || std::string(k.name) == "other time of day") {
            EXPECT_EQ(f.t.read("c/a/keep.txt"), "K1");
        }
        EXPECT_TRUE(f.t.exists("c/b/keep.txt"));
        EXPECT_TRUE(shows(r.screens[1], "KEEP.TXT"));
    }
}

TEST(CommandsTest, TaggedDeleteLeavesChangedAndReadOnlyFiles) {
    PairsTree f;
    chmod((f.t.path + "/c/a/keep.txt").c_str(), 0444);
    f.script("mutate",
             "printf 'P1' > \"$T/c/a/pair.txt\"; touch -d 2001-01-01 \"$T/c/a/pair.txt\"\n");
    TwnRun r = f.run("F5 T T Down T T S Space F8 y @screen y @screen Alt-X y", {},
                     {"COMSPEC=" + f.t.path + "/w/mutate", "T=" + f.t.path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "All copies of 2 files are tagged. Delete them anyway (y/N) ?"))
        << r.screens[0];
    // Both of each pair were tagged; the refused ones stay, the others go.
    EXPECT_EQ(f.tree(), (std::vector<std::string>{"a/", "a/keep.txt", "a/pair.txt", "b/"}));
    EXPECT_EQ(f.t.read("c/a/pair.txt"), "P1");
}

TEST(CommandsTest, DeleteAtTheEndOfALongListKeepsTheWindowFull) {
    Fixture f;
    // Ten pairs: 29 entries, the last pair at 27 and 28.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        f.t.write("c/a/" + name, "a");
        f.t.write("c/b/" + name, "bb");
    }
    TwnRun r = f.run("F5 End @screen F8 y @screen @attr Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_TRUE(shows(dup_row(r.screens[0], 13), "F9.TXT"));
    // 26 entries are left: the window shows the last 14 of them, the
    // cursor on the last one.
    EXPECT_FALSE(shows(r.screens[1], "F9.TXT"));
    EXPECT_TRUE(shows(dup_row(r.screens[1], 13), "F8.TXT")) << r.screens[1];
    EXPECT_TRUE(shows(dup_row(r.screens[1], 0), "F4.TXT")) << r.screens[1];
    EXPECT_EQ(cursor_row(r.attrs[0]), 13);
    // The file on the last row went (equal names may come in either order).
    const bool first_dir = shows(dup_row(r.screens[0], 13), "C:\\A\\");
    EXPECT_NE(f.t.exists("c/a/f9.txt"), first_dir);
    EXPECT_EQ(f.t.exists("c/b/f9.txt"), first_dir);
}

TEST(CommandsTest, DeleteUnmarksAndRefusesSeparatorsAndEmptyLists) {
    PairsTree f;
    // F8 on the separator row; mark the first PAIR.TXT, delete the first
    // KEEP.TXT, then F7 finds no mark; the first PAIR.TXT deleted, F8 on
    // the empty list.
    TwnRun r = f.run("F5 Down Down F8 @screen Space Down F6 Home F8 y F7 @screen Space Home F8 y "
                     "F8 @screen Space Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_TRUE(shows(r.screens[0], "That's not a file !")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "No file is marked.")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[2], "No duplicate files in list.  Function cancelled."))
        << r.screens[2];
    EXPECT_EQ(f.tree(), (std::vector<std::string>{"a/", "b/", "b/keep.txt", "b/pair.txt"}));
}

// Deleting by a DOS name hits exactly the host file under the cursor, also
// where the names are aliases.
TEST(CommandsTest, DeleteHitsTheFileUnderTheCursor) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> args;
        int down;
        std::string shown; // DOS name on the row deleted
        std::vector<std::string> left;
    } cases[] = {
        {"long names",
         {{"x/My Photo.jpeg", "photo"}, {"y/My Photo.jpeg", "photo!"}},
         {},
         1,
         "MYPHOT~1.JPE",
         {"x/", "x/My Photo.jpeg", "y/"}},
        // Both names get aliases; the bytewise order gives README.TXT ~1.
        {"case",
         {{"z/README.TXT", "same text"}, {"z/readme.txt", "same text"}},
         {"/m=fullalias"},
         0,
         "README~1.TXT",
         {"z/", "z/readme.txt"}},
        {"case, second",
         {{"z/README.TXT", "same text"}, {"z/readme.txt", "same text"}},
         {"/m=fullalias"},
         1,
         "README~2.TXT",
         {"z/", "z/README.TXT"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        for (const auto& [rel, text] : k.files)
            f.t.write("c/" + rel, text);
        TwnRun r = f.run("F5" + downs(k.down) + " @screen F8 y Alt-X y", k.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_TRUE(shows(dup_row(r.screens[0], k.down), k.shown)) << r.screens[0];
        EXPECT_EQ(f.tree(), k.left);
    }
}

// ------------------------------------------------------ archive members

// TWN.SAV in W:\ with one definition for ZIP files: unzip lists and
// extracts (or, with a broken extractor, 7z fails to), 7z deletes; the
// other nine undefined.
void write_zip_settings(const TempTree& t, bool broken_extractor = false) {
    using namespace settings_file;
    ArchiveDefinition d = unzip_definition();
    if (broken_extractor) {
        put(d.program[EXTRACTOR].exe, "7Z");
        put(d.program[EXTRACTOR].params, "--no-such-switch %1 %2");
        put(d.program[EXTRACTOR].template_, "--no-such-switch %s %s");
    }
    write_settings(t, {d}, "w/twn.sav");
}

// A.TXT inside C:\ARC\T.ZIP and the same text as C:\DISK\A.TXT: view,
// compare and delete the member.
TEST(CommandsTest, ArchiveMembers) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    Fixture f;
    f.extra_drives = ";Z=/";
    write_zip_settings(f.t);
    f.t.write("c/arc/A.TXT", "hello from the archive\n");
    ASSERT_EQ(
        std::system(("cd '" + f.t.path + "/c/arc' && zip -q T.ZIP A.TXT && rm A.TXT").c_str()), 0);
    f.t.write("c/disk/A.TXT", "hello from the archive\n");
    f.t.write("c/disk/B.TXT", "not in the archive\n");

    TwnRun first = f.run("F5 @screen Alt-X y");
    ASSERT_EQ(first.screens.size(), 1u);
    // The member's row has the '*' after its name.
    const int member = dup_row(first.screens[0], 0).substr(13, 2) == " *" ? 0 : 1;
    ASSERT_EQ(dup_row(first.screens[0], member).substr(13, 2), " *") << first.screens[0];
    const std::string to_member = member ? " Down" : "";

    TwnRun r = f.run("F5" + to_member + " F10 @screen Esc Home F6 Down F7 @screen Space Home" +
                     to_member + " F8 @screen y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 4u);
    EXPECT_TRUE(shows(r.screens[0], "hello from the archive")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "1TMP")) << r.screens[0]; // the extracted copy
    EXPECT_TRUE(shows(r.screens[1], "Files are the same.")) << r.screens[1];
    // A member is not tested for existence or protection: the question.
    EXPECT_TRUE(shows(r.screens[2], "Delete C:\\ARC\\T.ZIP\\A.TXT ?")) << r.screens[2];
    EXPECT_FALSE(shows(r.screens[3], "A.TXT"));
    // The member went from the archive, the file on disk stayed.
    EXPECT_TRUE(f.t.exists("c/disk/A.TXT"));
    EXPECT_NE(
        std::system(("unzip -l '" + f.t.path + "/c/arc/T.ZIP' A.TXT >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(f.temporaries().empty());
    EXPECT_EQ(f.tree(),
              (std::vector<std::string>{"arc/", "arc/T.ZIP", "disk/", "disk/A.TXT", "disk/B.TXT"}));
}

// An extractor that runs but extracts nothing: the copy cannot be opened.
TEST(CommandsTest, ArchiveMemberThatIsNotExtracted) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    Fixture f;
    f.extra_drives = ";Z=/";
    write_zip_settings(f.t, true);
    f.t.write("c/arc/A.TXT", "hello from the archive\n");
    ASSERT_EQ(
        std::system(("cd '" + f.t.path + "/c/arc' && zip -q T.ZIP A.TXT && rm A.TXT").c_str()), 0);
    f.t.write("c/disk/A.TXT", "hello from the archive\n");
    TwnRun first = f.run("F5 @screen Alt-X y");
    ASSERT_EQ(first.screens.size(), 1u);
    const int member = dup_row(first.screens[0], 0).substr(13, 2) == " *" ? 0 : 1;
    const std::string to_member = member ? " Down" : "";
    const std::string to_other = member ? " Up" : " Down";
    TwnRun r = f.run("F5" + to_member + " F10 @screen Space F6" + to_other + " F7 @screen Space " +
                     "Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "The viewer couldn't open that file")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Can't open marked file.")) << r.screens[1];
    EXPECT_TRUE(f.temporaries().empty());
}

// A Linux-made archive stores lower-case names: the extractor and the
// deleter get them as stored (arj and zip -d match names by case), so the
// member is grouped with its copy on disk by contents, viewed and deleted.
TEST(CommandsTest, LowerCaseMembersHandedBackAsStored) {
    using namespace settings_file;
    struct Case {
        const char* program;
        const char* make;    // makes the archive from readme.txt in c/arc
        const char* archive; // host name of the archive
        const char* holds;   // a command that succeeds while the member is in it
        ArchiveDefinition def;
    };
    ArchiveDefinition zip = unzip_definition();
    put(zip.program[EXTRACTOR].params, "-o -j %1 %2");
    put(zip.program[EXTRACTOR].template_, "-o -j %s %s");
    put(zip.program[DELETER].exe, "ZIP");
    put(zip.program[DELETER].params, "-d %1 %2");
    put(zip.program[DELETER].template_, "-d %s %s");
    const Case cases[] = {
        {"arj", "arj a t.arj readme.txt", "t.arj", "arj l t.arj | grep -q '^readme.txt '",
         arj_definition()},
        {"zip", "zip -q t.zip readme.txt other.txt", "t.zip", "unzip -l t.zip readme.txt", zip},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.program);
        if (!have(k.program) || !have("unzip")) GTEST_SKIP() << k.program << " missing";
        Fixture f;
        f.extra_drives = ";Z=/";
        write_settings(f.t, {k.def}, "w/twn.sav");
        f.t.write("c/arc/readme.txt", "read me, I am lower case\n");
        f.t.write("c/arc/other.txt", "something else\n");
        const std::string arc = "cd '" + f.t.path + "/c/arc' && ";
        ASSERT_EQ(std::system((arc + k.make + " >/dev/null && rm readme.txt other.txt").c_str()),
                  0);
        f.t.write("c/disk/copy.txt", "read me, I am lower case\n");
        TwnRun r =
            f.run("F5 @screen Home F10 @screen Esc Home F8 y @screen Alt-X y", {"/m=fullalias"});
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        ASSERT_EQ(r.screens.size(), 3u);
        // FullAlias extracted the member and found it equal to its copy.
        EXPECT_TRUE(shows(r.screens[0], "README.TXT")) << r.screens[0];
        EXPECT_TRUE(shows(r.screens[0], "COPY.TXT")) << r.screens[0];
        const bool member_first = dup_row(r.screens[0], 0).find("README.TXT") != std::string::npos;
        ASSERT_TRUE(member_first) << r.screens[0];
        EXPECT_TRUE(shows(r.screens[1], "read me, I am lower case")) << r.screens[1];
        EXPECT_FALSE(shows(r.screens[2], "COPY.TXT")) << r.screens[2];
        EXPECT_NE(std::system((arc + k.holds + " >/dev/null 2>&1").c_str()), 0);
        EXPECT_TRUE(f.t.exists("c/disk/copy.txt"));
        EXPECT_TRUE(f.temporaries().empty());
    }
}

// ---------------------------------------------------------------- drives

TEST(CommandsTest, ChooseDisks) {
    Fixture f;
    f.t.mkdir("d");
    TwnOptions o;
    o.cwd = f.t.path + "/c";
    o.env = {"TWNDRIVES=C=" + f.t.path + "/c;D=" + f.t.path + "/d", "TWNCFG=C:\\"};
    // Down twice onto a blank row, Space there, back up, C: off, Esc.
    o.script = "F2 @screen Down Down Space @screen Up Up Space Esc F2 @screen Esc F5 @screen Space "
               "Alt-X y";
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 4u);
    const auto rows = lines_of(r.screens[0]);
    EXPECT_NE(rows[11].find("│  Yes       C:"), std::string::npos) << rows[11];
    EXPECT_NE(rows[12].find("│  No        D:"), std::string::npos) << rows[12];
    EXPECT_NE(rows[13].find("│" + std::string(27, ' ') + "│"), std::string::npos);
    EXPECT_NE(rows[14].find("│" + std::string(27, ' ') + "│"), std::string::npos);
    // Space on the blank row changed nothing.
    EXPECT_EQ(lines_of(r.screens[1])[11], rows[11]);
    EXPECT_EQ(lines_of(r.screens[1])[12], rows[12]);
    // Esc kept C: off.
    EXPECT_NE(lines_of(r.screens[2])[11].find("│  No        C:"), std::string::npos);
    EXPECT_TRUE(shows(r.screens[3], "A disk drive must be selected to begin processing"));
}

TEST(CommandsTest, ChooseDisksScrollsSixDrives) {
    Fixture f;
    TwnOptions o;
    std::string drives;
    for (char d = 'C'; d <= 'H'; ++d)
        drives += std::string(drives.empty() ? "" : ";") + d + "=" + f.t.mkdir(std::string(1, d));
    o.cwd = f.t.path + "/C";
    o.env = {"TWNDRIVES=" + drives, "TWNCFG=C:\\"};
    // Down to the fourth row, then twice more, then on past the last drive;
    // the statistics list the same way.
    o.script = "F2 Down Down Down @screen Down Down @screen @attr Down Down @screen Esc "
               "Alt-A Up Up Enter Down Down Down Down Down Down Down @screen Esc Alt-X y";
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 4u);
    // No blank rows scrolled in: the last drive stays on the last row.
    for (int row = 11; row <= 14; ++row)
        EXPECT_EQ(lines_of(r.screens[2])[row], lines_of(r.screens[1])[row]) << r.screens[2];
    EXPECT_NE(lines_of(r.screens[3])[11].find(" E:"), std::string::npos) << r.screens[3];
    EXPECT_NE(lines_of(r.screens[3])[14].find(" H:"), std::string::npos) << r.screens[3];
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_NE(lines_of(r.screens[0])[11].find(" C:"), std::string::npos);
    EXPECT_NE(lines_of(r.screens[0])[14].find(" F:"), std::string::npos);
    // The sixth drive on the fourth row, the cursor there.
    EXPECT_NE(lines_of(r.screens[1])[11].find(" E:"), std::string::npos) << r.screens[1];
    EXPECT_NE(lines_of(r.screens[1])[14].find(" H:"), std::string::npos) << r.screens[1];
    EXPECT_EQ(lines_of(r.attrs[0])[14].substr(2 * 22, 2), "0F");
    EXPECT_EQ(lines_of(r.attrs[0])[13].substr(2 * 22, 2), "70");
}

TEST(CommandsTest, DiskStatisticsAndDriveKeys) {
    Fixture f;
    f.t.mkdir("d");
    TwnOptions o;
    o.cwd = f.t.path + "/c";
    o.env = {"TWNDRIVES=C=" + f.t.path + "/c;D=" + f.t.path + "/d", "TWNCFG=C:\\"};
    // Analyze, Disk Stats (two up from the first item), D:, Enter.
    o.script = "Alt-A Up Up Enter @screen Down Enter @screen Ctrl-C @screen Ctrl-D @screen Alt-X y";
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 4u);
    EXPECT_TRUE(shows(r.screens[0], "Select disk to display"));
    EXPECT_TRUE(shows(r.screens[0], "       C:      "));
    EXPECT_TRUE(shows(r.screens[0], "       D:      "));
    EXPECT_TRUE(shows(r.screens[1], "Disk : D"));
    EXPECT_FALSE(shows(r.screens[1], "Select disk to display"));
    EXPECT_TRUE(shows(r.screens[2], "Disk : C"));
    EXPECT_TRUE(shows(r.screens[3], "Disk : D"));

    // F1 in both windows; Enter on a blank row of the statistics list logs
    // nothing.
    o.script = "F2 F1 @screen Esc Esc Alt-A Up Up Enter F1 @screen Esc Down Down Enter @screen "
               "Alt-X y";
    r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_TRUE(shows(r.screens[0], "[ Choose Disks ]")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "[ Show Disk Statistics ]")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[2], "Disk : C")) << r.screens[2];
    EXPECT_FALSE(shows(r.screens[2], "Select disk to display"));
}

// ------------------------------------------------- viewer, help, results

TEST(CommandsTest, ViewHelpAndResults) {
    Fixture f;
    f.t.write("c/a/notes.txt", "first line of the notes\nsecond line\n");
    f.t.write("c/b/notes.txt", "other notes\n");
    f.t.write("c/a/empty.txt", "");
    f.t.write("c/b/empty.txt", "");
    // EMPTY.TXT (0, 1), separator, NOTES.TXT (3, 4).
    TwnRun r = f.run("F5 F10 @screen Space Down Down Down F10 @screen Esc @screen @attr "
                     "F1 @screen PgDn @screen Esc R @screen Space Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 6u);
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "Why view a file of 0 length ?"));
    EXPECT_TRUE(shows(r.screens[1], "first line of the notes"));
    EXPECT_TRUE(shows(r.screens[1], "Line :"));
    EXPECT_EQ(cursor_row(r.attrs[0]), 3);
    EXPECT_TRUE(shows(r.screens[2], "NOTES.TXT"));
    EXPECT_TRUE(shows(r.screens[3], "[ Dupe Window 1 ]"));
    EXPECT_TRUE(shows(r.screens[4], "[ Dupe Window 2 ]"));
    EXPECT_TRUE(shows(r.screens[5], "No output available"));
}

// A file of 4000 lines of a few bytes: far more lines than the viewer's
// index holds per chunk, and still every line is reached and counted.
TEST(CommandsTest, ViewerReachesEveryShortLine) {
    Fixture f;
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += std::to_string(i) + "\n";
    f.t.write("c/a/n.txt", text);
    f.t.write("c/b/n.txt", "other");
    std::string keys = "F5 F10";
    for (int i = 0; i < 100; ++i)
        keys += " PgDn";
    keys += " @screen";
    for (int i = 0; i < 50; ++i)
        keys += " PgUp";
    keys += " @screen End @screen Up @screen Esc Alt-X y";
    TwnRun r = f.run(keys);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 4u);
    auto top = [](const std::string& screen) { return lines_of(screen)[1]; };
    EXPECT_NE(lines_of(r.screens[0])[0].find("Line : 2301 "), std::string::npos) << r.screens[0];
    EXPECT_EQ(top(r.screens[0]).substr(0, 5), "2300 ");
    EXPECT_NE(lines_of(r.screens[1])[0].find("Line : 1151 "), std::string::npos) << r.screens[1];
    EXPECT_EQ(top(r.screens[1]).substr(0, 5), "1150 ");
    // End: 4000 lines and the empty one after the last line break.
    EXPECT_NE(lines_of(r.screens[2])[0].find("Line : 3979 "), std::string::npos) << r.screens[2];
    EXPECT_EQ(lines_of(r.screens[2])[22].substr(0, 5), "3999 ");
    EXPECT_EQ(top(r.screens[3]).substr(0, 5), "3977 ");
}

// F2 in the viewer copies the file to the printer (TWNPRN names the host
// file that stands for it) and ends with a form feed.
TEST(CommandsTest, ViewerPrintsTheFile) {
    Fixture f;
    const std::string text = "first line\nsecond line\n" + std::string(700, 'z') + "\n";
    f.t.write("c/a/p.txt", text);
    f.t.write("c/b/p.txt", "other");
    TwnRun r = f.run("F5 F10 F2 @screen Esc Alt-X y", {}, {"TWNPRN=" + f.t.path + "/out/prn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(f.t.read("out/prn"), text + "\f");
    // A printer that cannot be opened: the message, and viewing goes on.
    r = f.run("F5 F10 F2 @screen Space @screen Esc Alt-X y", {}, {"TWNPRN=" + f.t.path + "/out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "Can't open PRN. Make sure printer is on-line."))
        << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "first line")) << r.screens[1];
}

// ------------------------------------------------------------------ shell

TEST(CommandsTest, ShellWithAndWithoutPrompt) {
    const std::string reminder = "Type EXIT to return to TWN.$_";
    const std::string long_prompt(50, 'p');
    struct Case {
        std::string entry; // the PROMPT entry, "" for none
        std::string seen;  // what the interpreter sees: PROMPT|prompt
    } cases[] = {
        {"PROMPT=$p$g", reminder + "$p$g|unset"},
        {"", "unset|unset"},
        // The entry holds 67 characters: the old prompt is cut to fit.
        {"PROMPT=" + long_prompt,
         reminder + long_prompt.substr(0, 67 - 7 - reminder.size()) + "|unset"},
        // Any letter case: the entry keeps its own name.
        {"prompt=$n$g", "unset|" + reminder + "$n$g"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entry);
        Fixture f;
        f.t.write("c/a/x.txt", "one");
        f.t.write("c/b/x.txt", "two");
        f.script("shell", "printf '%s|%s|%s\\n' \"${PROMPT-unset}\" \"${prompt-unset}\" \"$(pwd)\" "
                          ">> \"$OUT\"\n");
        std::vector<std::string> env = {"COMSPEC=" + f.t.path + "/w/shell",
                                        "OUT=" + f.t.path + "/out/seen"};
        if (!k.entry.empty()) env.push_back(k.entry);
        // Twice: the program's own prompt is put back after each shell.
        TwnRun r = f.run("F5 S @screen Space S Space F5 @screen Alt-X y", {}, env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 2u);
        EXPECT_TRUE(shows(r.screens[0], "Welcome back."));
        // The swap files are usable again: a new scan lists the pair.
        EXPECT_TRUE(shows(r.screens[1], "X.TXT"));
        // The interpreter starts in the current directory of the current
        // drive, C:\ (the scan logged it).
        const std::string line = k.seen + "|" + f.t.path + "/c\n";
        EXPECT_EQ(f.t.read("out/seen"), line + line);
        EXPECT_TRUE(f.temporaries().empty());
    }
}

// After the shell the reopened capture file takes the next program's output.
TEST(CommandsTest, CaptureFileWorksAfterTheShell) {
    CompareTree f;
    f.script("fcm", "echo \"compared $(basename \"$1\")\"\n");
    f.script("shell", "exit 0\n");
    TwnRun r =
        f.run("C \"W:\\FCM\" Enter \"%1 %2\" Enter Enter Esc F5 S Space F6 Down F @screen Esc "
              "Alt-X y",
              {}, {"COMSPEC=" + f.t.path + "/w/shell"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "compared late.bin")) << r.screens[0];
    EXPECT_TRUE(f.temporaries().empty());
}

// The shell's child damages the swap files: the program cannot go on and
// ends with 255 after its shutdown, which still removes what is left.
TEST(CommandsTest, ShellReturnWithDamagedSwapFiles) {
    Fixture f;
    f.t.write("c/a/x.txt", "one");
    f.t.write("c/b/x.txt", "two");
    f.script("shell", "rm -f \"$T\"/w/virt*.twn\n");
    TwnRun r =
        f.run("F5 S @screen Space", {}, {"COMSPEC=" + f.t.path + "/w/shell", "T=" + f.t.path});
    EXPECT_EQ(r.exit_code, 255) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "TWN temporary files have been damaged. Must exit."))
        << r.screens[0];
    EXPECT_TRUE(f.temporaries().empty());
    EXPECT_EQ(f.tree().size(), 4u);
}

// SIGTERM while the shell runs: the shell gets it, and the shutdown then
// removes every swap file, although the shell had them all protected.
TEST(CommandsTest, SignalDuringTheShellLeavesNothingBehind) {
    Fixture f;
    f.t.write("c/a/x.txt", "one");
    f.t.write("c/b/x.txt", "two");
    f.script("shell", "kill -TERM $PPID\nexec sleep 5\n");
    TwnRun r = f.run("F5 S Space Alt-X y", {}, {"COMSPEC=" + f.t.path + "/w/shell"});
    EXPECT_EQ(r.term_signal, SIGTERM) << r.err;
    EXPECT_TRUE(f.temporaries().empty()) << testing::PrintToString(f.temporaries());
}

TEST(CommandsTest, ShellThatCannotRun) {
    Fixture f;
    TwnRun r = f.run("S @screen Space Alt-X y", {}, {"COMSPEC=W:\\NOSUCH"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(shows(r.screens[0], "Can't run W:\\NOSUCH")) << r.screens[0];
}

} // namespace
