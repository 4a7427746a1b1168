// Temporary objects held for a run, and the removal of what killed runs
// left behind.
#include "platform/tests/dos_fixture.h"

#include <csignal>
#include <sys/wait.h>

namespace {

constexpr DosTempPattern kPatterns[] = {
    {"VIRT%d.TWN", false},
    {"REDIR%d.TWN", false},
    {"1TMP%d.TWN", true},
    {"2TMP%d.TWN", true},
};

int sweep(const char* dir) {
    int removed = -1;
    EXPECT_EQ(dos_remove_stale_temps(dir, kPatterns, 4, &removed), 0);
    return removed;
}

TEST_F(DosTest, StaleTemporariesGoWhileThoseOfALiveRunStay) {
    init_cd();
    write_host("outside", "keep me");
    // A live run: a child that makes its objects and waits.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int h = -1;
        bool ok = dos_create_temp("C:\\VIRT0.TWN", &h) == 0 && dos_close(h) == 0 &&
                  dos_create_temp("C:\\REDIR0.TWN", &h) == 0 &&
                  dos_mkdir_temp("C:\\1TMP0.TWN") == 0;
        // Closing the DOS handle (as around a shell) does not let go.
        ssize_t w = write(ready[1], ok ? "y" : "n", 1);
        (void)w;
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    // What killed runs left, and what is not ours.
    write_host("c/virt3.twn", "old swap");
    mkdir(host("c/1tmp9.twn").c_str(), 0755);
    mkdir(host("c/1tmp9.twn/sub").c_str(), 0500);
    write_host("c/1tmp9.twn/member.txt", "extracted");
    ASSERT_EQ(symlink(host("outside").c_str(), host("c/1tmp9.twn/link").c_str()), 0);
    mkdir(host("c/2TMP4.TWN").c_str(), 0755);
    write_host("c/virtx.twn", "no number");
    write_host("c/virt5.twnx", "other name");
    mkdir(host("c/redir2.twn").c_str(), 0755); // a directory where files are made
    write_host("c/1tmp8.twn", "a file where directories are made");
    dos_init(); // the sweep of a new run meets names it has not seen

    EXPECT_EQ(sweep("C:\\"), 3);
    for (const char* gone : {"c/virt3.twn", "c/1tmp9.twn", "c/2TMP4.TWN"})
        EXPECT_FALSE(host_exists(gone)) << gone;
    for (const char* kept : {"c/virt0.twn", "c/redir0.twn", "c/1tmp0.twn", "c/virtx.twn",
                             "c/virt5.twnx", "c/redir2.twn", "c/1tmp8.twn"})
        EXPECT_TRUE(host_exists(kept)) << kept;
    EXPECT_EQ(read_host("outside"), "keep me");

    // Once the run is killed, its objects are leftovers too.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(sweep("C:\\"), 3);
    for (const char* gone : {"c/virt0.twn", "c/redir0.twn", "c/1tmp0.twn"})
        EXPECT_FALSE(host_exists(gone)) << gone;
    EXPECT_EQ(sweep("C:\\"), 0);
}

TEST_F(DosTest, OwnTemporariesAreHeldAndRemovedWhole) {
    init_cd();
    int h = -1;
    ASSERT_EQ(dos_create_temp("C:\\VIRT0.TWN", &h), 0);
    EXPECT_EQ(dos_create_temp("C:\\VIRT0.TWN", &h), DOS_E_FILE_EXISTS);
    ASSERT_EQ(dos_mkdir_temp("C:\\1TMP0.TWN"), 0);
    write_host("c/1tmp0.twn/left.txt", "an interrupted extraction");
    mkdir(host("c/1tmp0.twn/deeper").c_str(), 0755);
    write_host("c/1tmp0.twn/deeper/x", "x");
    // A directory without the owner's write right is given it back first.
    mkdir(host("c/1tmp0.twn/shut").c_str(), 0755);
    write_host("c/1tmp0.twn/shut/y", "y");
    chmod(host("c/1tmp0.twn/shut").c_str(), 0500);
    // A run never takes its own objects for leftovers.
    EXPECT_EQ(sweep("C:\\"), 0);
    EXPECT_EQ(dos_remove_temp_dir("C:\\1TMP0.TWN"), 0);
    EXPECT_FALSE(host_exists("c/1tmp0.twn"));
    EXPECT_TRUE(host_exists("c/virt0.twn"));
    dos_close(h);
}

} // namespace
