// Whole-program tests of the ending by SIGTERM and SIGHUP at any moment
// (scans, sorts, compares, writing the list, key waits; batch, headless and
// in a terminal) and of the leftovers of killed runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/tmux_session.h"

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Names of the program's own temporary objects in the working directory.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        std::string up = e->d_name;
        for (char& c : up)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const char* prefix : {"VIRT", "REDIR", "1TMP", "2TMP"}) {
            const size_t n = std::strlen(prefix);
            if (up.size() > n + 4 && up.compare(0, n, prefix) == 0 &&
                up.compare(up.size() - 4, 4, ".TWN") == 0 &&
                up.find_first_not_of("0123456789", n) == up.size() - 4)
                found.push_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

// A fixture tree large enough that a scan, the sort and the compares take
// a while: groups of equal files in many directories.
struct Tree {
    TempTree t;
    Tree() {
        t.mkdir("work");
        const std::string block(4096, 'x');
        for (int d = 0; d < 50; ++d) {
            for (int f = 0; f < 60; ++f) {
                // Five kinds of contents of one length, so FullAlias compares
                // whole files that differ only near their end.
                std::string body = block;
                body[body.size() - 1] = char('a' + f % 5);
                t.write("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat", body);
            }
        }
    }
    std::string work() const { return t.path + "/work"; }
    std::vector<std::string> env() const {
        return {"TWNDRIVES=C=" + work() + ";D=" + t.path + "/tree", "TWNCFG=C:\\", "TWN_HEADLESS=1",
                "TWN_SCREEN=/dev/null"};
    }
};

// A run of build/twn started in the background; its output goes to
// /dev/null, its standard input is a pipe the test holds.
struct Running {
    pid_t pid = -1;
    int in = -1;
};

Running start(const Tree& tree, const std::vector<std::string>& args, const std::string& script,
              bool keep_input_open) {
    int p[2];
    if (pipe(p) != 0) return {};
    const std::string bin = twn_binary();
    std::vector<std::string> env = tree.env();
    const std::string cwd = tree.work();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[0], 0);
        close(p[0]);
        close(p[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> argv{strdup(bin.c_str())};
        for (const std::string& a : args)
            argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(p[0]);
    signal(SIGPIPE, SIG_IGN);
    if (!script.empty()) {
        ssize_t w = write(p[1], script.data(), script.size());
        (void)w;
    }
    Running r{pid, p[1]};
    if (!keep_input_open) {
        close(r.in);
        r.in = -1;
    }
    return r;
}

// Waits at most timeout_ms for the run to end; the wait status, or -1.
int wait_end(Running& r, int timeout_ms) {
    const auto t0 = Clock::now();
    int status = 0;
    while (ms_since(t0) < timeout_ms) {
        if (waitpid(r.pid, &status, WNOHANG) == r.pid) {
            if (r.in >= 0) close(r.in);
            r.in = -1;
            return status;
        }
        usleep(2000);
    }
    kill(r.pid, SIGKILL);
    waitpid(r.pid, &status, 0);
    if (r.in >= 0) close(r.in);
    r.in = -1;
    return -1;
}

// How long a whole run takes without a signal, so that the signals below
// land inside it.
long run_length(const Tree& tree, const std::vector<std::string>& args, const std::string& script) {
    const auto t0 = Clock::now();
    Running r = start(tree, args, script, false);
    wait_end(r, 60000);
    return std::max(ms_since(t0), 20L);
}

struct Outcome {
    int hits = 0;     // runs ended by the signal sent
    int finished = 0; // runs that had ended by themselves before it came
    long slowest = 0; // longest time from the signal to the end, ms
};

// Sends SIGTERM and SIGHUP in turn at random moments of runs of the given
// kind; each must end by that signal (unless it had ended already),
// promptly, with no temporary object left.
Outcome signal_runs(const Tree& tree, int count, const std::vector<std::string>& args,
                    const std::string& script, bool keep_input_open, long window_ms,
                    unsigned seed) {
    Outcome o;
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        const int sig = i % 2 ? SIGHUP : SIGTERM;
        const long delay = long(rng() % uint32_t(window_ms));
        Running r = start(tree, args, script, keep_input_open);
        usleep(useconds_t(delay) * 1000);
        const auto sent = Clock::now();
        kill(r.pid, sig);
        const int status = wait_end(r, 10000);
        const long took = ms_since(sent);
        EXPECT_NE(status, -1) << "run " << i << " did not end";
        if (status != -1 && WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig) << "run " << i << " delay " << delay;
            ++o.hits;
            o.slowest = std::max(o.slowest, took);
            // The aim is a quarter of a second (printed below as a
            // benchmark); the test only catches a run that hangs on, as a
            // loaded machine stretches every time.
            EXPECT_LT(took, 5000) << "run " << i << " delay " << delay;
        } else if (status != -1) {
            ++o.finished;
        }
        EXPECT_EQ(temporaries(tree.work()), std::vector<std::string>{})
            << "run " << i << " delay " << delay;
    }
    return o;
}

