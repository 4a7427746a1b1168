// Whole-program tests of what TWN tells about host files: one host file is
// one file (overlapping drives, hard links, TWN's own files), host files
// named like DOS devices, and the list file of batch mode as a device.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/list_file.h"

namespace {

using list_file::Groups;

// C: is the tree under test, W: the working directory the program starts
// in (settings file, list file).
struct Fixture {
    TempTree t;
    std::string drives; // TWNDRIVES; C: and W: unless a test changes it
    Fixture() {
        t.mkdir("c");
        t.mkdir("w");
        drives = "C=" + t.path + "/c;W=" + t.path + "/w";
    }
    TwnRun batch(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        TwnOptions o;
        o.args = std::move(args);
        o.cwd = t.path + "/w";
        o.env = {"TWNDRIVES=" + drives, "TWNCFG=W:\\"};
        for (auto& e : env)
            o.env.push_back(e);
        return run_twn(o);
    }
    Groups list_groups(const std::string& rel = "w/list.twn") const {
        return list_file::groups(t.read(rel));
    }
};

// ------------------------------------------------------------ identity

std::string scan_stats_files(const std::string& screen) {
    const size_t at = screen.find("Files    :");
    if (at == std::string::npos) return "";
    std::string v = screen.substr(at + 10, 14);
    v.erase(0, v.find_first_not_of(' '));
    v.erase(v.find_last_not_of(' ') + 1);
    return v;
}

TEST(OneFileIsOneFile, OverlappingDrivesScanEachDirectoryOnce) {
    Fixture f;
    f.t.write("c/a.txt", "one");
    f.t.write("c/sub/b.txt", "two!");
    f.t.write("c/sub/copy.txt", "two!");
    // D: is C: again, E: lies inside C:, F: holds C: inside it.
    f.t.mkdir("top");
    symlink((f.t.path + "/c").c_str(), (f.t.path + "/top/c").c_str()); // never listed
    f.drives += ";D=" + f.t.path + "/c;E=" + f.t.path + "/c/sub;F=" + f.t.path;
    for (const char* mode : {"/m=name", "/m=length", "/m=fullalias"}) {
        SCOPED_TRACE(mode);
        TwnRun r = f.batch({"/d=cdef", mode, "/lw=list.twn"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const Groups want = std::string(mode) == "/m=name"
                                ? Groups{}
                                : Groups{{"C:\\SUB\\B.TXT", "C:\\SUB\\COPY.TXT"}};
        EXPECT_EQ(f.list_groups(), want) << f.t.read("w/list.twn");
    }
    // Scan Stats count each file once: three files under C:, and from F:
    // only what C: does not hold (the settings file and the list).
    TwnOptions o;
    o.args = {"/d=cdef"};
    o.cwd = f.t.path + "/w";
    o.env = {"TWNDRIVES=" + f.drives, "TWNCFG=W:\\"};
    o.script = "F5 @screen Alt-X y";
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_EQ(scan_stats_files(r.screens[0]), "5") << r.screens[0];
}

TEST(OneFileIsOneFile, HardLinksAreNeverGroupedWithEachOther) {
    Fixture f;
    f.t.write("c/a/same.txt", "contents");
    f.t.mkdir("c/b");
    ASSERT_EQ(link((f.t.path + "/c/a/same.txt").c_str(), (f.t.path + "/c/b/same.txt").c_str()), 0);
    ASSERT_EQ(link((f.t.path + "/c/a/same.txt").c_str(), (f.t.path + "/c/b/other.txt").c_str()), 0);
    for (const char* mode : {"/m=name", "/m=length", "/m=fastalias", "/m=fullalias", "/m=n1"}) {
        SCOPED_TRACE(mode);
        TwnRun r = f.batch({"/d=c", mode, "/lw=list.twn"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(f.list_groups(), Groups{}) << f.t.read("w/list.twn");
    }
    // A real copy joins the first of the links.
    f.t.write("c/c/same.txt", "contents");
    for (const char* mode : {"/m=name", "/m=fullalias"}) {
        SCOPED_TRACE(mode);
        TwnRun r = f.batch({"/d=c", mode, "/lw=list.twn"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const Groups got = f.list_groups();
        ASSERT_EQ(got.size(), 1u) << f.t.read("w/list.twn");
        const std::set<std::string>& g = *got.begin();
        EXPECT_EQ(g.size(), 2u) << f.t.read("w/list.twn");
        EXPECT_EQ(g.count("C:\\C\\SAME.TXT"), 1u) << f.t.read("w/list.twn");
    }
}

// The groups of want with every path's drive letter and root replaced.
Groups under(const Groups& want, const std::string& prefix) {
    Groups out;
    for (const auto& g : want) {
        std::set<std::string> moved;
        for (const std::string& p : g)
            moved.insert(prefix + p.substr(3));
        out.insert(moved);
    }
    return out;
}

TEST(OneFileIsOneFile, OwnFilesAreNeverListedWhereverTheWorkingDiskLies) {
    Fixture f;
    // Equal lengths: every empty file and every five-byte file groups in
    // Length mode, so a listed capture file (empty) or a stray swap file
    // would show.
    f.t.write("c/a.dat", "12345");
    f.t.write("c/b.dat", "12345");
    f.t.write("c/empty1.dat", "");
    f.t.write("c/empty2.dat", "");
    // The working disk's directory, inside the scanned tree, with another
    // TWN's files beside this one's; a file of such a name elsewhere is
    // the user's.
    f.t.write("c/work/VIRT90.TWN", "12345");
    f.t.write("c/work/redir91.twn", "");
    f.t.write("c/work/keep93.twn", "12345"); // the note of an archive kept for a deleter
    f.t.write("c/work/1tmp92.twn/inside.dat", "12345");
    f.t.write("c/deep/virt3.twn", "12345");
    const Groups want = {{"C:\\A.DAT", "C:\\B.DAT", "C:\\DEEP\\VIRT3.TWN"},
                         {"C:\\EMPTY1.DAT", "C:\\EMPTY2.DAT"}};
    struct Case {
        const char* name;
        std::string drives;
        std::vector<std::string> args;
        std::string prefix; // of the scanned tree's paths
    } cases[] = {
        // The working disk W: is a directory that the scanned D: holds.
        {"working disk inside",
         "W=" + f.t.path + "/c/work;D=" + f.t.path + "/c",
         {"/d=d", "/w=w"},
         "D:\\"},
        // As by default: C: is the start directory, Z: holds everything.
        {"start drive inside", "C=" + f.t.path + "/c/work;Z=" + f.t.path, {"/d=z"}, "Z:\\C\\"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TwnOptions o;
        o.args = k.args;
        o.args.push_back("/m=length");
        o.args.push_back("/lw=list.twn");
        o.cwd = f.t.path + "/c/work";
        o.env = {"TWNDRIVES=" + k.drives, "TWNCFG=" + f.t.path + "/c/work"};
        TwnRun r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        // The list (written after the scan) lands in the start directory.
        const std::string list = f.t.read("c/work/list.twn");
        EXPECT_EQ(list_file::groups(list), under(want, k.prefix)) << list;
        std::remove((f.t.path + "/c/work/list.twn").c_str());
    }
}

// A file scanned through a drive that holds another drive's root is
// deleted as any other: the check before the delete looks at the host
// file, not at the drive letter its path would have today.
TEST(OneFileIsOneFile, DeleteThroughTheOuterOfTwoDrives) {
    Fixture f;
    f.t.write("c/a/keep.txt", "k1");
    f.t.write("c/b/keep.txt", "k22");
    TwnOptions o;
    o.args = {"/d=z"};
    o.cwd = f.t.path + "/c";
    o.env = {"TWNDRIVES=C=" + f.t.path + "/c;Z=" + f.t.path + ";W=" + f.t.path + "/w",
             "TWNCFG=W:\\", "TWNDISK=W"};
    o.script = "F5 F8 @screen y @screen Alt-X y";
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_NE(r.screens[0].find("Delete Z:\\C\\"), std::string::npos) << r.screens[0];
    EXPECT_EQ(r.screens[1].find("File has changed"), std::string::npos) << r.screens[1];
    EXPECT_NE(f.t.exists("c/a/keep.txt"), f.t.exists("c/b/keep.txt"));
}

// ------------------------------------------------------------ devices

TEST(DeviceNames, HostFilesNamedLikeDevicesAreFilesOfTheirOwn) {
    Fixture f;
    // Different contents of one size: read as the device they would all be
    // empty, and "equal".
    f.t.write("c/a/nul", "abc");
    f.t.write("c/b/nul", "xyz");
    f.t.write("c/a/Prn.txt", "same");
    f.t.write("c/b/PRN.TXT", "same");
    f.t.write("c/a/lpt1.txt", "one!");
    const std::string printer = f.t.path + "/printer";
    for (const char* mode : {"/m=fastalias", "/m=fullalias"}) {
        SCOPED_TRACE(mode);
        TwnRun r = f.batch({"/d=c", mode, "/lw=list.twn"}, {"TWNPRN=" + printer});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(f.list_groups(), (Groups{{"C:\\A\\PRN~1.TXT", "C:\\B\\PRN~1.TXT"}}))
            << f.t.read("w/list.twn");
        EXPECT_FALSE(f.t.exists("printer"));
    }
    EXPECT_EQ(f.t.read("c/a/nul"), "abc");
    EXPECT_EQ(f.t.read("c/b/nul"), "xyz");
}

TEST(DeviceNames, BatchListFileMayBeADevice) {
    Fixture f;
    f.t.write("c/a/x.txt", "hello");
    f.t.write("c/b/x.txt", "hello");
    const Groups want = {{"C:\\A\\X.TXT", "C:\\B\\X.TXT"}};
    const std::string printer = f.t.path + "/printer";
    // The printer: each report lands in TWNPRN, appended.
    TwnRun r = f.batch({"/d=c", "/lw=PRN"}, {"TWNPRN=" + printer});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(f.list_groups("printer"), want) << f.t.read("printer");
    const std::string first = f.t.read("printer");
    r = f.batch({"/d=c", "/la=LPT1"}, {"TWNPRN=" + printer});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_GT(f.t.read("printer").size(), first.size());
    EXPECT_EQ(f.t.read("printer").substr(0, first.size()), first);
    // Nowhere: nothing is written, in any directory.
    for (const char* name : {"/lw=NUL", "/lw=C:\\NUL", "/lw=nul.txt"}) {
        SCOPED_TRACE(name);
        r = f.batch({"/d=c", name}, {"TWNPRN=" + printer});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Bad output filename."), std::string::npos) << r.out;
    }
    EXPECT_EQ(f.t.list(), (std::vector<std::string>{"c/", "c/a/", "c/a/x.txt", "c/b/", "c/b/x.txt",
                                                    "printer", "w/", "w/twn.sav"}));
    // A printer that cannot be opened ends the program at once.
    r = f.batch({"/d=c", "/lw=PRN"}, {"TWNPRN=" + f.t.path + "/nodir/printer"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Bad output filename."), std::string::npos) << r.err;
}

} // namespace
