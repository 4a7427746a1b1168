// Whole-program tests of Keep one (K) and Link (L) and of "/link": which
// files are tagged, what the links make of the copies on real file systems
// (hard links here; clones on a btrfs image and a full tmpfs when the tests
// run as root), and every refusal leaving the copies as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/settings_file.h"
#include "tests/support/host_screen.h"

namespace {

using namespace host_screen;

// The tags of the window's rows: 'T' tagged, '-' not, '|' a separator.
std::string tags(const std::string& screen) {
    std::string out;
    for (int r = 0; r < 14; ++r) {
        const std::string row = dup_row(screen, r);
        // A row whose tag and first name letters are blank (a message box
        // or a menu may lie over the rest).
        if (row.size() < 8 || row.substr(0, 8) == std::string(8, ' '))
            out += '|';
        else
            out += row.rfind("\xe2\x96\xba", 0) == 0 ? 'T' : '-'; // U+25BA
    }
    while (!out.empty() && out.back() == '|')
        out.pop_back();
    return out;
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(gen());
    return s;
}

// C: is the tree under test, W: the working disk (swap files, settings).
struct Fixture {
    TempTree t;
    std::string c_dir;      // host directory of C:
    std::string drives;     // more drives, ";D=..."
    std::string scan = "C"; // the drives scanned
    Fixture() {
        t.mkdir("c");
        t.mkdir("w");
        c_dir = t.path + "/c";
    }
    std::string c(const std::string& rel) const { return c_dir + "/" + rel; }
    void write(const std::string& rel, const std::string& data) const {
        const std::string p = c(rel);
        for (size_t at = c_dir.size(); at != std::string::npos; at = p.find('/', at + 1))
            mkdir(p.substr(0, at).c_str(), 0755);
        std::ofstream(p, std::ios::binary) << data;
    }
    std::string read(const std::string& rel) const {
        std::ifstream f(c(rel), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string script(const std::string& name, const std::string& body) const {
        const std::string p = t.write("w/" + name, "#!/bin/sh\n" + body);
        chmod(p.c_str(), 0755);
        return p;
    }
    TwnRun run(const std::string& keys, std::vector<std::string> args = {"/m=fullalias"},
               std::vector<std::string> env = {}) const {
        TwnOptions o;
        o.args = {"/d=" + scan, "/w=W"};
        for (auto& a : args)
            o.args.push_back(a);
        o.cwd = t.path + "/w";
        o.env = {"TWNDRIVES=C=" + c_dir + ";W=" + t.path + "/w" + drives, "TWNCFG=W:\\",
                 "T=" + c_dir};
        for (auto& e : env)
            o.env.push_back(e);
        o.script = keys;
        return run_twn(o);
    }
    // Names below dir that a link left behind.
    int temporaries(const std::string& dir) const {
        std::string cmd = "find '" + dir + "' -name '.twnlnk*' | grep -q .";
        return std::system(cmd.c_str()) == 0 ? 1 : 0;
    }
};

bool root() {
    return geteuid() == 0;
}

// A file system of its own, mounted for one test and gone afterwards,
// even when the test fails: "btrfs" on a loop image, or "tmpfs" with the
// given options.
struct Mount {
    std::string image, point;
    bool mounted = false;
    Mount(const TempTree& t, const std::string& type, const std::string& options = "") {
        point = t.path + "/m";
        mkdir(point.c_str(), 0755);
        std::string cmd;
        if (type == "tmpfs") {
            cmd = "mount -t tmpfs -o " + options + " twntest '" + point + "'";
        } else {
            image = t.path + "/fs.img";
            cmd = "truncate -s 128M '" + image + "' && mkfs." + type + " -q '" + image +
                  "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + point + "'";
        }
        mounted = std::system(cmd.c_str()) == 0;
    }
    ~Mount() {
        if (mounted && std::system(("umount '" + point + "' 2>/dev/null").c_str()) != 0)
            std::system(("umount -l '" + point + "'").c_str());
        if (!image.empty()) unlink(image.c_str());
    }
};

uint64_t free_bytes(const std::string& dir) {
    sync();
    struct statvfs v {};
    statvfs(dir.c_str(), &v);
    return uint64_t(v.f_bavail) * v.f_frsize;
}

// ------------------------------------------------------------ keep one

TEST(KeepOne, TagsAllButOneFileOfEveryGroup) {
    // Name mode: X.TXT on rows 0-1, Y.TXT on 3-5, Z.TXT on 7-12.
    Fixture f;
    for (const char* d : {"a", "b"})
        f.write(std::string(d) + "/x.txt", d);
    for (const char* d : {"a", "b", "c"})
        f.write(std::string(d) + "/y.txt", d);
    for (const char* d : {"a", "b", "c", "d", "e", "f"})
        f.write(std::string(d) + "/z.txt", d);
    struct Case {
        const char* keys; // before K
        const char* tags;
    } cases[] = {
        {"", "-T|-TT|-TTTTT"},
        {"Down", "T-|-TT|-TTTTT"},
        {"Down Down", "-T|-TT|-TTTTT"}, // on a separator: the first of each group
        {"End", "-T|-TT|TTTTT-"},
        {"End Up Up Up", "-T|-TT|TT-TTT"},
        {"Down Down Down Down", "-T|T-T|-TTTTT"},
        {"T Up", "-T|-TT|-TTTTT"}, // a tag on the kept file goes
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        TwnRun r = f.run(std::string("F5 ") + k.keys + " K @screen Alt-X y", {"/m=name"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_EQ(tags(r.screens[0]), k.tags) << r.screens[0];
        EXPECT_TRUE(shows(r.screens[0], "8 files tagged, one kept in each group"));
    }
    // From the Analyze menu, and its help page; nothing is changed on disk.
    TwnRun r = f.run(
        "F5 Alt-A Down Down Down Enter @screen Down Down Down Down F1 @screen Esc Esc Alt-X y",
        {"/m=name"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_EQ(tags(r.screens[0]).substr(0, 6), "-T|-TT") << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "[ Link Tagged Files ]")) << r.screens[1];
    EXPECT_EQ(f.read("b/x.txt"), "b");
}

// ------------------------------------------------------------ links

TEST(Link, CopiesBecomeLinksAndStayListed) {
    Fixture f;
    const std::string big = random_bytes(100000, 1), small = random_bytes(50000, 2);
    for (const char* d : {"a", "b", "c"})
        f.write(std::string(d) + "/big.bin", big);
    for (const char* d : {"a", "b"})
        f.write(std::string(d) + "/small.bin", small);
    TwnRun r = f.run("F5 K L @screen Y @screen K L Y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_TRUE(shows(r.screens[0], "Link 3 tagged files to their kept copies (saves 244.1 KB) ?"))
        << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "DupBytes : 400,000 "));
    EXPECT_TRUE(shows(r.screens[1], "3 files linked, 244.1 KB freed")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[1], "DupBytes : 150,000 "));
    // The rows stay, untagged, and show the files that share their space.
    const std::string after = tags(r.screens[1]);
    EXPECT_TRUE(after == "---|--" || after == "--|---") << r.screens[1];
    for (int row = 0; row < int(after.size()); ++row) {
        if (after[row] == '|') continue;
        const std::string text = dup_row(r.screens[1], row);
        EXPECT_TRUE(text.substr(14, 1) == "=" || text.substr(14, 3) == "\xe2\x89\x88") << text;
    }
    // Linked already: nothing more to do, nothing counted twice.
    EXPECT_TRUE(shows(r.screens[2], "Nothing to do: the files are one file already"));
    EXPECT_TRUE(shows(r.screens[2], "DupBytes : 150,000 "));
    // Every name opens the same contents; on a file system without clones
    // the copies are the kept file itself.
    for (const auto& [name, data] : {std::pair{"big.bin", big}, std::pair{"small.bin", small}}) {
        const struct stat kept = stat_of(f.c(std::string("a/") + name));
        for (const char* d : {"b", "c"}) {
            const std::string rel = std::string(d) + "/" + name;
            if (std::string(d) == "c" && std::string(name) == "small.bin") continue;
            EXPECT_EQ(f.read(rel), data) << rel;
            if (shows(dup_row(r.screens[1], 0), "=")) {
                EXPECT_EQ(stat_of(f.c(rel)).st_ino, kept.st_ino) << rel;
            }
        }
    }
    EXPECT_EQ(f.temporaries(f.c_dir), 0);
}

TEST(Link, RefusalsLeaveTheCopiesAsTheyWere) {
    struct Case {
        const char* name;
        std::string kept, copy; // contents of a/x.txt and b/x.txt
        const char* mode;
        std::string mutation; // run between the scan and L
        const char* message;
    } cases[] = {
        {"unequal in Name mode", "AAAA", "AAAB", "/m=name", "", "Files are not equal."},
        {"unequal in Length mode", "AAAA", "BAAA", "/m=length", "", "Files are not equal."},
        {"copy changed since the scan", "AAAA", "AAAA", "/m=fullalias",
         "printf 'CCCC' > \"$T/b/x.txt\"; touch -d 2001-01-01 \"$T/b/x.txt\"\n",
         "File has changed since the scan"},
        {"kept file changed since the scan", "AAAA", "AAAA", "/m=fullalias",
         "printf 'KKKK' > \"$T/a/x.txt\"; touch -d 2001-01-01 \"$T/a/x.txt\"\n",
         "File has changed since the scan"},
        {"copy replaced by another file", "AAAA", "AAAA", "/m=fullalias",
         "cp -p \"$T/b/x.txt\" \"$T/y\"; mv \"$T/y\" \"$T/b/x.txt\"\n",
         "File has changed since the scan"},
        {"write-protected copy", "AAAA", "AAAA", "/m=fullalias", "", "File is write protected"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.write("a/x.txt", k.kept);
        f.write("b/x.txt", k.copy);
        if (std::string(k.message) == "File is write protected")
            chmod(f.c("b/x.txt").c_str(), 0444);
        f.script("mutate", k.mutation.empty() ? "true\n" : k.mutation);
        TwnRun r = f.run("F5 K S Space L Y @screen Space @screen Alt-X y", {k.mode},
                         {"COMSPEC=" + f.t.path + "/w/mutate"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 2u);
        EXPECT_TRUE(shows(r.screens[0], k.message)) << r.screens[0];
        EXPECT_EQ(tags(r.screens[1]), "-T") << r.screens[1]; // still tagged
        EXPECT_NE(stat_of(f.c("a/x.txt")).st_ino, stat_of(f.c("b/x.txt")).st_ino);
        EXPECT_EQ(f.temporaries(f.c_dir), 0);
        if (k.mutation.empty()) {
            EXPECT_EQ(f.read("a/x.txt"), k.kept);
            EXPECT_EQ(f.read("b/x.txt"), k.copy);
        }
    }
}

TEST(Link, ArchiveMembersAreLeftAsTheyAre) {
    if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "zip or unzip missing";
    Fixture f;
    // Name mode: PAIR.DAT on rows 0-1, X.TXT (two on disk, one in T.ZIP) on 3-5.
    f.write("a/pair.dat", "p");
    f.write("b/pair.dat", "p");
    f.write("a/x.txt", "same");
    f.write("b/x.txt", "same");
    f.write("z/x.txt", "same");
    ASSERT_EQ(std::system(("cd '" + f.c("z") + "' && zip -q -D t.zip x.txt && rm x.txt").c_str()),
              0);
    settings_file::write_settings(f.t, {settings_file::unzip_definition()}, "w/twn.sav");
    f.drives = ";Z=/"; // the lister is found along the PATH
    const struct stat zip_before = stat_of(f.c("z/t.zip"));
    // The bar on the separator: every group keeps its first file on disk.
    TwnRun r = f.run("F5 Down Down K L Y @screen Space @screen Alt-X y", {"/m=name"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_TRUE(shows(r.screens[0], "1 file left as it was: Archive members can't be linked"))
        << r.screens[0];
    const std::string after = tags(r.screens[1]);
    EXPECT_EQ(std::count(after.begin(), after.end(), 'T'), 1) << r.screens[1];
    EXPECT_EQ(stat_of(f.c("b/x.txt")).st_ino, stat_of(f.c("a/x.txt")).st_ino);
    EXPECT_EQ(stat_of(f.c("b/pair.dat")).st_ino, stat_of(f.c("a/pair.dat")).st_ino);
    EXPECT_EQ(stat_of(f.c("z/t.zip")).st_mtime, zip_before.st_mtime);
    EXPECT_EQ(stat_of(f.c("z/t.zip")).st_size, zip_before.st_size);
}

TEST(Link, AcrossTwoFileSystemsIsRefused) {
    Fixture f;
    // /dev/shm is a tmpfs on most hosts, the test tree lies elsewhere.
    char templ[] = "/dev/shm/twnlinkXXXXXX";
    if (mkdtemp(templ) == nullptr) GTEST_SKIP() << "no /dev/shm to hold a second file system";
    const std::string other = templ;
    struct Cleanup {
        std::string dir;
        ~Cleanup() { std::system(("rm -rf '" + dir + "'").c_str()); }
    } cleanup{other};
    if (stat_of(other).st_dev == stat_of(f.c_dir).st_dev)
        GTEST_SKIP() << "/dev/shm and the test tree are one file system here";
    const std::string data = random_bytes(5000, 3);
    f.write("a/x.bin", data);
    std::ofstream(other + "/x.bin", std::ios::binary) << data;
    f.drives = ";D=" + other;
    f.scan = "CD";
    TwnRun r = f.run("F5 End K L Y @screen Space Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "Not on one file system")) << r.screens[0];
    EXPECT_EQ(f.read("a/x.bin"), data);
    EXPECT_EQ(stat_of(f.c("a/x.bin")).st_nlink, 1u);
    EXPECT_EQ(stat_of(other + "/x.bin").st_nlink, 1u);
}

TEST(Link, ClonesShareTheSpaceAndKeepTheCopysModeOwnerAndTimes) {
    if (!root()) GTEST_SKIP() << "needs root to mount a btrfs image";
    Fixture f;
    Mount m(f.t, "btrfs");
    if (!m.mounted) GTEST_SKIP() << "a btrfs image cannot be made or mounted here";
    f.c_dir = m.point + "/c";
    const std::string data = random_bytes(4 << 20, 4);
    f.write("a/x.bin", data);
    f.write("b/x.bin", data); // written twice: two sets of extents
    const std::string copy = f.c("b/x.bin");
    ASSERT_EQ(chmod(copy.c_str(), 0640), 0);
    ASSERT_EQ(chown(copy.c_str(), 4321, 4322), 0);
    const timespec old[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), old, 0), 0);
    const uint64_t before = free_bytes(m.point);

    TwnRun r = f.run("F5 K L Y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "1 file linked, 4.0 MB freed")) << r.screens[0];
    for (int row : {0, 1})
        EXPECT_EQ(dup_row(r.screens[0], row).substr(14, 3), "\xe2\x89\x88") << r.screens[0];
    const struct stat st = stat_of(copy);
    EXPECT_NE(st.st_ino, stat_of(f.c("a/x.bin")).st_ino); // an inode of its own
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
    EXPECT_EQ(f.read("b/x.bin"), data);
    EXPECT_GE(free_bytes(m.point), before + (3 << 20)) << "df shows the space freed";
    EXPECT_EQ(f.temporaries(m.point), 0);

    // The JSON list of a new scan tells both share their extents.
    r = f.run("", {"/m=fullalias", "/j=W:\\list.jsn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string json = f.t.read("w/list.jsn");
    size_t n = 0;
    for (size_t at = json.find("\"hard_links\": 1, \"shared_extents\": true");
         at != std::string::npos;
         at = json.find("\"hard_links\": 1, \"shared_extents\": true", at + 1))
        ++n;
    EXPECT_EQ(n, 2u) << json;
}

TEST(Link, HardLinksOnTmpfsFreeTheSpaceAndAFullOneLeavesTheCopiesWhole) {
    if (!root()) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string data = random_bytes(2 << 20, 5);
    {
        Fixture f;
        Mount m(f.t, "tmpfs", "size=16m");
        ASSERT_TRUE(m.mounted);
        f.c_dir = m.point + "/c";
        f.write("a/x.bin", data);
        f.write("b/x.bin", data);
        const uint64_t before = free_bytes(m.point);
        TwnRun r = f.run("F5 K L Y Alt-X y");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(stat_of(f.c("b/x.bin")).st_ino, stat_of(f.c("a/x.bin")).st_ino);
        EXPECT_GE(free_bytes(m.point), before + (2 << 20) - 4096) << "df shows the space freed";
    }
    {
        // A file system mounted read-only: its directories cannot be written.
        Fixture f;
        Mount m(f.t, "tmpfs", "size=16m");
        ASSERT_TRUE(m.mounted);
        f.c_dir = m.point + "/c";
        f.write("a/x.bin", data);
        f.write("b/x.bin", data);
        ASSERT_EQ(std::system(("mount -o remount,ro '" + m.point + "'").c_str()), 0);
        TwnRun r = f.run("F5 K L Y @screen Space Alt-X y");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_TRUE(shows(r.screens[0], "Directory is write protected")) << r.screens[0];
        EXPECT_NE(stat_of(f.c("b/x.bin")).st_ino, stat_of(f.c("a/x.bin")).st_ino);
    }
    // No inode left: neither a clone nor a hard link can be made.
    Fixture f;
    Mount m(f.t, "tmpfs", "size=16m,nr_inodes=8");
    ASSERT_TRUE(m.mounted);
    f.c_dir = m.point + "/c";
    f.write("a/x.bin", data);
    f.write("b/x.bin", data);
    for (int i = 0; i < 100; ++i) {
        const int fd =
            open((m.point + "/fill" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) break;
        close(fd);
    }
    TwnRun r = f.run("F5 K L Y @screen Space Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "Disk full: the copy is left as it was")) << r.screens[0];
    EXPECT_NE(stat_of(f.c("b/x.bin")).st_ino, stat_of(f.c("a/x.bin")).st_ino);
    EXPECT_EQ(f.read("a/x.bin"), data);
    EXPECT_EQ(f.read("b/x.bin"), data);
    EXPECT_EQ(f.temporaries(m.point), 0);
}

// ------------------------------------------------------------ batch

TEST(LinkBatch, EveryGroupKeepsItsFirstFileAndTheRestAreLinked) {
    Fixture f;
    f.write("a/same.txt", "same");
    f.write("b/same.txt", "same");
    f.write("c/same.txt", "same");
    f.write("a/diff.txt", "one");
    f.write("b/diff.txt", "two");
    // Name mode: DIFF.TXT cannot be linked, which the exit code tells.
    TwnRun r = f.run("", {"/m=name", "/link", "/lw=W:\\list.twn", "/j=W:\\list.jsn"});
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_TRUE(shows(r.err, "Not linked: " + f.c("b/diff.txt") + ": Files are not equal."))
        << r.err;
    EXPECT_EQ(stat_of(f.c("b/same.txt")).st_ino, stat_of(f.c("a/same.txt")).st_ino);
    EXPECT_EQ(stat_of(f.c("c/same.txt")).st_ino, stat_of(f.c("a/same.txt")).st_ino);
    EXPECT_EQ(f.read("a/diff.txt"), "one");
    EXPECT_EQ(f.read("b/diff.txt"), "two");
    // The lists are written after the links and show them.
    EXPECT_TRUE(shows(f.t.read("w/list.twn"), "SAME.TXT"));
    EXPECT_TRUE(shows(f.t.read("w/list.jsn"), "\"hard_links\": 3"));
    // Alone, and with everything linkable: a run of its own, exit code 0.
    f.write("b/diff.txt", "one");
    r = f.run("", {"/m=fullalias", "/link"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(stat_of(f.c("b/diff.txt")).st_ino, stat_of(f.c("a/diff.txt")).st_ino);
}

} // namespace