void report(const char* what, long length, const Outcome& o) {
    std::printf("%s (a run takes %ld ms): %d ended by the signal, %d had ended before it, "
                "slowest end %ld ms after the signal\n",
                what, length, o.hits, o.finished, o.slowest);
}

TEST(Signals, BatchRunsEndByTheSignalAtAnyMoment) {
    Tree tree;
    // FullAlias: scan, length sort, CRCs and byte compares; Name: the name
    // sort and merge; both write the list.
    int hits = 0, total = 0;
    for (const char* mode : {"/m=fullalias", "/m=name"}) {
        const std::vector<std::string> args = {"/d=d", mode, "/lw=C:\\LIST.TXT"};
        const long length = run_length(tree, args, "");
        const Outcome o = signal_runs(tree, 20, args, "", false, length * 6 / 10, 11);
        report(mode, length, o);
        hits += o.hits;
        total += 20;
    }
    // Most signals must land inside a run for the test to mean anything.
    EXPECT_GE(hits, total / 2);
}

TEST(Signals, HeadlessRunsEndByTheSignalInWorkAndInKeyWaits) {
    Tree tree;
    // A key script: scans and resorts (scan, sort, compares each time).
    // The runs that get signals keep their input open after the script, so
    // none ends by itself however the machine's load stretches the work: a
    // signal lands in the scan, the sort, the compares or the wait after.
    const std::string script = "F5 Shift-F5";
    const std::vector<std::string> args = {"/d=d", "/m=fullalias"};
    const long length = run_length(tree, args, script + " Alt-X y");
    Outcome o = signal_runs(tree, 25, args, script, true, length * 8 / 10, 23);
    report("headless script", length, o);
    EXPECT_EQ(o.hits, 25);
    // Waiting for keys that never come (standard input open and silent).
    o = signal_runs(tree, 25, args, "", true, 300, 37);
    report("key wait", 0, o);
    EXPECT_EQ(o.hits, 25);
}

TEST(Signals, TerminalRunsEndByTheSignal) {
    if (!tmux_test::have_tmux()) GTEST_SKIP() << "no tmux";
    Tree tree;
    // The program through a link of this test's own, so that its process
    // is found by its command line.
    const std::string bin = tree.t.path + "/twnbin";
    ASSERT_EQ(symlink(twn_binary().c_str(), bin.c_str()), 0);
    std::string command = "cd " + tmux_test::quote(tree.work()) + " && env TERM=xterm-256color";
    for (const std::string& e : tree.env())
        if (e.rfind("TWN_HEADLESS", 0) != 0 && e.rfind("TWN_SCREEN", 0) != 0)
            command += " " + tmux_test::quote(e);
    command += " " + tmux_test::quote(bin) + " /d=d /m=fullalias; echo TWNEXIT=$?; sleep 60";
    std::mt19937 rng(5);
    for (int i = 0; i < 12; ++i) {
        const int sig = i % 2 ? SIGHUP : SIGTERM;
        tmux_test::Tmux tmux(command);
        ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
        // Half the runs get the signal in the key wait, half while the
        // scan, the sort and the compares run.
        if (i % 4 < 2) tmux.keys("F5");
        usleep(useconds_t(rng() % 150) * 1000);
        const std::string pid =
            tmux_test::run_output("pgrep -f " + tmux_test::quote("^" + bin + " "));
        ASSERT_FALSE(pid.empty()) << tmux.capture();
        kill(std::atoi(pid.c_str()), sig);
        EXPECT_TRUE(tmux.wait_for("TWNEXIT=" + std::to_string(128 + sig))) << tmux.capture();
        EXPECT_EQ(temporaries(tree.work()), std::vector<std::string>{}) << "run " << i;
    }
}

