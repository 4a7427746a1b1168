// Whole-program tests of deleting archive members: the archive must still
// be the file the scan read, the member must be gone afterwards, and an
// archive a deleter loses is put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/settings_file.h"
#include "tests/support/host_screen.h"
#include "twn/archive/archive.h"

namespace {

using namespace host_screen;
using namespace settings_file;

// C: holds c/a/T.ZIP and c/b/T.ZIP, each with the member A.TXT (a name
// pair of two members); W: the settings file and the helper scripts; Z:
// the host root, so the archivers are found along the PATH.
struct Fixture {
    TempTree t;
    explicit Fixture(bool direct = true) {
        t.mkdir("w");
        t.mkdir("outside");
        for (const char* d : {"a", "b"}) {
            t.write(std::string("c/") + d + "/A.TXT", std::string("member of ") + d + "\n");
            EXPECT_TRUE(host_run(t.path + "/c/" + d, "zip -q -D T.ZIP A.TXT && rm A.TXT"));
        }
        ArchiveDefinition d = unzip_definition();
        d.direct_access = direct ? 1 : 0;
        write_settings(t, {d}, "w/twn.sav");
    }
    std::string script(const std::string& name, const std::string& body) const {
        const std::string p = t.write("w/" + name, "#!/bin/sh\n" + body);
        chmod(p.c_str(), 0755);
        return p;
    }
    TwnRun run(const std::string& keys, std::vector<std::string> env = {}) const {
        TwnOptions o;
        o.args = {"/d=C", "/w=W"};
        o.cwd = t.path + "/w";
        o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w;Z=/", "TWNCFG=W:\\",
                 "T=" + t.path};
        for (auto& e : env)
            o.env.push_back(e);
        o.script = keys;
        return run_twn(o);
    }
    // The members the archive at rel holds now ("" when it cannot be read).
    std::string members(const std::string& rel) const {
        std::string out;
        const std::string cmd = "unzip -Z1 '" + t.path + "/" + rel + "' 2>/dev/null";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out == "Empty zipfile.\n" ? "" : out;
    }
};

