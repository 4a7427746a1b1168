// Whole-program tests of what TWN tells about host files: one host file is
// one file (overlapping drives, hard links, TWN's own files), host files
// named like DOS devices, and the list file of batch mode as a device.
#include <gtest/gtest.h>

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
    EXPECT_NE(r.out.find("Bad output filename."), std::string::npos) << r.out;
}

} // namespace
