// A walk's next directories read ahead: the walk lists what the host
// holds, and a change after the reading ahead is seen.
#include "platform/dos/dos_internal.h"
#include "platform/tests/dos_fixture.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr uint8_t kWalkMask = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

class DosAheadTest : public DosTest {
  protected:
    // c/t: files and subdirectories, one deeper level, long names, a link
    // to a directory, a directory too large to read ahead.
    void make_tree() {
        for (const char* d :
             {"c/t", "c/t/a", "c/t/b", "c/t/b/deep", "c/t/c", "c/t/Long Dir", "c/t/big"})
            mkdir(host(d).c_str(), 0755);
        write_host("c/t/r.txt", "root");
        write_host("c/t/a/x.txt", "xx");
        write_host("c/t/a/Long Name A.txt", "long");
        write_host("c/t/b/y.txt", "yyy");
        write_host("c/t/b/deep/z.txt", "zzzz");
        write_host("c/t/c/w.txt", "w");
        write_host("c/t/Long Dir/v.txt", "vvvvv");
        for (int i = 0; i < 600; ++i)
            write_host("c/t/big/f" + std::to_string(i) + ".txt", std::string(size_t(i % 7), 'b'));
        ASSERT_EQ(symlink("a", host("c/t/ln").c_str()), 0);
    }
    // Dates every directory of the tree back (settled) or to now.
    void date_dirs(bool settled) {
        for (const char* d :
             {"c/t", "c/t/a", "c/t/b", "c/t/b/deep", "c/t/c", "c/t/Long Dir", "c/t/big"}) {
            struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
            struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
            utimensat(AT_FDCWD, host(d).c_str(), settled ? old : now, 0);
        }
    }
    // Walks a directory as a scan does: every name, each subdirectory
    // entered as it is met.
    static void walk(const std::string& dir, std::vector<std::string>* out) {
        DosFind f;
        for (int rc = dos_find_first((dir + "\\*.*").c_str(), kWalkMask, &f); rc == 0;
             rc = dos_find_next(&f)) {
            const std::string name = f.found.name;
            if (name == "." || name == "..") continue;
            out->push_back(dir + "\\" + name + "=" + f.host_name + " " +
                           std::to_string(f.found.size) +
                           (f.found.attrib & DOS_ATTR_DIRECTORY ? " dir" : ""));
            if (f.found.attrib & DOS_ATTR_DIRECTORY) walk(dir + "\\" + name, out);
        }
    }
    static std::vector<std::string> walk_tree() {
        std::vector<std::string> out;
        walk("C:\\T", &out);
        return out;
    }
};

TEST_F(DosAheadTest, AWalkReadAheadListsWhatTheHostHolds) {
    make_tree();
    date_dirs(true);
    init_cd();
    const size_t before = dosi::ahead_taken();
    const std::vector<std::string> ahead = walk_tree();
    // a, b, b\deep, c and Long Dir are read ahead; big is too large and
    // the link is no directory of the walk.
    EXPECT_GE(dosi::ahead_taken() - before, 4u);
    EXPECT_EQ(ahead.size(), 6u + 2u + 2u + 1u + 1u + 1u + 600u); // the link is not listed
    EXPECT_NE(std::find(ahead.begin(), ahead.end(), "C:\\T\\LONGDI~1\\V.TXT=v.txt 5"), ahead.end());
    EXPECT_NE(std::find(ahead.begin(), ahead.end(), "C:\\T\\B\\DEEP\\Z.TXT=z.txt 4"), ahead.end());
    // Directories changed a moment ago are never taken from a reading
    // ahead: the same walk then reads each directory as it comes.
    date_dirs(false);
    const size_t taken = dosi::ahead_taken();
    EXPECT_EQ(walk_tree(), ahead);
    EXPECT_EQ(dosi::ahead_taken(), taken);
}

// A change the layer makes forgets what was read ahead, not the walk: the
// directories the walk meets after it are read ahead again.
TEST_F(DosAheadTest, AChangeMidWalkLeavesTheWalkToGoOn) {
    make_tree();
    date_dirs(true);
    init_cd();
    std::vector<std::string> out;
    size_t after = 0;
    bool changed = false;
    DosFind f;
    for (int rc = dos_find_first("C:\\T\\*.*", kWalkMask, &f); rc == 0; rc = dos_find_next(&f)) {
        const std::string name = f.found.name;
        if (name == "." || name == ".." || !(f.found.attrib & DOS_ATTR_DIRECTORY)) continue;
        if (!changed) {
            int h = -1;
            ASSERT_EQ(dos_create("C:\\MADE.TXT", 0, &h), 0);
            dos_close(h);
            changed = true;
            after = dosi::ahead_taken();
        }
        walk("C:\\T\\" + name, &out);
    }
    EXPECT_GE(dosi::ahead_taken() - after, 3u);
    EXPECT_EQ(out.size(), 2u + 2u + 1u + 1u + 1u + 600u);
}

// Each case: the tree's root is listed (its subdirectories are read
// ahead), something changes, and the changed directory is listed.
TEST_F(DosAheadTest, AChangeAfterTheReadingAheadIsSeen) {
    make_tree();
    enum Change { kHostFile, kHostDirReplaced, kDosDelete, kDosCreate };
    struct Case {
        Change change;
        const char* listed;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {kHostFile, "C:\\T\\B\\*.*", {"DEEP", "NEW.TXT", "Y.TXT"}},
        {kHostDirReplaced, "C:\\T\\C\\*.*", {"Q.TXT"}},
        {kDosDelete, "C:\\T\\A\\*.*", {"LONGNA~1.TXT"}},
        {kDosCreate, "C:\\T\\LONGDI~1\\*.*", {"MADE.TXT", "V.TXT"}},
    };
    for (const Case& c : cases) {
        date_dirs(true);
        init_cd();
        EXPECT_GT(list("C:\\T\\*.*", kWalkMask).size(), 5u);
        int h = -1;
        switch (c.change) {
        case kHostFile:
            write_host("c/t/b/new.txt", "n");
            break;
        case kHostDirReplaced: {
            ASSERT_EQ(rename(host("c/t/c").c_str(), host("c/t/c.old").c_str()), 0);
            mkdir(host("c/t/c").c_str(), 0755);
            write_host("c/t/c/q.txt", "q");
            struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
            utimensat(AT_FDCWD, host("c/t/c").c_str(), old, 0);
            break;
        }
        case kDosDelete:
            ASSERT_EQ(dos_delete("C:\\T\\A\\X.TXT"), 0);
            break;
        case kDosCreate:
            ASSERT_EQ(dos_create("C:\\T\\LONGDI~1\\MADE.TXT", 0, &h), 0);
            dos_close(h);
            break;
        }
        std::vector<std::string> got = list(c.listed, kWalkMask);
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const std::string& n) { return n == "." || n == ".."; }),
                  got.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.names) << c.listed;
    }
}

} // namespace
