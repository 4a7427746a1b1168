// Whole-program tests of the host as large as it is: files of 4 GiB and
// more in the content modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

#include "tests/run_twn.h"
#include "tests/support/list_file.h"

namespace {

using list_file::Groups;

constexpr long long FIVE_GIB = 5LL << 30;

// A sparse file of size bytes, all zero but for its last byte.
void sparse_file(const std::string& path, long long size, char last) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, &last, 1, size - 1), 1);
    close(fd);
}

// Two equal files of 5 GiB and a third that differs from them in its last
// byte only: grouped and told apart in both content modes, each size
// shown whole in the window and the list. Reading some 25 GiB of zeros
// takes a while, so the test runs when TWN_BIG_FILES is set (the test
// script sets it).
TEST(LargeFiles, FiveGiBFilesAreToldApartByTheirContents) {
    if (std::getenv("TWN_BIG_FILES") == nullptr) GTEST_SKIP() << "TWN_BIG_FILES is not set";
    TempTree t;
    t.mkdir("c/a");
    t.mkdir("c/b");
    t.mkdir("w");
    sparse_file(t.path + "/c/a/disk.img", FIVE_GIB, 0);
    sparse_file(t.path + "/c/b/disk.img", FIVE_GIB, 0);
    sparse_file(t.path + "/c/b/other.img", FIVE_GIB, 1);
    // FastAlias, written: the sizes whole in their column.
    {
        TwnOptions o;
        o.args = {"/d=c", "/m=fastalias", "/lw=list.twn"};
        o.cwd = t.path + "/w";
        o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w", "TWNCFG=W:\\"};
        o.timeout_seconds = 300;
        const TwnRun r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string list = t.read("w/list.twn");
        const Groups want{{"C:\\A\\DISK.IMG|5368709120", "C:\\B\\DISK.IMG|5368709120"}};
        EXPECT_EQ(list_file::groups(list, nullptr, true), want) << list;
    }
    // FullAlias, in the window: the two equal files alone, each size in
    // its column, the columns where they are.
    TwnOptions o;
    o.args = {"/d=c", "/m=fullalias"};
    o.cwd = t.path + "/w";
    o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w", "TWNCFG=W:\\"};
    o.script = "F5 @screen Alt-X y";
    o.timeout_seconds = 300;
    const TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    const std::string& screen = r.screens[0];
    for (const char* dir : {"A", "B"}) {
        const std::string row =
            std::string(" DISK.IMG       C:\\") + dir + "\\" + std::string(31, ' ') + "5368709120 ";
        EXPECT_NE(screen.find(row), std::string::npos) << dir << "\n" << screen;
    }
    EXPECT_EQ(screen.find("OTHER.IMG"), std::string::npos) << screen;
}

// The Selected Disk box on a file system of more than 4 GiB: its true
// size, in a unit where the digits do not fit.
TEST(LargeDisks, SelectedDiskShowsTheRealSize) {
    TempTree t;
    t.mkdir("c");
    struct statvfs sv {};
    ASSERT_EQ(statvfs(t.path.c_str(), &sv), 0);
    const unsigned long long total =
        static_cast<unsigned long long>(sv.f_blocks) * (sv.f_frsize ? sv.f_frsize : sv.f_bsize);
    if (total <= 0xFFFFFFFFull) GTEST_SKIP() << "the temporary file system holds 4 GiB or less";
    char want[32];
    if (total < 10000000000ull) {
        // Thirteen characters hold the digits in groups.
        std::string digits = std::to_string(total), grouped;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
            grouped += digits[i];
        }
        std::snprintf(want, sizeof want, "%13s", grouped.c_str());
    } else {
        // Tenths of a GB or TB of 1024.
        const bool tera = total * 10 / (1ull << 30) >= 9999.5;
        const double scale = tera ? double(1ull << 40) : double(1ull << 30);
        std::snprintf(
            want, sizeof want, "%13s",
            (std::to_string(static_cast<unsigned long long>(total / scale * 10 + 0.5) / 10) + "." +
             std::to_string(static_cast<unsigned long long>(total / scale * 10 + 0.5) % 10) +
             (tera ? " TB" : " GB"))
                .c_str());
    }
    TwnOptions o;
    o.args = {"/d=c"};
    o.cwd = t.path + "/c";
    o.env = {"TWNDRIVES=C=" + t.path + "/c", "TWNCFG=C:\\", "LC_ALL=C"};
    o.script = "@screen Alt-X y";
    const TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find(std::string("Size : ") + want), std::string::npos) << want << "\n"
                                                                                   << r.screens[0];
    EXPECT_EQ(r.screens[0].find("4,294,901,760"), std::string::npos) << r.screens[0];
}

} // namespace
