// Names, aliases, paths and drives of the DOS view.
#include "platform/tests/dos_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

const uint8_t ALL = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

TEST_F(DosTest, AliasesFollowTheRulesInHostNameOrderAndAgainInASecondRun) {
    const char* names[] = {"My Photo.jpeg",  "readme.txt",      "README.TXT",   "a.b.c.txt",
                           "bad+name=x.txt", "caf\xc3\xa9.txt", "longfilename", "plain.txt",
                           ".hidden",        "with space.txt",  "x.tar.gz",     "LONGFI~1"};
    for (const char* n : names)
        write_host(std::string("c/") + n, "x");
    init_cd();
    // Host names sorted bytewise: ".hidden", "LONGFI~1", "My Photo.jpeg",
    // "README.TXT", "a.b.c.txt", "bad+name=x.txt", "café.txt",
    // "longfilename", "plain.txt", "readme.txt", "with space.txt", "x.tar.gz".
    std::vector<std::string> expect = {"HIDDEN~1",  "LONGFI~1",     "MYPHOT~1.JPE", "README~1.TXT",
                                       "ABC~1.TXT", "BAD_NA~1.TXT", "CAF_~1.TXT",   "LONGFI~2",
                                       "PLAIN.TXT", "README~2.TXT", "WITHSP~1.TXT", "XTAR~1.GZ"};
    EXPECT_EQ(list("*.*", ALL), expect);
    EXPECT_EQ(read_dos("MYPHOT~1.JPE"), "x");
    ASSERT_EQ(dos_init(), 0); // a new run: names given afresh
    EXPECT_EQ(list("*.*", ALL), expect);
    uint8_t attr = 0;
    ASSERT_EQ(dos_get_attr("HIDDEN~1", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE);
}

TEST_F(DosTest, HostFilesNamedLikeDevicesAreAliasedAndReadAsThemselves) {
    // nul, Prn.txt, lpt1.txt, NUL.DAT: in DOS form each would open a device.
    write_host("c/nul", "one");
    write_host("c/Prn.txt", "two");
    write_host("c/lpt1.txt", "three");
    write_host("c/NUL.DAT", "four");
    write_host("c/con", "five"); // no device here
    init_cd();
    EXPECT_EQ(list("*.*", ALL),
              (std::vector<std::string>{"NUL~1.DAT", "PRN~1.TXT", "CON", "LPT1~1.TXT", "NUL~1"}));
    EXPECT_EQ(read_dos("NUL~1"), "one");
    EXPECT_EQ(read_dos("PRN~1.TXT"), "two");
    EXPECT_EQ(read_dos("LPT1~1.TXT"), "three");
    EXPECT_EQ(read_dos("NUL~1.DAT"), "four");
    EXPECT_EQ(read_dos("NUL"), ""); // the device itself
    ASSERT_EQ(dos_delete("NUL~1"), 0);
    EXPECT_FALSE(host_exists("c/nul"));
    EXPECT_TRUE(host_exists("c/NUL.DAT"));
}

// A host name that could stand as its DOS name gets an alias of its own
// when that name is given in the directory already: one DOS name never
// names two entries.
TEST_F(DosTest, ANameGivenInTheDirectoryAlreadyIsNeverGivenAgainAsPlain) {
    write_host("c/long name.txt", "long");
    init_cd();
    EXPECT_EQ(list("*.*", ALL), std::vector<std::string>{"LONGNA~1.TXT"});
    write_host("c/longna~1.txt", "plain");
    EXPECT_EQ(list("*.*", ALL), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    EXPECT_EQ(read_dos("LONGNA~1.TXT"), "long");
    EXPECT_EQ(read_dos("LONGNA~2.TXT"), "plain");
}

TEST_F(DosTest, AliasNumbersBeyondNineShortenTheName) {
    for (int i = 0; i < 11; ++i)
        write_host("c/long name " + std::to_string(100 + i) + ".txt", "x");
    init_cd();
    std::vector<std::string> got = list("*.*", ALL);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], "LONGNA~1.TXT");
    EXPECT_EQ(got[8], "LONGNA~9.TXT");
    EXPECT_EQ(got[9], "LONGN~10.TXT");
    EXPECT_EQ(got[10], "LONGN~11.TXT");
}

