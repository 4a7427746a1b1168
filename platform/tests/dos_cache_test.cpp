// The name tables and resolved directories over a run: listings given up
// and built again, host changes behind the layer's back, positioned I/O.
#include "platform/tests/dos_fixture.h"
#include "platform/dos/dos_internal.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More directories than the layer keeps full listings of.
constexpr int kManyDirs = 80;

class DosCacheTest : public DosTest {
  protected:
    // c/many/dNN, each with one file, so listing them all pushes every
    // earlier listing out.
    void make_many() {
        mkdir(host("c/many").c_str(), 0755);
        for (int i = 0; i < kManyDirs; ++i) {
            std::string d = "c/many/d" + std::to_string(i);
            mkdir(host(d).c_str(), 0755);
            write_host(d + "/f.txt", "x");
        }
    }
    void scan_many() {
        for (int i = 0; i < kManyDirs; ++i) {
            std::string pat = "C:\\MANY\\D" + std::to_string(i) + "\\*.*";
            ASSERT_EQ(list(pat.c_str(), 0), std::vector<std::string>{"F.TXT"});
        }
    }
    // Dates a host directory back, so that the layer takes it as settled
    // and finds names in it without reading it again.
    void age(const std::string& rel) {
        struct timespec ts[2] = {{1600000000, 0}, {1600000000, 0}};
        utimensat(AT_FDCWD, host(rel).c_str(), ts, 0);
    }
};

TEST_F(DosCacheTest, NamesAnswerForTheirEntriesAfterTheListingWasGivenUp) {
    mkdir(host("c/p").c_str(), 0755);
    const char* files[][2] = {
        {"readme.txt", "README.TXT"},   {"UPPER.TXT", "UPPER.TXT"},
        {"Mixed.Txt", "MIXED.TXT"},     {"long name.txt", "LONGNA~1.TXT"},
        {"tilde~1.txt", "TILDE~1.TXT"}, {"tilde one.txt", "TILDEO~1.TXT"},
        {"Twin.txt", "TWIN~1.TXT"},     {"twin.txt", "TWIN~2.TXT"},
    };
    for (auto& f : files)
        write_host(std::string("c/p/") + f[0], f[0]);
    make_many();
    for (bool settled : {false, true}) {
        if (settled) age("c/p");
        init_cd();
        std::vector<std::string> names = list("C:\\P\\*.*", 0);
        ASSERT_EQ(names.size(), std::size(files));
        scan_many();
        for (auto& f : files) {
            std::string dos = std::string("C:\\P\\") + f[1];
            EXPECT_EQ(read_dos(dos.c_str()), f[0]) << dos << (settled ? " settled" : "");
        }
        // Names never given find nothing, also in lower and upper case.
        EXPECT_EQ(read_dos("C:\\P\\TWIN.TXT"), "<no file>");
        EXPECT_EQ(read_dos("C:\\P\\LONGNA~2.TXT"), "<no file>");
        EXPECT_EQ(read_dos("C:\\P\\TILDE~2.TXT"), "<no file>");
        scan_many();
        EXPECT_EQ(list("C:\\P\\*.*", 0), names);
    }
}