// The archive replaced since the scan: by a link leading out of the
// drives, by another archive, or removed. The deleter is never run on what
// is there now, and the user is not asked.
TEST(MemberDelete, ArchiveChangedSinceTheScanIsRefused) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    struct Case {
        const char* name;
        std::string mutation;
    } cases[] = {
        {"link", "for d in a b; do mv \"$T/c/$d/T.ZIP\" \"$T/outside/$d.zip\";"
                 " ln -s \"$T/outside\" \"$T/c/$d/T.ZIP\"; done\n"},
        {"other archive", "for d in a b; do cd \"$T/c/$d\"; rm T.ZIP; echo other > A.TXT;"
                          " echo more > B.TXT; zip -q T.ZIP A.TXT B.TXT; rm A.TXT B.TXT; done\n"},
        {"removed", "rm \"$T/c/a/T.ZIP\" \"$T/c/b/T.ZIP\"\n"},
        // Rewritten in place with its time put back: the same inode, size
        // and modification time.
        {"rewritten in place",
         "for d in a b; do cp -p \"$T/c/$d/T.ZIP\" \"$T/ref\"; cd \"$T/c/$d\";"
         " sed 's/member/MEMBER/' T.ZIP > \"$T/new\"; cat \"$T/new\" > T.ZIP;"
         " touch -r \"$T/ref\" T.ZIP; done\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.script("mutate", k.mutation);
        const std::string before_a = f.members("c/a/T.ZIP");
        TwnRun r =
            f.run("F5 S Space F8 @screen y @screen Alt-X y", {"COMSPEC=" + f.t.path + "/w/mutate"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.screens.size(), 2u);
        EXPECT_TRUE(shows(r.screens[0], "File has changed since the scan")) << r.screens[0];
        EXPECT_FALSE(shows(r.screens[0], "Delete C:")) << r.screens[0];
        const std::string what = k.name;
        if (what == "removed") {
            // No empty archive made in its place.
            EXPECT_FALSE(f.t.exists("c/a/T.ZIP"));
            EXPECT_FALSE(f.t.exists("c/b/T.ZIP"));
        } else if (what == "link") {
            struct stat st;
            ASSERT_EQ(lstat((f.t.path + "/c/a/T.ZIP").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(f.members("outside/a.zip"), before_a);
        } else if (what == "other archive") {
            EXPECT_EQ(f.members("c/a/T.ZIP"), "A.TXT\nB.TXT\n");
        } else {
            EXPECT_EQ(f.members("c/a/T.ZIP"), "A.TXT\n");
        }
    }
}

// Two tagged members of one archive: the first delete rewrites the archive,
// which is still the one the list stands for when the second comes.
TEST(MemberDelete, TaggedMembersOfOneArchiveAllGo) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    Fixture f;
    for (const char* d : {"a", "b"})
        ASSERT_TRUE(host_run(f.t.path + "/c/" + d,
                             "echo second > B.TXT && zip -q T.ZIP B.TXT && rm B.TXT"));
    // Name mode: A.TXT of a and b, then B.TXT of a and b; the rows of
    // c/a/T.ZIP are tagged.
    TwnRun first = f.run("F5 @screen Alt-X y");
    ASSERT_EQ(first.screens.size(), 1u);
    std::string keys = "F5 Home";
    std::istringstream rows(first.screens[0]);
    std::string line;
    for (int n = 0; std::getline(rows, line);) {
        if (!shows(line, "T.ZIP\\ ")) continue; // a row of the list
        if (n++ > 0) keys += " Down";
        if (shows(line, "C:\\A\\T.ZIP")) keys += " T";
    }
    ASSERT_EQ(std::count(keys.begin(), keys.end(), 'T'), 2) << first.screens[0];
    TwnRun r = f.run(keys + " F8 y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(f.members("c/a/T.ZIP"), "") << keys << "\n" << first.screens[0];
    EXPECT_EQ(f.members("c/b/T.ZIP"), "A.TXT\nB.TXT\n");
    EXPECT_TRUE(shows(r.screens[0], "DupFiles : 0 ")) << r.screens[0];
}

// A member the deleter is handed under another name than its own (7z lists
// a TAR member "new<newline>line.txt" as "new_line.txt" and deletes nothing
// by that name) stays, and so does its row: the archive is read again.
TEST(MemberDelete, DeleteThatLeftTheMemberFails) {
    if (!have("tar") || !have("7z")) GTEST_SKIP() << "tar or 7z missing";
    Fixture f;
    f.t.write("c/t/new\nline.txt", "x");
    f.t.write("c/t/ok.txt", "y");
    ASSERT_TRUE(host_run(f.t.path + "/c/t", "tar cf ../T.TAR new*line.txt ok.txt && rm *.txt"));
    f.t.write("c/disk/new_line.txt", "x");
    ArchiveDefinition tar = seven_zip_definition();
    put(tar.title, "TAR");
    put(tar.extension, "TAR");
    write_settings(f.t, {tar}, "w/twn.sav");
    // The member's row is the first (C:\T.TAR\ before C:\DISK\ or not):
    // delete the row that is the member.
    TwnRun first = f.run("F5 @screen Alt-X y");
    ASSERT_EQ(first.screens.size(), 1u);
    const bool member_first = first.screens[0].find("T.TAR") < first.screens[0].find("C:\\DISK\\");
    TwnRun r =
        f.run(std::string("F5 Home ") + (member_first ? "" : "Down ") + "F8 y @screen Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "File delete request failed")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[0], "T.TAR")) << r.screens[0];
    EXPECT_TRUE(f.t.exists("c/disk/new_line.txt"));
    // tar shows the newline as "\\n".
    ASSERT_EQ(std::system(("tar tf '" + f.t.path + "/c/T.TAR' > '" + f.t.path + "/names'").c_str()),
              0);
    EXPECT_EQ(f.t.read("names"), "new\\nline.txt\nok.txt\n");
}

// A TWN killed while its deleter ran leaves its note and the archive it
// kept; the next start in that working directory puts the kept archive back
// where the archive is gone, and removes it where the archive is there.
TEST(MemberDelete, NextStartPutsBackWhatAKilledRunKept) {
    if (!have("zip") || !have("unzip")) GTEST_SKIP() << "zip or unzip missing";
    Fixture f;
    const std::string a = f.t.path + "/c/a/T.ZIP", b = f.t.path + "/c/b/T.ZIP";
    const std::string kept_a = f.t.path + "/c/a/.T.ZIP.keep1-0";
    const std::string kept_b = f.t.path + "/c/b/.T.ZIP.keep2-0";
    ASSERT_EQ(rename(a.c_str(), kept_a.c_str()), 0); // the deleter lost it
    ASSERT_EQ(link(b.c_str(), kept_b.c_str()), 0);   // the deleter was done
    auto note = [](const std::string& original, const std::string& kept) {
        return std::string("TWNKEEP") + '\0' + original + '\0' + kept + '\0';
    };
    f.t.write("w/keep0.twn", note(a, kept_a));
    f.t.write("w/keep1.twn", note(b, kept_b));
    const TwnRun r = f.run("Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(f.members("c/a/T.ZIP"), "A.TXT\n");
    EXPECT_EQ(f.members("c/b/T.ZIP"), "A.TXT\n");
    EXPECT_EQ(f.t.list(), (std::vector<std::string>{"c/", "c/a/", "c/a/T.ZIP", "c/b/", "c/b/T.ZIP",
                                                    "outside/", "w/", "w/twn.sav"}));
}

// The uncompressed size fields of every member of a ZIP archive (local
// headers and central directory) set to size: a member that claims a few
// bytes and expands to many.
std::string with_claimed_size(std::string zip, uint32_t size) {
    auto put32 = [&](size_t at) {
        for (int b = 0; b < 4; ++b)
            zip[at + size_t(b)] = char((size >> (8 * b)) & 0xFF);
    };
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0) put32(at + 22);
        if (zip.compare(at, 4, "PK\x01\x02") == 0) put32(at + 24);
    }
    return zip;
}

// An extracted copy is bounded by the member's listed size: the extractor
// is stopped a little past it and the copy removed, so a member that claims
// 4 bytes and expands to 16 MiB never fills the working disk, and counts
// as a file that cannot be opened, for F7 and for FullAlias.
TEST(Extraction, CopyThatGrowsPastItsSizeIsStoppedAndRemoved) {
    if (!have("zip") || !have("unzip")) GTEST_SKIP() << "zip or unzip missing";
    Fixture f;
    ASSERT_TRUE(host_run(f.t.path + "/c/a", "rm ../a/T.ZIP ../b/T.ZIP && "
                                            "head -c 16777216 /dev/zero > BOMB.TXT && "
                                            "zip -q -9 B.ZIP BOMB.TXT && rm BOMB.TXT"));
    f.t.write("c/a/B.ZIP", with_claimed_size(f.t.read("c/a/B.ZIP"), 4));
    f.t.write("c/disk/BOMB.TXT", std::string(4, '\0'));
    TwnRun r = f.run("F5 Home F6 Down F7 @screen Esc Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_TRUE(shows(r.screens[0], "Can't open marked file.") ||
                shows(r.screens[0], "Can't open current file."))
        << r.screens[0];
    // FullAlias: the member is not readable, so it is in no group.
    TwnOptions o;
    o.args = {"/d=C", "/w=W", "/m=fullalias", "/lw=W:\\LIST.TXT"};
    o.cwd = f.t.path + "/w";
    o.env = {"TWNDRIVES=C=" + f.t.path + "/c;W=" + f.t.path + "/w;Z=/", "TWNCFG=W:\\"};
    const TwnRun batch = run_twn(o);
    EXPECT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_EQ(f.t.read("w/list.txt").find("BOMB.TXT"), std::string::npos) << f.t.read("w/list.txt");
    for (const std::string& e : f.t.list())
        EXPECT_TRUE(e.rfind("w/", 0) != 0 || e == "w/" || e == "w/twn.sav" || e == "w/list.txt")
            << e;
}

// The program started in the background on the fixture, with the key
// script on its standard input, its output thrown away.
pid_t start_twn(const Fixture& f, const std::string& keys) {
    int p[2];
    if (pipe(p) != 0) return -1;
    const std::string bin = twn_binary();
    const std::vector<std::string> env = {"TWNDRIVES=C=" + f.t.path + "/c;W=" + f.t.path + "/w;Z=/",
                                          "TWNCFG=W:\\", "TWN_HEADLESS=1", "TWN_SCREEN=/dev/null"};
    const std::string cwd = f.t.path + "/w";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p[0], 0);
        close(p[0]);
        close(p[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        execl(bin.c_str(), bin.c_str(), "/d=C", "/w=W", nullptr);
        _exit(127);
    }
    close(p[0]);
    ssize_t w = write(p[1], keys.data(), keys.size());
    (void)w;
    close(p[1]);
    return pid;
}

// Whether the program has a child running now (the deleter or a lister).
bool has_child(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::string c;
    return bool(f >> c);
}

// SIGHUP at random moments of a member delete on a large archive, many of
// them while the deleter rewrites it: the program waits for the deleter,
// and every run leaves a whole archive (with the member or without it),
// nothing of its own beside it, and ends by the signal.
TEST(MemberDelete, SignalWhileTheDeleterRunsLosesNoArchive) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    Fixture f;
    // A member of 48 MiB stored: 7z copies it whole when it rewrites.
    ASSERT_TRUE(host_run(f.t.path + "/c/a",
                         "head -c 50331648 /dev/zero > BIG.BIN && zip -q -0 T.ZIP BIG.BIN && "
                         "rm BIG.BIN && cp T.ZIP ../../orig.zip"));
    const std::string keys = "F5 Home F8 y Alt-X y";
    std::mt19937 rng(22);
    int during = 0, signalled = 0;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(host_run(f.t.path, "cp orig.zip c/a/T.ZIP && rm -f w/twnlist.log"));
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = start_twn(f, keys);
        ASSERT_GT(pid, 0);
        // Two runs in three wait for the deleter (the archive is read
        // directly: the only child) and strike while it runs; the others
        // strike at a random moment of the whole run.
        if (run % 3 != 2) {
            for (int i = 0; i < 4000 && !has_child(pid); ++i)
                usleep(500);
            usleep(useconds_t(rng() % 20000));
        } else {
            usleep(useconds_t(rng() % 150000));
        }
        // A run seen with its deleter still running is struck while TWN
        // is at work: it waits for the deleter and ends by the signal. (On
        // a busy machine the look and the signal may lie so far apart that
        // the run has ended by itself in between, so this is counted, not
        // asked of every such run.)
        const bool struck = has_child(pid);
        kill(pid, SIGHUP);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGHUP);
            ++signalled;
            if (struck) ++during;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
        const std::string left = f.members("c/a/T.ZIP");
        EXPECT_TRUE(left == "A.TXT\nBIG.BIN\n" || left == "BIG.BIN\n") << left;
        struct stat st;
        ASSERT_EQ(stat((f.t.path + "/c/a/T.ZIP").c_str(), &st), 0);
        EXPECT_GT(st.st_size, 50331648);
        EXPECT_EQ(f.t.list(),
                  (std::vector<std::string>{"c/", "c/a/", "c/a/T.ZIP", "c/b/", "c/b/T.ZIP",
                                            "orig.zip", "outside/", "w/", "w/twn.sav"}));
    }
    // How many strike the deleter itself depends on the machine's load (a
    // busy machine may run a whole deleter between two looks); at least one
    // always does, and ends by the signal.
    EXPECT_GE(during, 1) << signalled;
}

} // namespace