// Two series meet once numbers shorten the name: ten names that clean to
// "LONGN" (blanks dropped; a blank sorts before letters) take LONGN~1 to
// LONGN~10 first, so the tenth "LONGNA" name passes LONGN~10, taken in the
// same pass; a later pass passes every number taken before and in itself.
TEST_F(DosTest, ShortenedAliasesOfTwoSeriesNeverMeet) {
    for (int i = 1; i <= 10; ++i) {
        write_host("c/l" + std::string(size_t(i), ' ') + "ongn.txt", "n");
        write_host("c/longna" + std::to_string(i - 1) + " x.txt", "na");
    }
    init_cd();
    std::vector<std::string> got = list("*.*", ALL);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got[0], "LONGN~1.TXT");
    EXPECT_EQ(got[9], "LONGN~10.TXT");
    EXPECT_EQ(got[18], "LONGNA~9.TXT");
    EXPECT_EQ(got[19], "LONGN~11.TXT");
    EXPECT_EQ(read_dos("LONGN~11.TXT"), "na");
    write_host("c/l" + std::string(11, ' ') + "ongn.txt", "n again");
    write_host("c/longna9 later.txt", "na again");
    got = list("*.*", ALL);
    ASSERT_EQ(got.size(), 22u);
    EXPECT_EQ(read_dos("LONGN~12.TXT"), "n again");
    EXPECT_EQ(read_dos("LONGN~13.TXT"), "na again");
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

TEST_F(DosTest, AnAliasNeverMovesToAnotherEntry) {
    write_host("c/long name one.txt", "one");
    init_cd();
    EXPECT_EQ(read_dos("LONGNA~1.TXT"), "one");
    ASSERT_EQ(unlink(host("c/long name one.txt").c_str()), 0);
    write_host("c/long name two.txt", "two");
    EXPECT_EQ(list("*.*", 0), std::vector<std::string>{"LONGNA~2.TXT"});
    EXPECT_EQ(read_dos("LONGNA~1.TXT"), "<no file>");
    EXPECT_NE(dos_delete("LONGNA~1.TXT"), 0);
    EXPECT_EQ(dos_rename("LONGNA~1.TXT", "OTHER.TXT"), DOS_E_FILE_NOT_FOUND);
    EXPECT_TRUE(host_exists("c/long name two.txt"));
    EXPECT_EQ(read_dos("LONGNA~2.TXT"), "two");
}

TEST_F(DosTest, NewEntriesAreCreatedInLowerCase) {
    init_cd();
    int h = -1;
    ASSERT_EQ(dos_create("TWNLIST.LOG", 0, &h), 0);
    dos_close(h);
    ASSERT_EQ(dos_mkdir("NewDir"), 0);
    ASSERT_EQ(dos_create("C:\\NEWDIR\\Sub.Txt", 0, &h), 0);
    dos_close(h);
    ASSERT_EQ(dos_rename("TWNLIST.LOG", "NEWDIR\\MOVED.LOG"), 0);
    EXPECT_TRUE(host_exists("c/newdir/sub.txt"));
    EXPECT_TRUE(host_exists("c/newdir/moved.log"));
    EXPECT_FALSE(host_exists("c/twnlist.log"));
    EXPECT_EQ(list("NEWDIR\\*.*", 0), (std::vector<std::string>{"MOVED.LOG", "SUB.TXT"}));
    ASSERT_EQ(dos_create_new("NEWDIR\\SUB.TXT", 0, &h), DOS_E_FILE_EXISTS);
}

TEST_F(DosTest, CreatingBesideANameThatDiffersInCaseNeverOverwritesIt) {
    write_host("c/Data.txt", "keep");
    write_host("c/data.txt", "keep too");
    init_cd();
    // Both collide under upper-casing, so both have aliases; DATA.TXT
    // would be created as "data.txt", which exists under another name.
    int h = -1;
    EXPECT_NE(dos_create("DATA.TXT", 0, &h), 0);
    EXPECT_EQ(read_host("c/data.txt"), "keep too");
    EXPECT_EQ(read_host("c/Data.txt"), "keep");
}