// A scan of many directories: the layer forgets the oldest that hold no
// names of their own, so its memory stays bounded, and a forgotten
// directory answers exactly as one whose listing was only given up: the
// same names, the same aliases kept, the same view of a host change.
TEST_F(DosCacheTest, DirectoriesForgottenBeyondTheBoundAnswerAsBefore) {
    mkdir(host("c/p").c_str(), 0755);
    mkdir(host("c/q").c_str(), 0755);
    write_host("c/p/long name.txt", "long");
    write_host("c/p/readme.txt", "readme");
    write_host("c/q/plain.txt", "plain");
    write_host("c/q/other.txt", "other");
    mkdir(host("c/q/inner").c_str(), 0755);
    write_host("c/q/inner/f.txt", "inner");
    mkdir(host("c/many").c_str(), 0755);
    dosi::set_bare_dir_bound(16);
    constexpr int kDirs = 160; // beyond the directories kept without names
    for (int i = 0; i < kDirs; ++i) {
        const std::string d = "c/many/d" + std::to_string(i);
        mkdir(host(d).c_str(), 0755);
        write_host(d + "/f.txt", "x");
    }
    std::vector<std::string> seen[2];
    for (const int walked : {70, kDirs}) {
        SCOPED_TRACE(walked);
        unlink(host("c/q/PLAIN.TXT").c_str());
        unlink(host("c/q/INNER/f.txt").c_str());
        rmdir(host("c/q/INNER").c_str());
        init_cd();
        EXPECT_EQ(list("C:\\P\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "README.TXT"}));
        EXPECT_EQ(list("C:\\Q\\*.*", 0), (std::vector<std::string>{"OTHER.TXT", "PLAIN.TXT"}));
        EXPECT_EQ(read_dos("C:\\Q\\PLAIN.TXT"), "plain");
        EXPECT_EQ(read_dos("C:\\Q\\INNER\\F.TXT"), "inner");
        auto walk = [&] {
            for (int i = 0; i < walked; ++i) {
                const std::string pat = "C:\\MANY\\D" + std::to_string(i) + "\\*.*";
                ASSERT_EQ(list(pat.c_str(), 0), std::vector<std::string>{"F.TXT"});
            }
        };
        walk();
        EXPECT_LT(dosi::dir_cache_entries(), size_t(16 + 64 + 10));
        EXPECT_EQ(read_dos("C:\\P\\LONGNA~1.TXT"), "long");
        EXPECT_EQ(list("C:\\Q\\*.*", 0), (std::vector<std::string>{"OTHER.TXT", "PLAIN.TXT"}));
        EXPECT_EQ(read_dos("C:\\Q\\OTHER.TXT"), "other");
        // Behind the layer's back, names differing only in case.
        walk();
        write_host("c/q/PLAIN.TXT", "upper");
        mkdir(host("c/q/INNER").c_str(), 0755);
        write_host("c/q/INNER/f.txt", "upper inner");
        const int k = walked == 70 ? 0 : 1;
        const std::vector<std::string> names = list("C:\\Q\\*.*", 0);
        seen[k] = names;
        for (const std::string& n : names)
            seen[k].push_back(n + "=" + read_dos(("C:\\Q\\" + n).c_str()));
        seen[k].push_back(read_dos("C:\\Q\\PLAIN.TXT"));
        seen[k].push_back(read_dos("C:\\Q\\INNER\\F.TXT"));
    }
    EXPECT_EQ(seen[0], seen[1]);
    dosi::set_bare_dir_bound(dosi::kMaxBareDirs);
}

TEST_F(DosCacheTest, AGoneEntrysAliasNeverAnswersForANewOne) {
    mkdir(host("c/p").c_str(), 0755);
    write_host("c/p/long name one.txt", "one");
    write_host("c/p/plain.txt", "plain");
    make_many();
    age("c/p");
    init_cd();
    EXPECT_EQ(list("C:\\P\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "PLAIN.TXT"}));
    scan_many();
    // Behind the layer's back: the aliased file goes and a new one of the
    // same series comes, while the directory's listing is given up.
    ASSERT_EQ(unlink(host("c/p/long name one.txt").c_str()), 0);
    write_host("c/p/long name two.txt", "two");
    EXPECT_EQ(read_dos("C:\\P\\LONGNA~1.TXT"), "<no file>");
    EXPECT_NE(dos_delete("C:\\P\\LONGNA~1.TXT"), 0);
    EXPECT_EQ(list("C:\\P\\*.*", 0), (std::vector<std::string>{"LONGNA~2.TXT", "PLAIN.TXT"}));
    scan_many();
    EXPECT_EQ(read_dos("C:\\P\\LONGNA~1.TXT"), "<no file>");
    EXPECT_EQ(read_dos("C:\\P\\LONGNA~2.TXT"), "two");
    // The old host name coming back gets its old alias back.
    write_host("c/p/long name one.txt", "one again");
    scan_many();
    EXPECT_EQ(list("C:\\P\\*.*", 0),
              (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "PLAIN.TXT"}));
    EXPECT_EQ(read_dos("C:\\P\\LONGNA~1.TXT"), "one again");
    EXPECT_TRUE(host_exists("c/p/long name two.txt"));
}

TEST_F(DosCacheTest, NamesGivenThroughTheDosViewOutliveTheListing) {
    mkdir(host("c/p").c_str(), 0755);
    write_host("c/p/long name one.txt", "one");
    make_many();
    init_cd();
    ASSERT_EQ(read_dos("C:\\P\\LONGNA~1.TXT"), "one");
    ASSERT_EQ(dos_delete("C:\\P\\LONGNA~1.TXT"), 0);
    // Created by the alias's own text: the new entry takes the name.
    int h = -1;
    ASSERT_EQ(dos_create("C:\\P\\LONGNA~1.TXT", 0, &h), 0);
    dos_close(h);
    ASSERT_EQ(dos_rename("C:\\P\\LONGNA~1.TXT", "C:\\P\\MOVED.TXT"), 0);
    write_host("c/p/long name one.txt", "back");
    scan_many();
    // The host name that lost LONGNA~1 to the created file gets a new
    // alias; the name the created file had before its rename names nothing.
    EXPECT_EQ(list("C:\\P\\*.*", 0), (std::vector<std::string>{"LONGNA~2.TXT", "MOVED.TXT"}));
    EXPECT_TRUE(host_exists("c/p/moved.txt"));
    EXPECT_EQ(read_dos("C:\\P\\LONGNA~1.TXT"), "<no file>");
    EXPECT_EQ(read_dos("C:\\P\\LONGNA~2.TXT"), "back");
}

TEST_F(DosCacheTest, AFileOfAKnownDirectoryReplacedByADirectory) {
    mkdir(host("c/p").c_str(), 0755);
    write_host("c/p/x", "file");
    make_many();
    init_cd();
    EXPECT_EQ(read_dos("C:\\P\\X"), "file");
    ASSERT_EQ(unlink(host("c/p/x").c_str()), 0);
    mkdir(host("c/p/x").c_str(), 0755);
    write_host("c/p/x/inner.txt", "inner");
    int h = -1;
    EXPECT_EQ(dos_open("C:\\P\\X", DOS_OPEN_READ, &h), DOS_E_ACCESS_DENIED);
    EXPECT_EQ(read_dos("C:\\P\\X\\INNER.TXT"), "inner");
    uint8_t attr = 0;
    ASSERT_EQ(dos_get_attr("C:\\P\\X", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_DIRECTORY);
    // And back: the directory known as C:\P\X becomes a file again.
    ASSERT_EQ(unlink(host("c/p/x/inner.txt").c_str()), 0);
    ASSERT_EQ(rmdir(host("c/p/x").c_str()), 0);
    write_host("c/p/x", "file again");
    EXPECT_EQ(dos_open("C:\\P\\X\\INNER.TXT", DOS_OPEN_READ, &h), DOS_E_PATH_NOT_FOUND);
    EXPECT_EQ(read_dos("C:\\P\\X"), "file again");
    scan_many();
    EXPECT_EQ(read_dos("C:\\P\\X"), "file again");
}

TEST_F(DosCacheTest, AKnownDirectoryReplacedOrRenamedIsFollowed) {
    mkdir(host("c/p").c_str(), 0755);
    mkdir(host("c/p/long dir name").c_str(), 0755);
    write_host("c/p/long dir name/f.txt", "old");
    make_many();
    init_cd();
    ASSERT_EQ(read_dos("C:\\P\\LONGDI~1\\F.TXT"), "old");
    // Replaced on the host by another directory of the same name.
    ASSERT_EQ(rename(host("c/p/long dir name").c_str(), host("c/p/elsewhere").c_str()), 0);
    mkdir(host("c/p/long dir name").c_str(), 0755);
    write_host("c/p/long dir name/f.txt", "new");
    EXPECT_EQ(read_dos("C:\\P\\LONGDI~1\\F.TXT"), "new");
    // Renamed through the layer: the old name finds nothing, the new one
    // the same files.
    ASSERT_EQ(dos_rename("C:\\P\\LONGDI~1", "C:\\P\\NEWNAME"), 0);
    EXPECT_EQ(read_dos("C:\\P\\LONGDI~1\\F.TXT"), "<no file>");
    EXPECT_EQ(read_dos("C:\\P\\NEWNAME\\F.TXT"), "new");
    ASSERT_EQ(dos_mkdir("C:\\P\\LONGDI~1"), 0);
    EXPECT_EQ(read_dos("C:\\P\\LONGDI~1\\F.TXT"), "<no file>");
    EXPECT_TRUE(host_exists("c/p/longdi~1"));
    scan_many();
    EXPECT_EQ(read_dos("C:\\P\\NEWNAME\\F.TXT"), "new");
    EXPECT_EQ(read_dos("C:\\P\\ELSEWH~1\\F.TXT"), "old"); // the one moved away
}

// Whether a name is taken is told from the tables of a directory read
// before and unchanged since, with its listing kept and given up, and
// matches the host ignoring case: host names that differ only in case
// (both aliased, neither in lower nor upper case), a FIFO the view never
// shows, and entries that went after the listing.
TEST_F(DosCacheTest, NamesTakenInAKnownDirectoryFollowTheHost) {
    mkdir(host("c/p").c_str(), 0755);
    for (const char* f :
         {"lower.txt", "UPPER.TXT", "Mixed.Txt", "long name.txt", "Dup.txt", "dUP.Txt"})
        write_host(std::string("c/p/") + f, "x");
    ASSERT_EQ(mkfifo(host("c/p/Pipe.Fifo").c_str(), 0644), 0);
    make_many();
    const std::pair<const char*, bool> cases[] = {
        {"C:\\P\\LOWER.TXT", true},    {"C:\\P\\upper.txt", true},     {"C:\\P\\MIXED.TXT", true},
        {"C:\\P\\LONGNA~1.TXT", true}, {"C:\\P\\LONG.TXT", false},     {"C:\\P\\DUP.TXT", true},
        {"C:\\P\\PIPE.FIF", false},    {"C:\\P\\PIPE~1.FIF", true},    {"C:\\P\\GONE.TXT", false},
        {"C:\\P\\NEW.TXT", false},     {"C:\\P\\LONGNA~2.TXT", false},
    };
    for (bool kept : {true, false}) {
        write_host("c/p/Gone.txt", "x");
        write_host("c/p/gONE.Txt", "x");
        age("c/p");
        init_cd();
        ASSERT_EQ(list("C:\\P\\*.*", 0).size(), 8u);
        // The entries go, and the directory keeps its old time stamp.
        ASSERT_EQ(unlink(host("c/p/Gone.txt").c_str()), 0);
        ASSERT_EQ(unlink(host("c/p/gONE.Txt").c_str()), 0);
        age("c/p");
        if (!kept) scan_many();
        for (const auto& [path, taken] : cases)
            EXPECT_EQ(dos_name_taken(path), taken) << path << (kept ? " kept" : " given up");
    }
}

// A table built again after the host changed the directory: a directory
// whose plain name became an alias (a name differing only in case appeared
// beside it) is no longer reached by its former name, also not along a
// path resolved before.
TEST_F(DosCacheTest, APlainNameThatBecameAnAliasIsNotReachedAlongAPathResolvedBefore) {
    mkdir(host("c/p").c_str(), 0755);
    mkdir(host("c/p/sub").c_str(), 0755);
    write_host("c/p/sub/f.txt", "old");
    make_many();
    init_cd();
    EXPECT_EQ(read_dos("C:\\P\\SUB\\F.TXT"), "old");
    scan_many(); // the listing of C:\P is given up
    mkdir(host("c/p/SUB").c_str(), 0755);
    write_host("c/p/SUB/f.txt", "new");
    EXPECT_EQ(list("C:\\P\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "SUB~1", "SUB~2"}));
    EXPECT_EQ(read_dos("C:\\P\\SUB\\F.TXT"), "<no file>");
    EXPECT_EQ(read_dos("C:\\P\\SUB~1\\F.TXT"), "new");
    EXPECT_EQ(read_dos("C:\\P\\SUB~2\\F.TXT"), "old");
}

// In a directory changed a moment ago (its time stamp not settled), the
// reading made for the look-up of the name answers the rest of the same
// question, and each question reads the host again: entries made and
// removed behind the layer's back are seen at once.
TEST_F(DosCacheTest, NamesTakenInADirectoryJustChangedFollowTheHost) {
    mkdir(host("c/p").c_str(), 0755);
    for (const char* f : {"lower.txt", "Mixed.Txt", "Dup.txt", "dUP.Txt"})
        write_host(std::string("c/p/") + f, "x");
    init_cd();
    const std::pair<const char*, bool> cases[] = {
        {"C:\\P\\LOWER.TXT", true}, {"C:\\P\\MIXED.TXT", true}, {"C:\\P\\DUP.TXT", true},
        {"C:\\P\\LATE.TXT", false}, {"C:\\P\\NEW.TXT", false},
    };
    for (const auto& [path, taken] : cases)
        EXPECT_EQ(dos_name_taken(path), taken) << path;
    write_host("c/p/laTE.txt", "x");
    ASSERT_EQ(unlink(host("c/p/Mixed.Txt").c_str()), 0);
    EXPECT_TRUE(dos_name_taken("C:\\P\\LATE.TXT"));
    EXPECT_FALSE(dos_name_taken("C:\\P\\MIXED.TXT"));
    ASSERT_EQ(unlink(host("c/p/laTE.txt").c_str()), 0);
    EXPECT_FALSE(dos_name_taken("C:\\P\\LATE.TXT"));
    int h = -1;
    ASSERT_EQ(dos_create("C:\\P\\NEW.TXT", 0, &h), 0);
    dos_close(h);
    EXPECT_TRUE(dos_name_taken("C:\\P\\NEW.TXT"));
}

// A settled directory listed again unchanged lists the same entries under
// the same names and host names, also once an entry has gone (its name
// stays bound) and when a file is made through the DOS view.
TEST_F(DosCacheTest, ASettledDirectoryListedAgainListsTheSame) {
    mkdir(host("c/p").c_str(), 0755);
    for (const char* f : {"b.txt", "Long Name.txt", "a.TXT", "UP.TXT", "gone.txt"})
        write_host(std::string("c/p/") + f, f);
    auto listing = [] {
        std::vector<std::string> out;
        DosFind f;
        for (int rc = dos_find_first("C:\\P\\*.*", 0, &f); rc == 0; rc = dos_find_next(&f))
            out.push_back(std::string(f.found.name) + "=" + f.host_name);
        return out;
    };
    age("c/p");
    init_cd();
    const std::vector<std::string> first = listing();
    EXPECT_EQ(first, (std::vector<std::string>{"LONGNA~1.TXT=Long Name.txt", "UP.TXT=UP.TXT",
                                               "A.TXT=a.TXT", "B.TXT=b.txt", "GONE.TXT=gone.txt"}));
    EXPECT_EQ(listing(), first);
    ASSERT_EQ(unlink(host("c/p/gone.txt").c_str()), 0);
    age("c/p");
    std::vector<std::string> rest = first;
    rest.pop_back();
    EXPECT_EQ(listing(), rest);
    EXPECT_EQ(listing(), rest);
    int h = -1;
    ASSERT_EQ(dos_create("C:\\P\\NEW.TXT", 0, &h), 0);
    dos_close(h);
    rest.push_back("NEW.TXT=new.txt");
    EXPECT_EQ(listing(), rest);
}

// A search keeps the names it found while other listings push its
// directory's tables out, and while a file is made in that directory.
TEST_F(DosCacheTest, ASearchOutlivesItsListing) {
    mkdir(host("c/p").c_str(), 0755);
    for (const char* f : {"plain.txt", "Long Name One.txt", "long name two.txt", "zed.txt"})
        write_host(std::string("c/p/") + f, f);
    make_many();
    init_cd();
    DosFind f;
    ASSERT_EQ(dos_find_first("C:\\P\\*.*", 0, &f), 0);
    std::vector<std::string> got{std::string(f.found.name) + "=" + f.host_name};
    scan_many();
    int h = -1;
    ASSERT_EQ(dos_create("C:\\P\\NEW.TXT", 0, &h), 0);
    dos_close(h);
    while (dos_find_next(&f) == 0)
        got.push_back(std::string(f.found.name) + "=" + f.host_name);
    EXPECT_EQ(got, (std::vector<std::string>{"LONGNA~1.TXT=Long Name One.txt",
                                             "LONGNA~2.TXT=long name two.txt",
                                             "PLAIN.TXT=plain.txt", "ZED.TXT=zed.txt"}));
}

TEST_F(DosCacheTest, PositionedReadsAndWritesLeaveThePosition) {
    init_cd();
    int h = -1;
    ASSERT_EQ(dos_create("POS.BIN", 0, &h), 0);
    uint32_t done = 0;
    ASSERT_EQ(dos_write(h, "abcdef", 6, &done), 0);
    ASSERT_EQ(dos_write_at(h, 10, "XYZ", 3, &done), 0);
    EXPECT_EQ(done, 3u);
    uint32_t pos = 0;
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), 0);
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    ASSERT_EQ(dos_read_at(h, 2, buf, 4, &done), 0);
    EXPECT_EQ(std::string(buf, done), "cdef");
    ASSERT_EQ(dos_read_at(h, 11, buf, 16, &done), 0); // short at the end
    EXPECT_EQ(std::string(buf, done), "YZ");
    ASSERT_EQ(dos_read_at(h, 100, buf, 16, &done), 0);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(dos_write_at(h, 0, buf, 0, &done), 0); // no truncation
    uint32_t size = 0;
    ASSERT_EQ(dos_file_size(h, &size), 0);
    EXPECT_EQ(size, 13u);
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), 0);
    EXPECT_EQ(pos, 6u);
    dos_close(h);
    EXPECT_EQ(read_host("c/pos.bin"), std::string("abcdef\0\0\0\0XYZ", 13));
    EXPECT_EQ(dos_read_at(h, 0, buf, 1, &done), DOS_E_INVALID_HANDLE);
    // A handle opened for reading does not write, at a position or not.
    ASSERT_EQ(dos_open("POS.BIN", DOS_OPEN_READ, &h), 0);
    EXPECT_EQ(dos_write_at(h, 0, "q", 1, &done), DOS_E_ACCESS_DENIED);
    dos_close(h);
    // On a device the position means nothing.
    ASSERT_EQ(dos_open("NUL", DOS_OPEN_READWRITE, &h), 0);
    EXPECT_EQ(dos_write_at(h, 1000, "abc", 3, &done), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(dos_read_at(h, 1000, buf, 3, &done), 0);
    EXPECT_EQ(done, 0u);
    dos_close(h);
    // Past 4 GiB (a sparse file): the position is not cut to 32 bits, and
    // the whole length is told beside the DOS one held at 4 GiB - 1.
    const uint64_t far = (uint64_t{1} << 32) + 5;
    {
        const int fd = open(host("c/far.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "end", 3, static_cast<off_t>(far)), 3);
        close(fd);
    }
    ASSERT_EQ(dos_open("FAR.BIN", DOS_OPEN_READ, &h), 0);
    ASSERT_EQ(dos_read_at(h, far, buf, 16, &done), 0);
    EXPECT_EQ(std::string(buf, done), "end");
    uint64_t length = 0;
    ASSERT_EQ(dos_file_length(h, &length), 0);
    EXPECT_EQ(length, far + 3);
    ASSERT_EQ(dos_file_size(h, &size), 0);
    EXPECT_EQ(size, 0xFFFFFFFFu);
    dos_close(h);
    ASSERT_EQ(dos_delete("FAR.BIN"), 0);
}

} // namespace
