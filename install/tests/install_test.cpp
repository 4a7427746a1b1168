// Whole-program tests of the installer: build/dist/install driven headless
// by key scripts on scratch trees (drive C: the tree, Z: the host root, so
// the distribution directory has a DOS name), and one run in tmux.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/tmux_session.h"

namespace {

std::string build_dir() {
    const char* b = std::getenv("TWN_BUILD_DIR");
    return b ? b : "build";
}

std::string dist_dir() {
    return build_dir() + "/dist";
}

std::string file_of(const std::string& path) {
    TempTree none;
    return none.read("../../" + path.substr(1)); // read() joins with its own path
}

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The attribute of screen cell (column, row) in an @attr dump.
std::string attr_at(const std::string& dump, int column, int row) {
    const auto rows = lines_of(dump);
    return row < int(rows.size()) ? rows[row].substr(column * 2, 2) : "";
}

bool executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0100);
}

struct Installer {
    TempTree t;
    std::string program = dist_dir() + "/install";
    std::string path;             // host PATH, ':'-separated, relative to the tree
    std::vector<std::string> env; // more NAME=VALUE
    std::vector<std::string> args;

    TwnRun run(const std::string& keys) const {
        TwnOptions o;
        o.program = program;
        o.args = args;
        o.cwd = t.path;
        std::string host_path;
        std::istringstream parts(path);
        std::string part;
        while (std::getline(parts, part, ':'))
            host_path += (host_path.empty() ? "" : ":") + (part.empty() ? "" : t.path + "/" + part);
        o.env = {"TWNDRIVES=C=" + t.path + ";Z=/", "PATH=" + host_path};
        for (const auto& e : env)
            o.env.push_back(e);
        o.script = keys;
        return run_twn(o);
    }
    // A private copy of the distribution, to take files away from it.
    void own_dist() {
        t.mkdir("dist");
        ASSERT_EQ(std::system(("cp -p '" + dist_dir() + "'/* '" + t.path + "/dist/'").c_str()), 0);
        program = t.path + "/dist/install";
    }
};

// Into the dialog: the information box wants a key.
constexpr const char* DIALOG = "Enter Space ";
// Out of the dialog and the installer.
constexpr const char* LEAVE = " Esc Esc y";

} // namespace

TEST(Installer, UsageForAnyOtherArgument) {
    Installer in;
    for (const char* arg : {"/x", "--help", "mono"}) {
        in.args = {arg};
        TwnRun r = in.run("");
        EXPECT_EQ(r.exit_code, 0) << arg;
        EXPECT_EQ(r.out, "Geminator v3.11s Installation\nUsage: INSTALL [options]\n"
                         "Options: /mono - Force monochrome colors\n")
            << arg;
    }
    // "/MONO" in any case is the monochrome look: the title box's 71h
    // interior becomes 70h, and further arguments are ignored.
    in.args = {"/MONO", "/x"};
    TwnRun r = in.run("@attr Esc y");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.attrs.size(), 1u);
    EXPECT_EQ(attr_at(r.attrs[0], 40, 2), "70");
    in.args = {};
    r = in.run("@attr Esc y");
    EXPECT_EQ(attr_at(r.attrs[0], 40, 2), "71");
}

// The distribution directory outside every drive has no DOS path.
TEST(Installer, SourceDirectoryWithoutADosPath) {
    Installer in;
    TwnOptions o;
    o.program = in.program;
    o.cwd = in.t.path;
    o.env = {"TWNDRIVES=C=" + in.t.path};
    TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Can't change to Install source directory.\n");
}