// Paths the user types (dos_truename) and host paths given a DOS form
// hold 67 characters; every other call takes the paths a scan reaches,
// however long, and a current directory too deep for the DOS field is
// never handed out cut short.
TEST_F(DosTest, TypedPathsHold67CharactersScannedPathsAnyLength) {
    std::string dir = "c";
    for (int i = 0; i < 6; ++i) {
        dir += "/d" + std::to_string(i) + "xxxxxx";
        mkdir(host(dir).c_str(), 0755);
    }
    write_host(dir + "/abcdefgh.t", "67");
    write_host(dir + "/abcdefgh.tx", "68");
    std::string deep = dir;
    for (int i = 0; i < 40; ++i) {
        deep += "/level" + std::to_string(i);
        mkdir(host(deep).c_str(), 0755);
    }
    write_host(deep + "/deep.txt", "deep");
    init_cd();
    std::string base = "C:\\D0XXXXXX\\D1XXXXXX\\D2XXXXXX\\D3XXXXXX\\D4XXXXXX\\D5XXXXXX\\ABCDEFGH.T";
    ASSERT_EQ(base.size(), 67u);
    EXPECT_EQ(read_dos(base.c_str()), "67");
    char out[DOS_PATH_FIELD];
    EXPECT_EQ(dos_truename(base.c_str(), out), 0);
    EXPECT_EQ(dos_from_host(host(dir + "/abcdefgh.t"), out), 0);
    EXPECT_EQ(std::string(out), base);
    EXPECT_EQ(read_dos((base + "X").c_str()), "68");
    EXPECT_EQ(dos_truename((base + "X").c_str(), out), DOS_E_PATH_NOT_FOUND);
    EXPECT_EQ(dos_from_host(host(dir + "/abcdefgh.tx"), out), DOS_E_PATH_NOT_FOUND);
    // 40 levels further down: listed, read, its directory made current.
    std::string deep_dos = base.substr(0, base.size() - 11);
    for (int i = 0; i < 40; ++i)
        deep_dos += "\\LEVEL" + std::to_string(i);
    EXPECT_EQ(read_dos((deep_dos + "\\DEEP.TXT").c_str()), "deep");
    ASSERT_EQ(dos_chdir(deep_dos.c_str()), 0);
    DosFind f;
    ASSERT_EQ(dos_find_first("*.*", 0, &f), 0);
    EXPECT_STREQ(f.found.name, "DEEP.TXT");
    EXPECT_EQ(read_dos("DEEP.TXT"), "deep");
    std::strcpy(out, "?");
    EXPECT_EQ(dos_getcwd(2, out), DOS_E_PATH_NOT_FOUND);
    EXPECT_STREQ(out, "");
    ASSERT_EQ(dos_chdir("..\\.."), 0);
    // A search lists the whole directory: only its directory part counts.
    ASSERT_EQ(dos_chdir("C:\\D0XXXXXX\\D1XXXXXX\\D2XXXXXX\\D3XXXXXX\\D4XXXXXX\\D5XXXXXX"), 0);
    std::vector<std::string> names;
    for (int rc = dos_find_first("*.*", 0, &f); rc == 0; rc = dos_find_next(&f))
        names.push_back(f.found.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ABCDEFGH.T", "ABCDEFGH.TX"}));
    EXPECT_EQ(dos_getcwd(2, out), 0);
    EXPECT_STREQ(out, "D0XXXXXX\\D1XXXXXX\\D2XXXXXX\\D3XXXXXX\\D4XXXXXX\\D5XXXXXX");
}

TEST_F(DosTest, SeparatorsDotsAndCaseAreAccepted) {
    mkdir(host("c/sub").c_str(), 0755);
    write_host("c/sub/file.txt", "f");
    init_cd();
    for (const char* p : {"C:\\SUB\\FILE.TXT", "C:/sub/file.txt", "sub\\..\\SUB/./File.Txt",
                          "\\SUB\\FILE.TXT", "c:SUB\\FILE.TXT"})
        EXPECT_EQ(read_dos(p), "f") << p;
    char out[DOS_PATH_FIELD];
    ASSERT_EQ(dos_truename("sub/./x/../new.txt", out), 0);
    EXPECT_STREQ(out, "C:\\SUB\\NEW.TXT");
    EXPECT_NE(dos_truename("C:\\..", out), 0);
    EXPECT_NE(dos_truename("E:\\X", out), 0);
    EXPECT_NE(read_dos("C:\\SUB\\FILENAMETOOLONG.TXT"), "f");
}

TEST_F(DosTest, EachDriveKeepsItsDirectoryAndTheHostFollowsTheCurrentOne) {
    mkdir(host("c/sub").c_str(), 0755);
    mkdir(host("d/other dir").c_str(), 0755);
    init_cd();
    ASSERT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_chdir("SUB"), 0);
    ASSERT_EQ(dos_chdir("D:\\OTHERD~1"), 0);
    char cwd[DOS_PATH_FIELD], hcwd[PATH_MAX];
    EXPECT_EQ(dos_get_drive(), 2); // changing D:'s directory does not change drive
    ASSERT_EQ(dos_set_drive(3), 0);
    ASSERT_EQ(dos_getcwd(-1, cwd), 0);
    EXPECT_STREQ(cwd, "OTHERD~1");
    ASSERT_NE(getcwd(hcwd, sizeof hcwd), nullptr);
    EXPECT_EQ(std::string(hcwd), host("d/other dir"));
    ASSERT_EQ(dos_set_drive(2), 0);
    ASSERT_EQ(dos_getcwd(-1, cwd), 0);
    EXPECT_STREQ(cwd, "SUB");
    ASSERT_NE(getcwd(hcwd, sizeof hcwd), nullptr);
    EXPECT_EQ(std::string(hcwd), host("c/sub"));
    ASSERT_EQ(dos_getcwd(3, cwd), 0);
    EXPECT_STREQ(cwd, "OTHERD~1");
    EXPECT_EQ(dos_set_drive(4), DOS_E_INVALID_DRIVE);
    EXPECT_EQ(dos_rmdir("C:\\SUB"), DOS_E_CURRENT_DIR);
}

