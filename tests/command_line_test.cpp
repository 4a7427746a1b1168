// The command line as a Linux shell uses it: directories as arguments,
// lists written to host paths or to standard output, errors on standard
// error, and the settings file kept out of what is scanned.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/cases.h"
#include "tests/support/tmux_session.h"

namespace {

std::string read_host(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string dist_settings() {
    return read_host(twn_binary().substr(0, twn_binary().rfind('/')) + "/dist/TWN.SAV");
}

// photos/ and backup/ with one group of three equal files (one with a
// long host name) and one pair, beside a file of its own.
struct Photos {
    TempTree t;
    Photos() {
        t.write("photos/a.jpg", "same bytes\n");
        t.write("photos/Long Name.jpg", "same bytes\n");
        t.write("photos/n1.txt", "pair\n");
        t.write("backup/copy.jpg", "same bytes\n");
        t.write("backup/n2.txt", "pair\n");
        t.write("backup/other.txt", "alone\n");
    }
    std::string p(const std::string& rel) const { return t.path + "/" + rel; }
    // A run from the tree's top, with a per-user folder of its own.
    TwnOptions options(std::vector<std::string> args, std::string script = "") const {
        TwnOptions o;
        o.args = std::move(args);
        o.script = std::move(script);
        o.cwd = t.path;
        o.env = {"XDG_CONFIG_HOME=" + p("cfg")};
        return o;
    }
};

// Whether nothing but the named entries was added to the tree or
// changed in photos/ and backup/.
std::vector<std::string> scanned_entries(const TempTree& t) {
    std::vector<std::string> out;
    for (const std::string& e : t.list())
        if (e.rfind("photos/", 0) == 0 || e.rfind("backup/", 0) == 0) out.push_back(e);
    return out;
}

TEST(DirectoryArguments, BecomeSelectedDrivesAndStayClean) {
    Photos f;
    const std::vector<std::string> before = scanned_entries(f.t);
    // Batch: a relative and an absolute directory, the JSON list on
    // standard output, which holds nothing else.
    TwnRun r = run_twn(f.options({"/m=fullalias", "/j=-", "photos", f.p("backup")}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("{\n  \"program\": \"TWN\"", 0), 0u) << r.out;
    for (const char* rel : {"photos/a.jpg", "photos/Long Name.jpg", "backup/copy.jpg",
                            "photos/n1.txt", "backup/n2.txt"})
        EXPECT_NE(r.out.find("\"host_path\": \"" + f.p(rel) + "\""), std::string::npos) << rel;
    EXPECT_EQ(r.out.find("other.txt"), std::string::npos);
    EXPECT_NE(r.out.find("\"dos_path\": \"D:\\\\COPY.JPG\""), std::string::npos) << r.out;
    // Neither the working files nor the settings went into what was scanned.
    EXPECT_EQ(scanned_entries(f.t), before);
    EXPECT_FALSE(f.t.exists("TWN.SAV") || f.t.exists("twn.sav"));

    // Interactively: both drives are chosen, so F5 scans both.
    r = run_twn(f.options({"photos", "backup"}, "F5 @screen Alt-X y"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("Files    : 6 "), std::string::npos) << r.screens[0];
    EXPECT_EQ(scanned_entries(f.t), before);

    // With "/d=" the arguments are drives still, the choice is the option's.
    r = run_twn(f.options({"/d=d", "/m=fullalias", "/s=-", "photos", "backup"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(HostOutputs, HostPathsRelativeAbsoluteAndStandardOutput) {
    Photos f;
    f.t.mkdir("out");
    f.t.mkdir("sub");
    f.t.write("old.list", "kept\n");
    struct Case {
        std::string arg;
        std::string cwd;  // relative to the tree
        std::string file; // the file written ("" for standard output)
        std::string starts;
    } cases[] = {
        {"/lw=list.text", "", "list.text", std::string(29, ' ') + "GEMINATOR"},
        {"/la=old.list", "", "old.list", "kept\n\f" + std::string(29, ' ') + "GEMINATOR"},
        {"/j=out/Dups.json", "", "out/Dups.json", "{\n"},
        {"/j=" + f.p("abs.json"), "sub", "abs.json", "{\n"},
        {"/s=../shell.txt", "sub", "shell.txt", f.p("backup/")},
        {"/lw=-", "", "", std::string(29, ' ') + "GEMINATOR"},
        {"/j=-", "", "", "{\n"},
    };
    for_each_case(cases, &Case::arg, [&](const Case& c) {
        TwnOptions o = f.options({"/m=fullalias", c.arg, f.p("photos"), f.p("backup")});
        o.cwd = f.p(c.cwd);
        const TwnRun r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string text = c.file.empty() ? r.out : f.t.read(c.file);
        if (!c.file.empty()) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(text.substr(0, c.starts.size()), c.starts) << text;
    });

    // The shell list: host paths, one a line, an empty line between groups.
    const TwnRun r = run_twn(f.options({"/m=fullalias", "/s=-", "photos", "backup"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::set<std::set<std::string>> groups;
    std::set<std::string> group;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            group.insert(line);
            continue;
        }
        groups.insert(group);
        group.clear();
    }
    groups.insert(group);
    const std::set<std::set<std::string>> expected = {
        {f.p("backup/copy.jpg"), f.p("photos/Long Name.jpg"), f.p("photos/a.jpg")},
        {f.p("backup/n2.txt"), f.p("photos/n1.txt")}};
    EXPECT_EQ(groups, expected) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find("\n\n\n"), std::string::npos);
}

TEST(HostOutputs, RefusedAsTheDosFormsAreOnStandardError) {
    Photos f;
    f.t.mkdir("out");
    f.t.write("ro.list", "read-only\n");
    ::chmod(f.p("ro.list").c_str(), 0444);
    f.t.write("target.txt", "not to be touched\n");
    ASSERT_EQ(::symlink(f.p("target.txt").c_str(), f.p("link.json").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"/j=./out"}, "./out is a Directory."},
        {{"/lw=ro.list"}, "ro.list is a Read-only File."},
        {{"/j=link.json"}, "Bad output filename."},
        {{"/s=nodir/x.txt"}, "Bad output filename."},
        {{"/j=-", "/s=-"}, "Bad output filename."},
        {{"/j=x.json", "/s=./x.json"}, "Bad output filename."},
    };
    auto entries = [&f] {
        std::vector<std::string> out;
        for (const std::string& e : f.t.list())
            if (e.rfind("cfg/", 0) != 0) out.push_back(e);
        return out;
    };
    const std::vector<std::string> before = entries();
    for_each_case(
        cases, [](const Case& c) { return c.args[0]; },
        [&](const Case& c) {
            std::vector<std::string> args = c.args;
            args.push_back("photos");
            const TwnRun r = run_twn(f.options(args));
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(" Usage: TWN [options]\n"), std::string::npos) << r.err;
            const std::string tail = std::string("\n") + c.message + "\n";
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail);
            EXPECT_EQ(entries(), before);
        });
    EXPECT_EQ(f.t.read("target.txt"), "not to be touched\n");
    // "--help" is an answer, not an error: standard output, with the
    // section for this host.
    const TwnRun r = run_twn(f.options({"--help"}));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" Usage: TWN [options]\n"), std::string::npos);
    EXPECT_NE(r.out.find("twn [options] [DIR ...]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("XDG_CONFIG_HOME"), std::string::npos);
}

TEST(Settings, NeverMadeInAScannedOrProgramDirectory) {
    const std::string ready = dist_settings();
    ASSERT_EQ(ready.size(), 9210u);
    // The drives of TWNDRIVES hold no TWN.SAV and the start directory lies
    // in none: the per-user file is made from the ready definitions, and
    // the scan finds no TWN.SAV of its own making.
    {
        Photos f;
        TwnOptions o = f.options({"/m=name", "/lw=" + f.p("list.text")});
        o.env.push_back("TWNDRIVES=C=" + f.p("photos") + ";D=" + f.p("backup"));
        TwnRun r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(f.t.exists("photos/twn.sav") || f.t.exists("backup/twn.sav"));
        EXPECT_EQ(f.t.read("cfg/twn/twn.sav"), ready);
        EXPECT_EQ(f.t.read("list.text").find("TWN.SAV"), std::string::npos);
    }
    // An installed copy (PREFIX/bin/twn beside PREFIX/lib/twn/TWN.SAV) run
    // by whoever runs the tests, root included: nothing in PREFIX/bin, the
    // ready definitions in the per-user file, and a ZIP's members read
    // directly by a user who never set anything up.
    {
        Photos f;
        f.t.write("prefix/lib/twn/TWN.SAV", ready);
        f.t.mkdir("prefix/bin");
        const std::string program = f.p("prefix/bin/twn");
        { std::ofstream(program, std::ios::binary) << read_host(twn_binary()); }
        ::chmod(program.c_str(), 0755);
        ASSERT_EQ(
            std::system(("cd " + f.p("photos") + " && zip -q -X ../backup/arc.zip a.jpg").c_str()),
            0);
        TwnOptions o = f.options({"/m=fullalias", "/j=-", "photos", "backup"});
        o.program = program;
        const TwnRun r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(f.t.exists("prefix/bin/twn.sav") || f.t.exists("prefix/bin/TWN.SAV"));
        EXPECT_EQ(f.t.read("cfg/twn/twn.sav"), ready);
        EXPECT_NE(r.out.find("\"member\": \"a.jpg\""), std::string::npos) << r.out;
    }
}

// The keys a script acts on, read back by a JSON parser.
TEST(JsonList, GroupsFilesDrivesAndWhatWasPassedOver) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    Photos f;
    // A second hard link outside the scan, and a ZIP (read directly) with
    // a member name an archiver would misread beside a usable one.
    f.t.mkdir("elsewhere");
    ASSERT_EQ(::link(f.p("photos/a.jpg").c_str(), f.p("elsewhere/a.jpg").c_str()), 0);
    ASSERT_EQ(
        std::system(("python3 -c \"import zipfile; z=zipfile.ZipFile('" + f.p("backup/m.zip") +
                     "','w'); z.writestr('../evil.txt','x'); z.writestr('ok.txt','y')\"")
                        .c_str()),
        0);
    const TwnRun r = run_twn(f.options({"/m=fullalias", "/j=out.json", "photos", "backup"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each group prints its size, whether its "crc" is the CRC-32 of
    // every file, its bytes freed and its number of files; each file its
    // path and identity.
    const std::string script =
        "import json,sys,zlib\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "print(d['created'])\n"
        "print(' '.join(k+'='+v for k,v in sorted(d['drives'].items())))\n"
        "p=d['passed_over']\n"
        "print(p['unreadable_directories'],p['unsafe_members'])\n"
        "for g in sorted(d['groups'],key=lambda g:-len(g['files'])):\n"
        "  ok=all('%08x'%zlib.crc32(open(x['host_path'],'rb').read())==g['crc'] for x in "
        "g['files'])\n"
        "  print('group',g['size'],ok,g['freed'],len(g['files']))\n"
        "  for x in g['files']: print(x['host_path'],x['device'],x['inode'],x['links'])\n";
    setenv("TWN_PY", script.c_str(), 1);
    int status = 0;
    const std::string out =
        tmux_test::run_output("python3 -c \"$TWN_PY\" '" + f.p("out.json") + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string created, drives, passed;
    std::getline(lines, created);
    std::getline(lines, drives);
    std::getline(lines, passed);
    // Local time with its offset from UTC: 2027-01-05T05:18:30+01:00.
    ASSERT_EQ(created.size(), 25u) << created;
    EXPECT_TRUE(created[19] == '+' || created[19] == '-') << created;
    EXPECT_EQ(created[22], ':') << created;
    EXPECT_EQ(drives.substr(0, drives.find(" Y=")), "C=" + f.p("photos") + " D=" + f.p("backup"))
        << drives;
    EXPECT_NE(drives.find(" Z=/"), std::string::npos) << drives;
    EXPECT_EQ(passed, "0 1");
    const std::vector<std::string> groups = {"group 11 True 22 3", "group 5 True 5 2"};
    size_t g = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("group ", 0) == 0) {
            ASSERT_LT(g, groups.size()) << out;
            EXPECT_EQ(line, groups[g++]);
            continue;
        }
        // The path (which may hold blanks), then three numbers.
        size_t cut = line.size();
        for (int i = 0; i < 3 && cut != std::string::npos; ++i)
            cut = line.rfind(' ', cut - 1);
        ASSERT_NE(cut, std::string::npos) << line;
        const std::string path = line.substr(0, cut);
        std::istringstream words(line.substr(cut));
        unsigned long long dev = 0, ino = 0, links = 0;
        words >> dev >> ino >> links;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << line;
        EXPECT_EQ(dev, static_cast<unsigned long long>(st.st_dev)) << line;
        EXPECT_EQ(ino, static_cast<unsigned long long>(st.st_ino)) << line;
        EXPECT_EQ(links, path == f.p("photos/a.jpg") ? 2u : 1u) << line;
    }
    EXPECT_EQ(g, groups.size()) << out;
}

// A batch run that draws no screen keeps one progress line on a terminal's
// standard error and leaves a summary there; a pipe gets none of it (the
// runs above have an empty standard error).
TEST(TerminalRuns, BatchProgressLineOnStandardError) {
    using namespace tmux_test;
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    Photos f;
    Tmux tmux("cd " + quote(f.t.path) + " && env " + quote("XDG_CONFIG_HOME=" + f.p("cfg")) + " " +
              quote(twn_binary()) +
              " /m=fullalias /j=out.json photos backup </dev/null; echo TWNEXIT=$?; sleep 120");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("twn: 6 files, 49 bytes scanned; 5 in groups\nTWNEXIT=0"),
              std::string::npos)
        << tmux.capture();
}

TEST(TerminalRuns, RedirectedStandardOutputStaysEmpty) {
    using namespace tmux_test;
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    Photos f;
    Tmux tmux("cd " + quote(f.t.path) + " && env TERM=xterm-256color " +
              quote("XDG_CONFIG_HOME=" + f.p("cfg")) + " " + quote(twn_binary()) +
              " photos backup > out.txt; echo TWNEXIT=$?; sleep 120");
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("F5");
    ASSERT_TRUE(tmux.wait_for("Files    : 6")) << tmux.capture();
    tmux.keys("M-x");
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
    EXPECT_EQ(f.t.read("out.txt"), "");
}

} // namespace
