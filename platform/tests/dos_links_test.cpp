// Copies replaced by links: what is made, what is refused, and that the
// copy stays whole and no temporary name is left whatever happens.
#include "platform/tests/dos_fixture.h"

#include <csignal>
#include <dirent.h>
#include <sys/wait.h>

namespace {

class DosLinks : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        init_cd();
    }
    DosHostId id(const std::string& rel) const {
        struct stat st;
        if (lstat(host(rel).c_str(), &st) != 0) return {};
        return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    }
    // Names in a directory that the layer made for itself.
    int temporaries(const std::string& rel) const {
        int n = 0;
        DIR* d = opendir(host(rel).c_str());
        if (!d) return -1;
        while (dirent* e = readdir(d))
            n += std::string(e->d_name).rfind(".twnlnk", 0) == 0;
        closedir(d);
        return n;
    }
    DosLinkOutcome link(const std::string& kept, const std::string& copy, uint64_t size) {
        return dos_link_copy(host(kept).c_str(), id(kept), host(copy).c_str(), id(copy), size);
    }
};

TEST_F(DosLinks, EqualCopyBecomesAHardLinkUnderItsOwnName) {
    const std::string data(70000, 'x'); // more than one block of the compare
    write_host("c/kept.bin", data);
    write_host("d/copy.bin", data, 0600);
    const DosLinkOutcome o = link("c/kept.bin", "d/copy.bin", data.size());
    // Neither /tmp's usual file systems nor tmpfs share extents.
    ASSERT_TRUE(o.result == DosLinkResult::HARD_LINKED || o.result == DosLinkResult::REFLINKED);
    if (o.result == DosLinkResult::HARD_LINKED) {
        EXPECT_EQ(id("d/copy.bin"), id("c/kept.bin"));
        DosSharing s;
        ASSERT_EQ(dos_host_sharing(host("d/copy.bin").c_str(), &s), 0);
        EXPECT_EQ(s.links, 2u);
    }
    EXPECT_EQ(o.id, id("d/copy.bin"));
    EXPECT_TRUE(o.freed);
    EXPECT_EQ(read_host("d/copy.bin"), data);
    EXPECT_EQ(temporaries("d"), 0);
    // Once more: the two names are one file now.
    if (o.result == DosLinkResult::HARD_LINKED) {
        EXPECT_EQ(link("c/kept.bin", "d/copy.bin", data.size()).result, DosLinkResult::ALREADY_ONE);
    }
}

TEST_F(DosLinks, RefusalsLeaveTheCopyAsItWas) {
    struct Case {
        const char* name;
        std::string copy;  // contents of the copy
        bool copy_is_link; // the copy's name is a link to the kept file
        bool wrong_id;     // the identity expected is another file's
        uint64_t size;     // the size expected
        DosLinkResult expected;
    } cases[] = {
        {"last byte differs", "abcdeX", false, false, 6, DosLinkResult::NOT_EQUAL},
        {"first byte differs", "Xbcdef", false, false, 6, DosLinkResult::NOT_EQUAL},
        {"another file than scanned", "abcdef", false, true, 6, DosLinkResult::CHANGED},
        {"size changed", "abcdef", false, false, 5, DosLinkResult::CHANGED},
        {"a link in its place", "", true, false, 6, DosLinkResult::CHANGED},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        write_host("c/kept.bin", "abcdef");
        unlink(host("d/copy.bin").c_str());
        if (k.copy_is_link)
            ASSERT_EQ(symlink(host("c/kept.bin").c_str(), host("d/copy.bin").c_str()), 0);
        else
            write_host("d/copy.bin", k.copy);
        const DosHostId before = id("d/copy.bin");
        const DosHostId expect = k.wrong_id ? id("c/kept.bin") : before;
        const DosLinkOutcome o = dos_link_copy(host("c/kept.bin").c_str(), id("c/kept.bin"),
                                               host("d/copy.bin").c_str(), expect, k.size);
        EXPECT_EQ(o.result, k.expected);
        EXPECT_EQ(id("d/copy.bin"), before);
        if (!k.copy_is_link) {
            EXPECT_EQ(read_host("d/copy.bin"), k.copy);
        }
        EXPECT_EQ(temporaries("d"), 0);
    }
    EXPECT_EQ(dos_link_copy(host("c/none").c_str(), {}, host("d/copy.bin").c_str(), {}, 6).result,
              DosLinkResult::NO_FILE);
}

// A SIGTERM that comes while a link is being made ends the program in its
// compare, before anything is made: the copy is whole and nothing of the
// link is left.
TEST_F(DosLinks, SignalDuringTheCompareLeavesTheCopyWhole) {
    const std::string data(300000, 'q');
    write_host("c/kept.bin", data);
    write_host("d/copy.bin", data);
    const DosHostId before = id("d/copy.bin");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        raise(SIGTERM); // noted by the layer's handler, acted on at its next check
        link("c/kept.bin", "d/copy.bin", data.size());
        _exit(0); // not reached when the signal was acted on
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(id("d/copy.bin"), before);
    EXPECT_EQ(read_host("d/copy.bin"), data);
    EXPECT_EQ(temporaries("d"), 0);
}

} // namespace
