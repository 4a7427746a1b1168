// Whole-program tests of start-up, options, batch mode and shutdown: the
// real build/twn on small fixture trees.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/temporaries.h"
#include "tests/support/cases.h"
#include "tests/support/list_file.h"

namespace {

std::vector<std::string> temporaries(const TempTree& t) {
    std::vector<std::string> found;
    for (const auto& n : t.list())
        if (is_temporary(n)) found.push_back(n);
    return found;
}

// C: is the working directory (where the program is started), D: the tree
// that is scanned; the settings file lives in C:\.
struct Fixture {
    TempTree t;
    Fixture() {
        t.mkdir("work");
        // The tree: equal names, equal lengths, equal contents, and names
        // equal in their first letters.
        t.write("tree/a.txt", "hello");
        t.write("tree/abc.exe", "1234567");
        t.write("tree/axy.com", "12345678");
        t.write("tree/readme.txt", "readme one");
        t.write("tree/readme.txx", "readme two!");
        t.write("tree/readme.doc", "readme three");
        t.write("tree/sub/a.txt", "world");
        t.write("tree/sub/b.dat", "hello");
        t.write("tree/sub/abc.exe", "abcdefg");
        t.write("tree/sub/zzz.bin", "1234567");
        t.write("tree/sub/deep/readme.txt", "readme one");
        // Two PATH directories for the Dos Path mode.
        t.write("tree/bin1/foo.exe", "foo program one");
        t.write("tree/bin1/bar.com", "bar");
        t.write("tree/bin2/foo.bat", "echo foo");
        t.write("tree/bin2/food.exe", "food program");
    }
    TwnOptions options(std::vector<std::string> args, std::string script = "") const {
        TwnOptions o;
        o.args = std::move(args);
        o.cwd = t.path + "/work";
        o.env = {"TWNDRIVES=C=" + t.path + "/work;D=" + t.path + "/tree", "TWNCFG=C:\\",
                 "PATH=" + t.path + "/tree/bin1:" + t.path + "/tree/bin2"};
        o.script = std::move(script);
        return o;
    }
};

// The files of the tree as the model sees them: DOS path, name, contents.
struct ModelFile {
    std::string dir, name, contents;
};
const std::vector<ModelFile> MODEL = {
    {"D:\\", "A.TXT", "hello"},
    {"D:\\", "ABC.EXE", "1234567"},
    {"D:\\", "AXY.COM", "12345678"},
    {"D:\\", "README.TXT", "readme one"},
    {"D:\\", "README.TXX", "readme two!"},
    {"D:\\", "README.DOC", "readme three"},
    {"D:\\SUB\\", "A.TXT", "world"},
    {"D:\\SUB\\", "B.DAT", "hello"},
    {"D:\\SUB\\", "ABC.EXE", "abcdefg"},
    {"D:\\SUB\\", "ZZZ.BIN", "1234567"},
    {"D:\\SUB\\DEEP\\", "README.TXT", "readme one"},
    {"D:\\BIN1\\", "FOO.EXE", "foo program one"},
    {"D:\\BIN1\\", "BAR.COM", "bar"},
    {"D:\\BIN2\\", "FOO.BAT", "echo foo"},
    {"D:\\BIN2\\", "FOOD.EXE", "food program"},
};

using Groups = std::set<std::set<std::string>>;

// Expected groups of a mode: files with equal keys, two or more of them.
Groups expected_groups(int mode) {
    std::map<std::string, std::set<std::string>> by_key;
    for (const auto& f : MODEL) {
        std::string key;
        if (mode == 0)
            key = f.name;
        else if (mode == 1)
            key = std::to_string(f.contents.size());
        else if (mode == 2 || mode == 3)
            key = f.contents;
        else if (mode == 4) {
            if (f.dir != "D:\\BIN1\\" && f.dir != "D:\\BIN2\\") continue;
            key = f.name.substr(0, f.name.find('.'));
        } else
            key = f.name.substr(0, size_t(mode - 4));
        by_key[key].insert(f.dir + f.name);
    }
    Groups g;
    for (auto& [k, files] : by_key)
        if (files.size() > 1) g.insert(files);
    return g;
}

const char* const MODE_ARGS[] = {"name", "length", "fastalias", "fullalias", "path", "n1",
                                 "n2",   "n3",     "n4",        "n5",        "n6",   "n7",
                                 "n8",   "n9",     "n10",       "n11"};

// ------------------------------------------------------------- batch mode

TEST(BatchMode, EveryScanModeWritesTheExpectedGroups) {
    for (int mode = 0; mode < 16; ++mode) {
        SCOPED_TRACE(MODE_ARGS[mode]);
        Fixture f;
        const TwnRun r =
            run_twn(f.options({"/d=d", std::string("/m=") + MODE_ARGS[mode], "/lw=list.twn"}));
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        ASSERT_TRUE(f.t.exists("work/list.twn")) << r.out << r.err;
        bool empty = false;
        const Groups got = list_file::groups(f.t.read("work/list.twn"), &empty);
        const Groups want = expected_groups(mode);
        EXPECT_EQ(got, want) << f.t.read("work/list.twn");
        EXPECT_EQ(empty, want.empty());
        EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
        EXPECT_TRUE(f.t.exists("work/twn.sav"));
    }
}

TEST(BatchMode, AppendAddsASecondReportAfterAFormFeed) {
    Fixture f;
    TwnRun r = run_twn(f.options({"/d=d", "/m=length", "/lw=list.twn"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string first = f.t.read("work/list.twn");
    r = run_twn(f.options({"/d=d", "/m=fullalias", "/la=list.twn"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string both = f.t.read("work/list.twn");
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(both[first.size()], '\f');
    bool empty = false;
    EXPECT_EQ(list_file::groups(both, &empty), expected_groups(3));
    // Write over: only one report remains.
    r = run_twn(f.options({"/d=d", "/m=name", "/lw=list.twn"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(f.t.read("work/list.twn").find('\f'), std::string::npos);
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(BatchMode, FileDeeperThanADosPathIsGroupedWithItsCopy) {
    // Six directories of 8 letters make a 56-character directory path
    // (D:\ and a backslash after each); with a 12-character name the file's
    // DOS path has 68 characters. Its contents are read through its host
    // path, so it is compared like any other file.
    Fixture f;
    std::string dir = "tree";
    for (const char* part :
         {"aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee", "ffffffff"})
        dir += std::string("/") + part;
    const std::string contents(3000, 'q');
    f.t.write(dir + "/deepcopy.bin", contents);
    f.t.write("tree/copy.bin", contents);
    f.t.write(dir + "/other.bin", std::string(3000, 'r'));
    for (const char* mode : {"fastalias", "fullalias"}) {
        SCOPED_TRACE(mode);
        const TwnRun r = run_twn(f.options({"/d=d", std::string("/m=") + mode, "/lw=list.twn"}));
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string list = f.t.read("work/list.twn");
        bool empty = false;
        bool found = false;
        for (const auto& group : list_file::groups(list, &empty)) {
            bool deep = false, copy = false;
            for (const std::string& path : group) {
                deep = deep || path.find("DEEPCOPY.BIN") != std::string::npos;
                copy = copy || path == "D:\\COPY.BIN";
            }
            if (deep || copy) {
                EXPECT_TRUE(deep && copy) << list;
                EXPECT_EQ(group.size(), 2u) << list;
                found = true;
            }
        }
        EXPECT_TRUE(found) << list;
    }
}

TEST(BatchMode, WorkingDiskElsewhereIsCleanedToo) {
    Fixture f;
    f.t.mkdir("scratch");
    TwnOptions o = f.options({"/d=d", "/w=e", "/lw=list.twn"});
    o.env[0] += ";E=" + f.t.path + "/scratch";
    const TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(f.t.exists("work/list.twn"));
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

// --------------------------------------------------------- option errors

TEST(OptionErrors, UsageTextMessageAndExitCodeOneLeaveNothingBehind) {
    struct Case {
        std::vector<std::string> args;
        const char* message; // "" = usage text only
    } cases[] = {
        {{"/d"}, "Syntax error in '/d=' option."},
        {{"/w=1"}, "Syntax error in '/w=' option."},
        {{"/w=q"}, "Disk specified by '/w=' unavailable."},
        {{"/w=a"}, "Disk specified by '/w=' unavailable."},
        {{"/f"}, "Syntax error in '/f=' option."},
        {{"/f=a+b.txt"}, "Bad filename mask in '/f=' option."},
        {{"/m=n13"}, "Syntax error in '/m=' option."},
        {{"/mono", "/mono"}, "Syntax error in '/m=' option."},
        {{"/lx=list"}, "Syntax error in '/l(a/w)=' option."},
        {{"/lw=d:"}, "Bad output filename."},
        {{"/lw=sub"}, "SUB is a Directory."},
        {{"list.twn"}, ""},
        {{"/q"}, ""},
        {{"-d=c"}, ""},
    };
    for_each_case(
        cases, [](const Case& c) { return c.args[0]; },
        [&](const Case& c) {
            Fixture f;
            f.t.mkdir("work/sub");
            const TwnRun r = run_twn(f.options(c.args));
            // All of it on standard error; standard output stays empty.
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(" Usage: TWN [options]\n"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Geminator V3.11s"), std::string::npos);
            const std::string example =
                "EXAMPLE : TWN /mono /d=cd /w=e /m=n4 /f=*.exe /lw=list.twn\n";
            const std::string tail = *c.message ? example + "\n" + c.message + "\n" : example;
            const size_t at = r.err.find(example);
            ASSERT_NE(at, std::string::npos) << r.err;
            EXPECT_EQ(r.err.substr(at, tail.size()), tail);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
            EXPECT_FALSE(f.t.exists("work/twn.sav"));
            EXPECT_FALSE(f.t.exists("work/list.twn"));
        });
}

TEST(OptionErrors, LongDirectoryNameGivesOnlyTheMessage) {
    Fixture f;
    f.t.mkdir("work/abcdefgh/abcdefgh/abcdefgh.a");
    const TwnRun r = run_twn(f.options({"/lw=abcdefgh\\abcdefgh\\abcdefgh.a"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "ABCDEFGH\\ABCDEFGH\\ABCDEFGH.A is a Directory.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

// ------------------------------------------------------- interactive runs

TEST(Interactive, MainScreenThenExitConfirmed) {
    Fixture f;
    const TwnRun r = run_twn(f.options({}, "@screen Alt-X n @screen Alt-X y"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u) << r.err;
    const std::string& main = r.screens[0];
    for (const char* text : {"Help", "Setup", "Run", "Analyze", "Exit", "Scan Stats", "Scan Style",
                             "Selected Disk", "EQUAL NAMES", "*.*", "3.11s"})
        EXPECT_NE(main.find(text), std::string::npos) << text << "\n" << main;
    EXPECT_EQ(main.find("Initializing"), std::string::npos);
    // "n" answers the exit question with no: the program goes on.
    EXPECT_EQ(r.screens[1].find("Are you sure"), std::string::npos);
    // Headless, nothing is drawn: the exit screen is checked in a terminal
    // (exit_screen_test.cpp).
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
    EXPECT_TRUE(f.t.exists("work/twn.sav"));
}

TEST(Interactive, ExitQuestionIsShown) {
    Fixture f;
    const TwnRun r = run_twn(f.options({}, "Alt-X @screen y"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("Are you sure you want to EXIT TWN (y/N) ?"), std::string::npos)
        << r.screens[0];
}

TEST(Interactive, NoMoreKeysEndsWithNineAndCleansUp) {
    Fixture f;
    const TwnRun r = run_twn(f.options({"/d=d"}, "F5 @screen"));
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_NE(r.err.find("No more keys."), std::string::npos) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("A.TXT"), std::string::npos) << r.screens[0];
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(Interactive, SigtermCleansUp) {
    Fixture f;
    TwnOptions o = f.options({"/d=d"}, "F5");
    o.signal_when_reading_keys = SIGTERM;
    // The program waits for its first key with every temporary file made.
    const TwnRun r = run_twn(o);
    EXPECT_EQ(r.term_signal, SIGTERM) << r.exit_code << r.err;
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(Interactive, InterruptKeysDoNotEndTheProgram) {
    Fixture f;
    TwnOptions o = f.options({"/d=d"}, "F5 @screen");
    o.signal_when_reading_keys = SIGINT;
    const TwnRun r = run_twn(o);
    // The program read its script to the end and ran out of keys.
    EXPECT_EQ(r.exit_code, 9) << r.term_signal;
    EXPECT_EQ(r.screens.size(), 1u);
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(Interactive, ScanMaskDialog) {
    Fixture f;
    // A mask that fails validation reopens the field on the mask in force;
    // Esc keeps it; an accepted mask is shown and used by the next scan.
    const TwnRun r = run_twn(f.options(
        {"/d=d"}, "F3 \"c:*.*\" Enter @screen Esc @screen F3 \"*.exe\" Enter F5 @screen Alt-X y"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_NE(r.screens[0].find("Enter file name mask"), std::string::npos) << r.screens[0];
    EXPECT_NE(r.screens[0].find("*.*"), std::string::npos) << r.screens[0];
    EXPECT_EQ(r.screens[0].find("C:*.*"), std::string::npos) << r.screens[0];
    EXPECT_EQ(r.screens[1].find("Enter file name mask"), std::string::npos) << r.screens[1];
    EXPECT_NE(r.screens[1].find("Mask : *.*"), std::string::npos) << r.screens[1];
    EXPECT_NE(r.screens[2].find("*.EXE"), std::string::npos) << r.screens[2];
    EXPECT_NE(r.screens[2].find("ABC.EXE"), std::string::npos) << r.screens[2];
    EXPECT_EQ(r.screens[2].find("A.TXT"), std::string::npos) << r.screens[2];
}

TEST(Interactive, EscDuringThePathScanLeavesNoDuplicateList) {
    // FOO.EXE and FOO.BAT are a group of the Dos Path mode. The Esc comes
    // while the third PATH directory is listed, after both were recorded:
    // the Run ends without a duplicate list, as after an Esc in the sort.
    Fixture f;
    for (int i = 0; i < 40; ++i)
        f.t.write("tree/bin3/file" + std::to_string(i) + ".txt", "x");
    TwnOptions o = f.options({"/m=path"});
    o.env[2] += ":" + f.t.path + "/tree/bin3";
    std::string ahead;
    for (int i = 0; i < 12; ++i)
        ahead += " !Space";
    o.script = "F5" + ahead + " !Esc @screen Alt-X y";
    TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u) << r.err;
    EXPECT_EQ(r.screens[0].find("FOO."), std::string::npos) << r.screens[0];
    // Without the Esc the same Run lists the group.
    o.script = "F5 @screen Alt-X y";
    r = run_twn(o);
    ASSERT_EQ(r.screens.size(), 1u) << r.err;
    EXPECT_NE(r.screens[0].find("FOO.EXE"), std::string::npos) << r.screens[0];
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(Settings, FileThatCannotBeCreated) {
    // Batch mode: fatal, with the stores already made; they go too.
    Fixture f;
    TwnOptions o = f.options({"/d=d", "/lw=list.twn"});
    o.env[1] = "TWNCFG=C:\\NODIR";
    TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("Can't access C:\\NODIR\\TWN.SAV\n"), std::string::npos) << r.err;
    EXPECT_FALSE(f.t.exists("work/list.twn"));
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
    // Interactively: the message and a key, then the program goes on.
    o = f.options({}, "@screen Enter @screen Alt-X y");
    o.env[1] = "TWNCFG=C:\\NODIR";
    r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_NE(r.screens[0].find("Can't access C:\\NODIR\\TWN.SAV"), std::string::npos)
        << r.screens[0];
    EXPECT_NE(r.screens[0].find("[ Hit any key ]"), std::string::npos) << r.screens[0];
    EXPECT_NE(r.screens[1].find("Scan Stats"), std::string::npos) << r.screens[1];
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(Interactive, NoDriveThatCanBeScanned) {
    // Q: is selected but does not exist: the scan refuses to start.
    Fixture f;
    TwnRun r = run_twn(f.options({"/d=q"}, "F5 @screen Enter Alt-X y"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("A disk drive must be selected to begin processing"),
              std::string::npos)
        << r.screens[0];
    // A batch run fails at once and writes no list: an empty one would
    // read as "no duplicates".
    const std::vector<std::string> before = f.t.list();
    for (const char* list : {"/lw=list.twn", "/j=list.json", "/s=list.sh"}) {
        r = run_twn(f.options({"/d=q", list}));
        EXPECT_EQ(r.exit_code, 2) << list;
        EXPECT_EQ(r.err, "A disk drive must be selected to begin processing\n") << list;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(f.t.list(), before) << list;
    }
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

TEST(Interactive, DrivesGoBackToTheirDirectories) {
    // Started in C:\WORK\HERE: the scan logs D: and C:, and the start
    // directory is the current one again at the end (the settings and
    // temporary files went to the root of the working disk).
    Fixture f;
    f.t.mkdir("work/here");
    TwnOptions o = f.options({"/d=cd", "/lw=list.twn"});
    o.cwd = f.t.path + "/work/here";
    const TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(f.t.exists("work/here/list.twn"));
    EXPECT_EQ(temporaries(f.t), std::vector<std::string>{});
}

} // namespace