// Every signal whose default action ends a process ends TWN through its
// shutdown in a real terminal: the normal screen back, the terminal's modes
// back (the shell after it reads lines and echoes them), nothing left.
TEST(Signals, EveryTerminatingSignalRestoresTheTerminal) {
    if (!tmux_test::have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    t.mkdir("work");
    t.write("tree/a/x.txt", "x");
    t.write("tree/b/x.txt", "x");
    const std::string bin = t.path + "/twnbin";
    ASSERT_EQ(symlink(twn_binary().c_str(), bin.c_str()), 0);
    for (int sig : {SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPWR, SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string command =
            "cd " + tmux_test::quote(t.path + "/work") + " && env TERM=xterm-256color " +
            tmux_test::quote("TWNDRIVES=C=" + t.path + "/work;D=" + t.path + "/tree") +
            " 'TWNCFG=C:\\' " + tmux_test::quote(bin) +
            " /d=d; echo TWNEXIT=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e icanon "
            "-e -echo -e echo | tr '\\n' ' '; echo; sleep 60";
        tmux_test::Tmux tmux(command);
        ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
        tmux.wait_reading();
        const std::string pid =
            tmux_test::run_output("pgrep -f " + tmux_test::quote("^" + bin + " "));
        ASSERT_FALSE(pid.empty()) << tmux.capture();
        kill(std::atoi(pid.c_str()), sig);
        EXPECT_TRUE(tmux.wait_for("TWNEXIT=" + std::to_string(128 + sig))) << tmux.capture();
        EXPECT_TRUE(tmux.wait_for("\nicanon echo\n")) << tmux.capture();
        EXPECT_EQ(tmux.format("#{alternate_on}"), "0\n");
        EXPECT_EQ(temporaries(t.path + "/work"), std::vector<std::string>{});
    }
}

// A run killed outright leaves its objects; the next start removes them,
// while those of a second TWN that runs on the same working disk stay and
// go only with it.
TEST(Leftovers, KilledRunsObjectsGoLiveRunsObjectsStay) {
    Tree tree;
    const std::vector<std::string> args = {"/d=d"};
    // A run started this way has made all its objects once it waits for
    // its key script (in poll, as /proc shows it).
    auto wait_reading = [](pid_t pid) {
        for (int i = 0; i < 2000; ++i) {
            std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
            std::string nr;
            if (f >> nr && nr == "7") return;
            usleep(5000);
        }
    };
    Running live = start(tree, args, "", true);
    wait_reading(live.pid);
    const std::vector<std::string> live_objects = temporaries(tree.work());
    // Swap files, the capture file, two directories.
    ASSERT_GE(live_objects.size(), 7u);

    Running killed = start(tree, args, "", true);
    wait_reading(killed.pid);
    kill(killed.pid, SIGKILL);
    wait_end(killed, 5000);
    tree.t.write("work/2tmp77.twn/extracted.txt", "left by an extraction");
    EXPECT_EQ(temporaries(tree.work()).size(), 2 * live_objects.size() + 1);

    TwnOptions o;
    o.args = {"/d=d", "/lw=C:\\LIST.TXT"};
    o.cwd = tree.work();
    o.env = tree.env();
    const TwnRun next = run_twn(o);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(temporaries(tree.work()), live_objects);

    kill(live.pid, SIGTERM);
    const int status = wait_end(live, 5000);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(temporaries(tree.work()), std::vector<std::string>{});
}

} // namespace
