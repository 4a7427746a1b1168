// Whole-program tests of the host as large as it is: trees of any depth,
// files of 4 GiB and more in the content modes, disks of their real size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

#include "tests/run_twn.h"
#include "tests/support/list_file.h"

namespace {

using list_file::Groups;

// A tree 120 directories deep (D:\LEVEL001\...\LEVEL120, paths of up to
// some 1,100 characters) with a pair of duplicates at every level: FK.TXT
// in the level and in its COPY directory, of a size of its own.
struct DeepTree {
    static constexpr int LEVELS = 120;
    TempTree t;
    std::string drives;
    DeepTree() {
        t.mkdir("w");
        std::string rel = "d", dos = "D:";
        for (int k = 1; k <= LEVELS; ++k) {
            char level[16];
            std::snprintf(level, sizeof level, "level%03d", k);
            rel += std::string("/") + level;
            dos += std::string("\\LEVEL") + (level + 5);
            const std::string name = "f" + std::to_string(k) + ".txt";
            const std::string body(size_t(100 + k), char('a' + k % 26));
            t.write(rel + "/" + name, body);
            t.write(rel + "/copy/" + name, body);
            dos_dirs.push_back(dos + "\\");
            host_dirs.push_back(rel);
        }
        drives = "TWNDRIVES=D=" + t.path + "/d;W=" + t.path + "/w";
    }
    std::vector<std::string> dos_dirs;  // of levels 1 to 120
    std::vector<std::string> host_dirs; // the same, relative to t.path
    TwnOptions options(std::vector<std::string> args, std::string script = "") const {
        TwnOptions o;
        o.args = std::move(args);
        o.cwd = t.path + "/w";
        o.env = {drives, "TWNCFG=W:\\"};
        o.script = std::move(script);
        return o;
    }
    size_t files() const {
        const std::vector<std::string> all = t.list();
        return size_t(std::count_if(all.begin(), all.end(), [](const std::string& e) {
            return e.size() > 4 && e.compare(e.size() - 4, 4, ".txt") == 0;
        }));
    }
};

TEST(DeepTrees, EveryLevelIsListedAndDeletedInEveryMode) {
    const DeepTree tree;
    // Every pair is a group of its own in these modes: 120 groups whose
    // rows carry their whole paths, in the written list and the JSON list.
    for (const char* mode : {"name", "length", "fastalias", "fullalias", "n11"}) {
        SCOPED_TRACE(mode);
        const TwnRun r = run_twn(tree.options(
            {"/d=d", std::string("/m=") + mode, "/lw=W:\\LIST.TXT", "/j=W:\\LIST.JSN"}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string list = tree.t.read("w/list.txt");
        Groups want;
        for (int k = 1; k <= DeepTree::LEVELS; ++k) {
            const std::string dir = tree.dos_dirs[size_t(k - 1)];
            const std::string name = "F" + std::to_string(k) + ".TXT";
            want.insert({dir + name, dir + "COPY\\" + name});
        }
        EXPECT_EQ(list_file::groups(list), want);
        const std::string json = tree.t.read("w/list.jsn");
        std::string deepest = tree.dos_dirs.back() + "COPY\\F120.TXT", escaped;
        for (char c : deepest)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_NE(json.find("\"dos_path\": \"" + escaped + "\""), std::string::npos);
    }
    // A delete from the end of the list, the deepest rows in the length
    // modes: the file goes, and only it.
    size_t files = tree.files();
    for (const char* mode : {"name", "length", "fastalias", "fullalias", "n11"}) {
        SCOPED_TRACE(mode);
        const TwnRun r = run_twn(
            tree.options({"/d=d", std::string("/m=") + mode}, "F5 End F8 y @screen Alt-X y"));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_EQ(r.screens[0].find("does not exist"), std::string::npos) << r.screens[0];
        EXPECT_EQ(r.screens[0].find("changed since"), std::string::npos) << r.screens[0];
        EXPECT_EQ(tree.files(), --files) << r.screens[0];
        // The rows near the end show where their paths end.
        EXPECT_NE(r.screens[0].find("\\COPY\\ "), std::string::npos) << r.screens[0];
        EXPECT_NE(r.screens[0].find("   ...L"), std::string::npos) << r.screens[0];
    }
    // The length modes went to the deepest pair first: one of its files is
    // gone.
    const std::string deepest = tree.host_dirs.back();
    EXPECT_NE(tree.t.exists(deepest + "/f120.txt"), tree.t.exists(deepest + "/copy/f120.txt"));
}

constexpr long long FIVE_GIB = 5LL << 30;

// A sparse file of size bytes, all zero but for its last byte.
void sparse_file(const std::string& path, long long size, char last) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, &last, 1, size - 1), 1);
    close(fd);
}

// The deepest file is viewed through its whole path; the viewer's title
// keeps the end of it.
TEST(DeepTrees, TheDeepestFileIsViewed) {
    const DeepTree tree;
    const TwnRun r = run_twn(tree.options({"/d=d", "/m=length"}, "F5 End F10 @screen Esc Alt-X y"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("File : ...17\\LEVEL118\\LEVEL119\\LEVEL120\\F120.TXT"),
              std::string::npos)
        << r.screens[0];
    EXPECT_NE(r.screens[0].find(std::string(60, char('a' + 120 % 26))), std::string::npos)
        << r.screens[0];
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

// A file of more than 4 GiB is viewed to its end: End reaches the text
// behind the first 4 GiB, which a 32-bit position never reads. End reads
// the whole file, so the test runs when TWN_BIG_FILES is set.
TEST(LargeFiles, TheViewerReachesTheEndOfAFileOfMoreThan4GiB) {
    if (std::getenv("TWN_BIG_FILES") == nullptr) GTEST_SKIP() << "TWN_BIG_FILES is not set";
    TempTree t;
    t.mkdir("c/a");
    t.mkdir("w");
    const std::string tail = "\nTHE TEXT BEHIND FOUR GIB\n";
    const long long size = (4LL << 30) + (1LL << 20);
    for (const char* name : {"c/a/one.img", "c/a/two.img"}) {
        const int fd = open((t.path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size - static_cast<long long>(tail.size())),
                  static_cast<ssize_t>(tail.size()));
        close(fd);
    }
    TwnOptions o;
    o.args = {"/d=c", "/m=length"};
    o.cwd = t.path + "/w";
    o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w", "TWNCFG=W:\\"};
    o.script = "F5 F10 End @screen Esc Alt-X y";
    o.timeout_seconds = 120;
    const TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_NE(r.screens[0].find("THE TEXT BEHIND FOUR GIB"), std::string::npos) << r.screens[0];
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