TEST(Installer, MenuMovesWrapsAndExitAsks) {
    Installer in;
    // Rows of the menu's items on the screen: 7, 9, 10, 11, 13.
    TwnRun r = in.run("@attr Up @attr Home @attr Down Down @attr End @attr x Esc @screen n "
                      "@screen Esc Y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.attrs.size(), 5u);
    const int expect_row[] = {7, 13, 7, 10, 13};
    for (int i = 0; i < 5; ++i) {
        for (int row : {7, 9, 10, 11, 13}) {
            // The bar covers 17 cells; "Exit Install" is written in 74h.
            const bool bar = row == expect_row[i];
            EXPECT_EQ(attr_at(r.attrs[i], 12, row), bar ? "0F" : (row == 13 ? "74" : "71"))
                << i << " row " << row;
            EXPECT_EQ(attr_at(r.attrs[i], 27, row), bar ? "0F" : "71") << i << " row " << row;
            EXPECT_EQ(attr_at(r.attrs[i], 28, row), "70") << i << " row " << row;
        }
    }
    EXPECT_TRUE(shows(r.screens[0], "Exit TWN installation (y/N) ?"));
    EXPECT_FALSE(shows(r.screens[1], "Exit TWN installation"));
}

TEST(Installer, ViewersOfTheThreeFiles) {
    Installer in;
    TwnRun r = in.run("Down Enter @screen Esc Down Enter @screen Esc Down Enter @screen Esc"
                      " Esc y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_TRUE(shows(r.screens[0], "What is new")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Read me first")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[2], "About the maker")) << r.screens[2];

    // A missing file and an empty one.
    in.own_dist();
    ASSERT_EQ(std::remove((in.t.path + "/dist/twnread.me").c_str()), 0);
    in.t.write("dist/VENDOR.DOC", "");
    r = in.run("Down Down Enter @screen Space Down Enter @screen Space Esc y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "Can't open twnread.me")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "[ Hit any key to continue ]"));
    EXPECT_TRUE(shows(r.screens[1], "VENDOR.DOC has a zero length.")) << r.screens[1];
}

TEST(Installer, NothingFoundInstallsIntoTheFirstPathDirectoryUnderThePlainName) {
    Installer in;
    in.t.mkdir("bin");
    in.t.mkdir("more");
    in.path = "bin:more";
    TwnRun r =
        in.run(std::string(DIALOG) + "@screen Down Down Enter Down Enter @screen Space" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    const std::string& s = r.screens[0];
    EXPECT_TRUE(shows(s, "C:\\BIN;C:\\MORE")) << s;
    EXPECT_TRUE(shows(s, "Previous TWN*.EXE version not found in path")) << s;
    EXPECT_TRUE(shows(s, "TWN.SAV not found in path")) << s;
    EXPECT_TRUE(shows(s, "Copy TWN311S.EXE ->    C:\\BIN ")) << s;
    EXPECT_TRUE(shows(s, "Copy TWN.SAV     ->    C:\\BIN ")) << s;
    EXPECT_TRUE(shows(s, "Rename to TWN.EXE      No ")) << s;
    EXPECT_TRUE(shows(r.screens[1], "You should now be able to run TWN by typing TWN"))
        << r.screens[1];
    EXPECT_EQ(in.t.read("bin/twn.sav"), file_of(dist_dir() + "/TWN.SAV"));
    EXPECT_EQ(in.t.read("bin/twn"), file_of(dist_dir() + "/twn311s"));
    EXPECT_TRUE(executable(in.t.path + "/bin/twn"));
    EXPECT_FALSE(in.t.exists("more/twn"));
}

TEST(Installer, NoPathGivesTheRootOfC) {
    Installer in;
    TwnRun r = in.run(std::string(DIALOG) + "@screen" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(shows(r.screens[0], "No Path")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "Copy TWN311S.EXE ->    C:\\ ")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "Copy TWN.SAV     ->    C:\\ ")) << r.screens[0];
}

// Earlier copies: a program "twn" in C:\OLD (twn-install before it is an
// alias, not a copy), TWN.SAV in C:\SAV; TWNCFG wins over the PATH.
struct Previous : Installer {
    Previous() {
        t.write("tools/twn-install", "#!/bin/sh\n");
        chmod((t.path + "/tools/twn-install").c_str(), 0755);
        t.write("tools/TWN.TXT", "not a program");
        t.write("old/twn", "old program");
        chmod((t.path + "/old/twn").c_str(), 0755);
        t.write("sav/twn.sav", "old settings");
        t.mkdir("start");
        path = "tools:old:sav";
    }
};