// The host working directory is changed only when it is not the directory
// already, told by identity: a directory replaced on the host by another of
// the same path is entered anew.
TEST_F(DosTest, TheHostDirectoryFollowsADirectoryReplacedOnTheHost) {
    mkdir(host("c/sub").c_str(), 0755);
    init_cd();
    ASSERT_EQ(dos_chdir("SUB"), 0);
    auto here = [] {
        struct stat st;
        return stat(".", &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto at = [this](const std::string& rel) {
        struct stat st;
        return stat(host(rel).c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    EXPECT_EQ(here(), at("c/sub"));
    ASSERT_EQ(dos_set_drive(2), 0); // the same directory: nothing changes
    EXPECT_EQ(here(), at("c/sub"));
    ASSERT_EQ(rename(host("c/sub").c_str(), host("c/moved").c_str()), 0);
    ASSERT_EQ(mkdir(host("c/sub").c_str(), 0755), 0);
    ASSERT_NE(at("c/sub"), at("c/moved"));
    ASSERT_EQ(dos_set_drive(2), 0);
    EXPECT_EQ(here(), at("c/sub"));
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    EXPECT_EQ(here(), at("c"));
    ASSERT_EQ(rename(host("c/sub").c_str(), host("c/moved2").c_str()), 0);
    ASSERT_EQ(mkdir(host("c/sub").c_str(), 0755), 0);
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(here(), at("c/sub"));
    // Gone from the host: the drive falls back to its root.
    ASSERT_EQ(rmdir(host("c/sub").c_str()), 0);
    ASSERT_EQ(dos_set_drive(2), 0);
    EXPECT_EQ(here(), at("c"));
    char cwd[DOS_PATH_FIELD];
    ASSERT_EQ(dos_getcwd(-1, cwd), 0);
    EXPECT_STREQ(cwd, "");
}

TEST_F(DosTest, DriveTableFromTwndrives) {
    mkdir(host("c/deep").c_str(), 0755);
    mkdir(host("c/deep/er").c_str(), 0755);
    std::string t = "A=" + tmp + ";B=" + tmp + ";C=" + tmp + ";E=" + tmp +
                    "/c/deep;bogus;F=;G=" + tmp + "/missing;7=" + tmp + ";C=" + tmp + "/d";
    setenv("TWNDRIVES", t.c_str(), 1);
    ASSERT_EQ(chdir(host("c/deep/er").c_str()), 0);
    ASSERT_EQ(dos_init(), 0);
    for (int d = 0; d < 26; ++d)
        EXPECT_EQ(dos_drive_mapped(d), d == 2 || d == 4) << d;
    EXPECT_EQ(dos_get_drive(), 4); // the longest root holding the host directory
    char cwd[DOS_PATH_FIELD];
    ASSERT_EQ(dos_getcwd(-1, cwd), 0);
    EXPECT_STREQ(cwd, "ER");
    ASSERT_EQ(dos_getcwd(2, cwd), 0);
    EXPECT_STREQ(cwd, "");
    EXPECT_EQ(dos_last_drive(), 4);
    // Outside every drive: the lowest mapped drive at its root.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(dos_init(), 0);
    EXPECT_EQ(dos_get_drive(), 2);
}

TEST_F(DosTest, DefaultDrivesAreTheStartDirectoryAndTheHostRoot) {
    unsetenv("TWNDRIVES");
    ASSERT_EQ(chdir(host("c").c_str()), 0);
    ASSERT_EQ(dos_init(), 0);
    EXPECT_TRUE(dos_drive_mapped(2));
    EXPECT_TRUE(dos_drive_mapped(25));
    EXPECT_FALSE(dos_drive_mapped(3));
    EXPECT_EQ(dos_get_drive(), 2);
    char out[DOS_PATH_FIELD];
    ASSERT_EQ(dos_from_host("/", out), 0);
    EXPECT_STREQ(out, "Z:\\");
    ASSERT_EQ(dos_from_host(host("c"), out), 0);
    EXPECT_STREQ(out, "C:\\");
}

TEST_F(DosTest, LinksAreNeverListedButNamedExactlyTheyAreFollowed) {
    mkdir(host("c/sub").c_str(), 0755);
    write_host("c/sub/inner.txt", "inner");
    write_host("c/target.txt", "target");
    ASSERT_EQ(symlink("target.txt", host("c/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub", host("c/linkdir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", host("c/dangling").c_str()), 0);
    init_cd();
    EXPECT_EQ(list("*.*", ALL), (std::vector<std::string>{"SUB", "TARGET.TXT"}));
    DosFind f;
    ASSERT_EQ(dos_find_first("LINK.TXT", 0, &f), 0);
    EXPECT_STREQ(f.found.name, "LINK.TXT");
    EXPECT_EQ(uint32_t(f.found.size), 6u);
    EXPECT_EQ(read_dos("LINK.TXT"), "target");
    ASSERT_EQ(dos_chdir("LINKDIR"), 0);
    EXPECT_EQ(read_dos("INNER.TXT"), "inner");
    ASSERT_EQ(dos_chdir("\\"), 0);
    // A create never follows the link, a delete removes the link only.
    int h = -1;
    EXPECT_EQ(dos_create("LINK.TXT", 0, &h), DOS_E_ACCESS_DENIED);
    EXPECT_EQ(dos_create("DANGLING", 0, &h), DOS_E_ACCESS_DENIED);
    EXPECT_FALSE(host_exists("c/nowhere"));
    EXPECT_EQ(read_host("c/target.txt"), "target");
    ASSERT_EQ(dos_delete("LINK.TXT"), 0);
    EXPECT_FALSE(host_exists("c/link.txt"));
    EXPECT_EQ(read_host("c/target.txt"), "target");
    ASSERT_EQ(dos_delete("LINKDIR"), 0);
    EXPECT_TRUE(host_exists("c/sub/inner.txt"));
    char out[DOS_PATH_FIELD];
    ASSERT_EQ(dos_from_host(host("c/linkdir2"), out), 0); // missing: its own name
    ASSERT_EQ(symlink(host("c/sub").c_str(), host("d/tosub").c_str()), 0);
    ASSERT_EQ(dos_from_host(host("d/tosub/inner.txt"), out), 0); // canonical first
    EXPECT_STREQ(out, "C:\\SUB\\INNER.TXT");
}

TEST_F(DosTest, FifosSocketsAndDevicesAreInvisibleHugeFilesAreNot) {
    write_host("c/small.txt", "s");
    ASSERT_EQ(mkfifo(host("c/fifo").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sp = host("c/sock");
    ASSERT_LT(sp.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sp.c_str(), sp.size() + 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(s);
    bool have_dev = mknod(host("c/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    int fd = open(host("c/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, int64_t{1} << 32), 0); // sparse
    close(fd);
    fd = open(host("c/justfit.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, (int64_t{1} << 32) - 1), 0);
    close(fd);
    ASSERT_EQ(symlink("/dev/null", host("c/devlink").c_str()), 0);
    init_cd();
    EXPECT_EQ(list("*.*", ALL), (std::vector<std::string>{"HUGE.BIN", "JUSTFIT.BIN", "SMALL.TXT"}));
    int h = -1;
    for (const char* p : {"FIFO", "SOCK", "DEVLINK"})
        EXPECT_NE(dos_open(p, DOS_OPEN_READ, &h), 0) << p;
    if (have_dev) {
        EXPECT_NE(dos_open("NULL", DOS_OPEN_READ, &h), 0);
    }
    // A file of 4 GiB: the DOS block holds 4 GiB - 1, the find its size.
    DosFind f;
    ASSERT_EQ(dos_find_first("HUGE.BIN", 0, &f), 0);
    EXPECT_EQ(+f.found.size, 0xFFFFFFFFu);
    EXPECT_EQ(f.size, uint64_t{1} << 32);
    EXPECT_EQ(dos_found_size(f), uint64_t{1} << 32);
    ASSERT_EQ(dos_find_first("*.BIN", 0, &f), 0);
    EXPECT_EQ(dos_found_size(f), uint64_t{1} << 32);
    ASSERT_EQ(dos_find_next(&f), 0);
    EXPECT_EQ(dos_found_size(f), 0xFFFFFFFFu);
    EXPECT_EQ(dos_find_first("JUSTFIT.BIN", 0, &f), 0);
    EXPECT_EQ(uint32_t(f.found.size), 0xFFFFFFFFu);
    ASSERT_EQ(dos_open("HUGE.BIN", DOS_OPEN_READ, &h), 0);
    dos_close(h);
}

TEST_F(DosTest, PseudoFileSystemsAreAbsent) {
    setenv("TWNDRIVES", ("C=" + tmp + "/c;P=/proc;Z=/").c_str(), 1);
    ASSERT_EQ(chdir(host("c").c_str()), 0);
    ASSERT_EQ(dos_init(), 0);
    std::vector<std::string> root = list("Z:\\*.*", ALL);
    EXPECT_EQ(std::count(root.begin(), root.end(), "PROC"), 0);
    EXPECT_EQ(std::count(root.begin(), root.end(), "SYS"), 0);
    EXPECT_GT(std::count(root.begin(), root.end(), "TMP"), 0);
    EXPECT_TRUE(list("P:\\*.*", ALL).empty());
    EXPECT_NE(dos_chdir("Z:\\PROC"), 0);
    EXPECT_NE(dos_chdir("Z:\\SYS"), 0);
    // devtmpfs reports the magic of tmpfs: only the mount table tells it
    // apart, also when other file systems were asked about first. A tmpfs
    // that is not devtmpfs stays.
    auto mount_type = [](const char* at) {
        std::ifstream in("/proc/self/mountinfo");
        std::string line, type;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string w, point;
            for (int i = 0; i < 5 && words >> w; ++i)
                if (i == 4) point = w;
            const size_t sep = line.find(" - ");
            if (point == at && sep != std::string::npos)
                type = line.substr(sep + 3, line.find(' ', sep + 3) - sep - 3);
        }
        return type; // the last mount on the point is the one seen
    };
    const std::string dev = mount_type("/dev");
    if (dev == "devtmpfs") {
        EXPECT_EQ(std::count(root.begin(), root.end(), "DEV"), 0);
        EXPECT_NE(dos_chdir("Z:\\DEV"), 0);
    } else if (dev == "tmpfs") {
        EXPECT_GT(std::count(root.begin(), root.end(), "DEV"), 0);
    }
}

} // namespace

namespace {

// A directory with many names to keep (more than a small table holds in
// its text): aliases of long names, a mixed-case plain name, non-ASCII
// names and names sharing a long prefix.
TEST_F(DosTest, ALargeDirectoryKeepsItsNamesThroughChangesAndRuns) {
    const std::string prefix = "Holiday Holiday Holiday Meeting of letter old invoice ";
    std::vector<std::string> hosts;
    for (int i = 0; i < 150; ++i)
        hosts.push_back(prefix + std::to_string(10000 + i * 7) + ".doc");
    for (int i = 0; i < 20; ++i)
        hosts.push_back("caf\xc3\xa9 " + std::to_string(i) + ".txt");
    hosts.push_back("Readme.Txt");
    for (const std::string& h : hosts)
        write_host("c/" + h, h);
    std::sort(hosts.begin(), hosts.end());
    // Aliases numbered in host name order within each series (the alias
    // with number 1 names it).
    std::vector<std::string> expect;
    std::map<std::string, int> series;
    for (const std::string& h : hosts)
        expect.push_back(h == "Readme.Txt" ? "README.TXT"
                                           : dos_alias_name(h, ++series[dos_alias_name(h, 1)]));
    init_cd();
    ASSERT_EQ(list("*.*", 0), expect);
    EXPECT_EQ(read_dos(expect[0].c_str()), hosts[0]);
    EXPECT_EQ(read_dos("HOLI~120.DOC"), hosts[119]);
    EXPECT_EQ(read_dos("README.TXT"), "Readme.Txt");
    for (size_t i : {size_t(0), size_t(77), hosts.size() - 1}) {
        DosFind f;
        ASSERT_EQ(dos_find_first(expect[i].c_str(), 0, &f), 0) << expect[i];
        EXPECT_EQ(f.host_name, hosts[i]);
    }

    // A name gone names nothing; a new one takes the next number; the others stay.
    ASSERT_EQ(unlink(host("c/" + hosts[5]).c_str()), 0);
    const std::string added = prefix + "10001.doc"; // sorts among the first
    write_host("c/" + added, "added");
    EXPECT_EQ(read_dos(expect[5].c_str()), "<no file>");
    std::vector<std::string> now = expect;
    now.erase(now.begin() + 5);
    now.insert(now.begin() + 1, dos_alias_name(added, 151));
    EXPECT_EQ(list("*.*", 0), now);
    EXPECT_EQ(read_dos(dos_alias_name(added, 151).c_str()), "added");

    // Renamed through the DOS view: the new name binds, the alias is retired.
    ASSERT_EQ(dos_rename(expect[10].c_str(), "RENAMED.DOC"), 0);
    EXPECT_TRUE(host_exists("c/renamed.doc"));
    EXPECT_EQ(read_dos("RENAMED.DOC"), hosts[10]);
    EXPECT_EQ(read_dos(expect[10].c_str()), "<no file>");
    int h = -1;
    ASSERT_EQ(dos_create(expect[12].c_str(), 0, &h), 0); // the entry of that name, written over
    dos_close(h);
    EXPECT_EQ(read_host("c/" + hosts[12]), "");
    std::vector<std::string> listed = list("*.*", 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "RENAMED.DOC"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), expect[10]), 0);
    EXPECT_EQ(listed.size(), hosts.size());

    // A new run gives the names afresh, in the same way.
    for (const std::string& n : {hosts[5], hosts[10]})
        write_host("c/" + n, n);
    unlink(host("c/" + added).c_str());
    unlink(host("c/renamed.doc").c_str());
    ASSERT_EQ(dos_init(), 0);
    EXPECT_EQ(list("*.*", 0), expect);
}

} // namespace

namespace {

TEST_F(DosTest, ALargeDirectoryWhoseNamesAllChangeListsTheNewOnesWithTheNextAliases) {
    const std::string prefix = "Holiday Holiday Holiday Meeting of letter old invoice ";
    auto name = [&](int i) { return prefix + std::to_string(100000 + i) + ".doc"; };
    for (int i = 0; i < 100; ++i)
        write_host("c/" + name(i), "old");
    init_cd();
    ASSERT_EQ(list("*.*", 0).size(), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(unlink(host("c/" + name(i)).c_str()), 0);
    std::vector<std::string> expect;
    for (int i = 100; i < 170; ++i) {
        write_host("c/" + name(i), "new");
        expect.push_back(dos_alias_name(name(i), i + 1)); // numbers go on past the gone ones
    }
    EXPECT_EQ(list("*.*", 0), expect);
    EXPECT_EQ(read_dos(expect[0].c_str()), "new");
    EXPECT_EQ(read_dos(dos_alias_name(name(0), 1).c_str()), "<no file>");
}

} // namespace
