// Temporary objects held for a run, and the removal of what killed runs
// left behind.
#include "platform/tests/dos_fixture.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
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

namespace {

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// A file kept around a change is a hard link beside it, named in the run's
// note; it goes back over whatever the change left, or it goes.
TEST_F(DosTest, KeptFileGoesBackOrGoes) {
    init_cd();
    mkdir(host("c/arc").c_str(), 0755);
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore);
        write_host("c/arc/x.zip", "the old archive");
        DosKeep keep;
        ASSERT_EQ(dos_keep_begin(host("c/arc/x.zip").c_str(), "C:\\", &keep), 0);
        ASSERT_FALSE(keep.kept.empty());
        struct stat a, b;
        ASSERT_EQ(stat(host("c/arc/x.zip").c_str(), &a), 0);
        ASSERT_EQ(stat(keep.kept.c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino); // a link, not a copy
        EXPECT_EQ(names_in(host("c")), (std::vector<std::string>{"arc", "keep0.twn"}));
        // What a deleter killed halfway leaves: no archive, a stray one.
        unlink(host("c/arc/x.zip").c_str());
        write_host("c/arc/x.zip.tmp", "half");
        if (restore) {
            ASSERT_EQ(dos_keep_restore(&keep), 0);
            EXPECT_EQ(read_host("c/arc/x.zip"), "the old archive");
        } else {
            dos_keep_end(&keep);
            EXPECT_FALSE(host_exists("c/arc/x.zip"));
        }
        const std::vector<std::string> left = restore
                                                  ? std::vector<std::string>{"x.zip", "x.zip.tmp"}
                                                  : std::vector<std::string>{"x.zip.tmp"};
        EXPECT_EQ(names_in(host("c/arc")), left); // the kept file is gone either way
        EXPECT_EQ(names_in(host("c")), (std::vector<std::string>{"arc", "keep0.twn"}));
        unlink(host("c/arc/x.zip.tmp").c_str());
        EXPECT_EQ(names_in(host("c/arc")),
                  restore ? std::vector<std::string>{"x.zip"} : std::vector<std::string>{});
    }
    // A file that is no plain file is not kept.
    ASSERT_EQ(symlink(host("c/arc").c_str(), host("c/link.zip").c_str()), 0);
    DosKeep keep;
    EXPECT_NE(dos_keep_begin(host("c/link.zip").c_str(), "C:\\", &keep), 0);
    EXPECT_TRUE(keep.kept.empty());
}

// What a killed run left: a note and its kept files. The next run puts a
// kept file back where its original is gone, removes it where the
// original is there, and leaves the note of a live run alone.
TEST_F(DosTest, KeptFilesOfAKilledRunAreSettledAtTheNextStart) {
    init_cd();
    mkdir(host("c/arc").c_str(), 0755);
    write_host("c/arc/gone.zip", "lost by the deleter");
    write_host("c/arc/there.zip", "rewritten by the deleter");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    pid_t killed = fork();
    if (killed == 0) {
        DosKeep a, b;
        bool ok = dos_keep_begin(host("c/arc/gone.zip").c_str(), "C:\\", &a) == 0;
        ssize_t w = write(ready[1], ok ? "y" : "n", 1);
        (void)w;
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    pid_t live = fork();
    if (live == 0) {
        DosKeep b;
        bool ok = dos_keep_begin(host("c/arc/there.zip").c_str(), "C:\\", &b) == 0;
        ssize_t w = write(ready[1], ok ? "y" : "n", 1);
        (void)w;
        pause();
        _exit(0);
    }
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    unlink(host("c/arc/gone.zip").c_str());
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    int restored = -1;
    dos_init();
    ASSERT_EQ(dos_keep_recover("C:\\", &restored), 0);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(read_host("c/arc/gone.zip"), "lost by the deleter");
    // The live run's note and its kept file stay.
    std::vector<std::string> arc = names_in(host("c/arc"));
    EXPECT_EQ(arc.size(), 3u);
    EXPECT_EQ(names_in(host("c")).size(), 2u); // arc and the live run's note
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    // Once it is gone too, its kept file goes: the original is there.
    ASSERT_EQ(dos_keep_recover("C:\\", &restored), 0);
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(names_in(host("c/arc")), (std::vector<std::string>{"gone.zip", "there.zip"}));
    EXPECT_EQ(names_in(host("c")), (std::vector<std::string>{"arc"}));
    close(ready[0]);
    close(ready[1]);
}