TEST(Installer, PreviousCopiesAreFoundAndOverwriteQuestionsAnswered) {
    Previous in;
    // No to TWN.SAV still copies the program (under TWN311S: no rename).
    TwnRun r = in.run(std::string(DIALOG) + "@screen Up Enter @screen n @screen Space" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_TRUE(shows(r.screens[0], "TWN.EXE found in C:\\OLD ")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "TWN.SAV found in C:\\SAV ")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "Copy TWN311S.EXE ->    C:\\OLD ")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Overwrite C:\\SAV\\TWN.SAV (y/N) ?")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[2], "You should now be able to run TWN by typing TWN311S"))
        << r.screens[2];
    EXPECT_EQ(in.t.read("sav/twn.sav"), "old settings");
    EXPECT_EQ(in.t.read("old/twn311s"), file_of(dist_dir() + "/twn311s"));
    EXPECT_TRUE(executable(in.t.path + "/old/twn311s"));
    EXPECT_EQ(in.t.read("old/twn"), "old program");

    // Rename on: yes to TWN.SAV, no to the program: no closing word.
    r = in.run(std::string(DIALOG) + "Down Down Enter Down Enter y @screen n @screen" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(shows(r.screens[0], "Overwrite C:\\OLD\\TWN.EXE (y/N) ?")) << r.screens[0];
    EXPECT_FALSE(shows(r.screens[1], "You should now")) << r.screens[1];
    EXPECT_EQ(in.t.read("sav/twn.sav"), file_of(dist_dir() + "/TWN.SAV"));
    EXPECT_EQ(in.t.read("old/twn"), "old program");

    // Yes to both (Esc, Enter and other keys are no answer but Esc = no).
    r = in.run(std::string(DIALOG) + "Down Down Enter Down Enter Y x Enter y @screen Space" +
               LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(shows(r.screens[0], "by typing TWN")) << r.screens[0];
    EXPECT_EQ(in.t.read("old/twn"), file_of(dist_dir() + "/twn311s"));
}

TEST(Installer, TwncfgWinsAndTheStartDirectoryIsNoPreviousCopy) {
    Previous in;
    in.t.write("cfg/TWN.SAV", "mine");
    in.env = {"TWNCFG=" + in.t.path + "/cfg"};
    TwnRun r = in.run(std::string(DIALOG) + "@screen" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(shows(r.screens[0], "TWN.SAV found in C:\\CFG ")) << r.screens[0];

    // Started in C:\OLD: that directory is not searched.
    TwnOptions o;
    o.program = in.program;
    o.cwd = in.t.path + "/old";
    o.env = {"TWNDRIVES=C=" + in.t.path + ";Z=/",
             "PATH=" + in.t.path + "/old:" + in.t.path + "/sav"};
    o.script = std::string(DIALOG) + "@screen" + LEAVE;
    r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(shows(r.screens[0], "Previous TWN*.EXE version not found in path")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "Copy TWN311S.EXE ->    C:\\OLD ")) << r.screens[0];
}

TEST(Installer, DirectoryFields) {
    Installer in;
    in.t.mkdir("aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee");
    in.t.mkdir("bin/sub");
    in.path = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd:bin";
    TwnRun r = in.run(std::string(DIALOG) +
                      // Relative input counts from the field's directory;
                      // the absolute form is 47 characters.
                      "Enter \"EEEEEEEE\" Enter @screen Space @screen "
                      // "..": one level up from the field's value.
                      "Enter \"..\" Enter @screen "
                      // A directory that does not exist.
                      "Enter \"NOSUCH\" Enter @screen Space "
                      // Esc keeps the field.
                      "Enter \"SUB\" Esc @screen "
                      "Down Enter \"C:\\BIN\\SUB\" Enter @screen" +
                      LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 6u);
    const std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD ";
    EXPECT_TRUE(shows(r.screens[0], "Directory too deep")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Copy TWN311S.EXE ->    " + deep)) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[2], "Copy TWN311S.EXE ->    C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC "))
        << r.screens[2];
    EXPECT_TRUE(shows(r.screens[3], "Invalid directory")) << r.screens[3];
    EXPECT_TRUE(shows(r.screens[4], "Copy TWN311S.EXE ->    C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC "))
        << r.screens[4];
    EXPECT_TRUE(shows(r.screens[5], "Copy TWN.SAV     ->    C:\\BIN\\SUB ")) << r.screens[5];
}

// A packaged install: the distribution's twn311s is a link to the program
// in a PATH directory. Installing there under the plain name would copy
// the program onto itself: it is left as it is, and so is a TWN.SAV field
// pointed at the distribution itself.
TEST(Installer, DestinationThatIsTheSourceItself) {
    Installer in;
    ASSERT_EQ(std::system(("mkdir -p '" + in.t.path + "/prefix/bin' '" + in.t.path +
                           "/prefix/lib/twn' && cp -p '" + dist_dir() + "'/* '" + in.t.path +
                           "/prefix/lib/twn/' && cd '" + in.t.path +
                           "/prefix' && mv lib/twn/twn311s bin/twn && ln -s ../../bin/twn "
                           "lib/twn/twn311s")
                              .c_str()),
              0);
    in.program = in.t.path + "/prefix/lib/twn/install";
    in.path = "prefix/bin";
    const std::string program = in.t.read("prefix/bin/twn");
    const std::string settings = in.t.read("prefix/lib/twn/TWN.SAV");
    TwnRun r = in.run(std::string(DIALOG) +
                      "@screen Down Enter \"C:\\PREFIX\\LIB\\TWN\" Enter Down Enter Down Enter "
                      "@screen Space" +
                      LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "TWN.EXE found in C:\\PREFIX\\BIN ")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "by typing TWN")) << r.screens[1];
    EXPECT_EQ(in.t.read("prefix/bin/twn"), program);
    EXPECT_TRUE(executable(in.t.path + "/prefix/bin/twn"));
    EXPECT_EQ(in.t.read("prefix/lib/twn/TWN.SAV"), settings);
}

// The messages name the program file by its DOS name, TWN311S.EXE or
// TWN.EXE, though the host files carry no extension.
TEST(Installer, MessagesNameTheProgramByItsDosName) {
    Installer in;
    in.own_dist();
    in.t.mkdir("bin/twn311s"); // a directory where the copy would go
    in.path = "bin";
    TwnRun r = in.run(std::string(DIALOG) + "Up Enter @screen y @screen Space" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "Overwrite C:\\BIN\\TWN311S.EXE (y/N) ?")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Can't create C:\\BIN\\TWN311S.EXE")) << r.screens[1];

    ASSERT_EQ(std::remove((in.t.path + "/dist/twn311s").c_str()), 0);
    // No to overwriting TWN.SAV, rename on: the program's source is missing.
    r = in.run(std::string(DIALOG) + "Down Down Enter Down Enter n @screen Space" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "Can't open TWN311S.EXE")) << r.screens[0];
    EXPECT_FALSE(in.t.exists("bin/twn"));
}

// A disk that fills up while the program is copied: TWN.SAV is copied, the
// program's copy stops with "Out of disk space", no closing word, and the
// partial copy does not run.
TEST(Installer, OutOfDiskSpace) {
    Installer in;
    in.t.mkdir("bin");
    in.path = "bin";
    TwnOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "trap '' XFSZ; ulimit -f 2048; exec '" + in.program + "'"};
    o.cwd = in.t.path;
    o.env = {"TWNDRIVES=C=" + in.t.path + ";Z=/", "PATH=" + in.t.path + "/bin"};
    o.script = std::string(DIALOG) + "Up Enter @screen Space @screen" + LEAVE;
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "Out of disk space")) << r.screens[0];
    EXPECT_FALSE(shows(r.screens[1], "You should now")) << r.screens[1];
    EXPECT_EQ(in.t.read("bin/twn.sav"), file_of(dist_dir() + "/TWN.SAV"));
    EXPECT_TRUE(in.t.exists("bin/twn311s"));
    EXPECT_FALSE(executable(in.t.path + "/bin/twn311s"));
}

// After an install into a PATH directory, a new shell runs twn by its
// plain name and it finds the installed TWN.SAV with the ready definitions.
TEST(Installer, InstalledTwnRunsFromANewShell) {
    Installer in;
    in.t.mkdir("bin");
    in.t.write("work/A.TXT", "same\n");
    in.t.write("work/SUB/A.TXT", "same\n");
    in.path = "bin";
    TwnRun r = in.run(std::string(DIALOG) + "Down Down Enter Down Enter Space" + LEAVE);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string cmd = "cd '" + in.t.path + "/work' && env -u TWNDRIVES -u TWNCFG PATH='" +
                            in.t.path + "/bin:/usr/bin:/bin' sh -c 'twn /lw=LIST.TXT' " +
                            ">/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string list = in.t.read("work/list.txt");
    EXPECT_NE(list.find("A.TXT"), std::string::npos) << list;
    EXPECT_NE(list.find("The following archive formats were enabled:"), std::string::npos) << list;
    EXPECT_NE(list.find("  7ZIP\n"), std::string::npos) << list;
}

TEST(Installer, Terminal) {
    if (!tmux_test::have_tmux()) GTEST_SKIP() << "tmux missing";
    TempTree t;
    t.mkdir("bin");
    tmux_test::Tmux tmux("cd " + tmux_test::quote(t.path) + " && TWNDRIVES='C=" + t.path +
                         ";Z=/' PATH=" + tmux_test::quote(t.path + "/bin") + " " +
                         tmux_test::quote(dist_dir() + "/install") +
                         "; echo INSTALL-ENDED; sleep 30");
    ASSERT_TRUE(tmux.wait_for("Exit Install")) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for("Geminator v3.11s Installation"));
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("Hit any key to continue...")) << tmux.capture();
    tmux.keys("Space");
    ASSERT_TRUE(tmux.wait_for("Current Path")) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for("TWN.SAV not found in path")) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Current Path", false)) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Exit TWN installation (y/N) ?")) << tmux.capture();
    tmux.keys("y");
    EXPECT_TRUE(tmux.wait_for("INSTALL-ENDED")) << tmux.capture();
}

// A long search of the PATH (large directories, each listed whole for
// TWN*.*) shows its boxes while it runs; the messages of the copy name the
// program TWN311S.EXE.
TEST(Installer, TerminalShowsTheSearchAndTheDosNames) {
    if (!tmux_test::have_tmux()) GTEST_SKIP() << "tmux missing";
    TempTree t;
    std::string path;
    for (int d = 0; d < 6; ++d) {
        const std::string dir = t.mkdir("p" + std::to_string(d));
        // Names the search must look at: TWN and digits, no extension, so
        // each asks whether the host runs it (it does not).
        for (int i = 0; i < 20000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/twn%05d", i);
            const int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        path += (d ? ":" : "") + dir;
    }
    t.mkdir("p0/twn311s"); // where the program would go: Overwrite is asked
    tmux_test::Tmux tmux("cd " + tmux_test::quote(t.path) + " && TWNDRIVES='C=" + t.path +
                             ";Z=/' PATH=" + tmux_test::quote(path) + " " +
                             tmux_test::quote(dist_dir() + "/install") +
                             "; echo INSTALL-ENDED; sleep 30",
                         80, 25);
    ASSERT_TRUE(tmux.wait_for("Exit Install")) << tmux.capture();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("Hit any key to continue...")) << tmux.capture();
    tmux.keys("Space");
    bool searching = false;
    for (int i = 0; i < 3000; ++i) {
        const std::string screen = tmux.capture();
        searching = searching || ((shows(screen, "Searching for previous copies of TWN...") ||
                                   shows(screen, "[ Scanning Path ]")) &&
                                  shows(screen, "C:\\P"));
        if (shows(screen, "Current Path")) break;
        usleep(20 * 1000);
    }
    EXPECT_TRUE(searching) << "nothing shown during the search";
    ASSERT_TRUE(tmux.wait_for("Previous TWN*.EXE version not found in path")) << tmux.capture();
    tmux.keys("Up Enter");
    ASSERT_TRUE(tmux.wait_for("Overwrite C:\\P0\\TWN311S.EXE (y/N) ?")) << tmux.capture();
    tmux.keys("n");
    ASSERT_TRUE(tmux.wait_for("(y/N)", false)) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Current Path", false)) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Exit TWN installation (y/N) ?")) << tmux.capture();
    tmux.keys("y");
    EXPECT_TRUE(tmux.wait_for("INSTALL-ENDED")) << tmux.capture();
}
