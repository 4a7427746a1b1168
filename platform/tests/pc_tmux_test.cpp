// The terminal backend on a real terminal: pc_demo inside a private tmux
// server of 100 x 30 cells. Checks that the screen is drawn, keys are
// decoded, a small terminal gets the enlarge request, the terminal can be
// handed to a child and taken back, and the terminal is
// given back (normal screen, cursor visible, cooked mode, the last screen's
// text printed) after a normal exit and after SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string demo_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "pc_demo";
    std::string self(buf, size_t(n));
    return self.substr(0, self.rfind('/') + 1) + "pc_demo";
}

bool have_tmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// One private tmux server (its own socket name), killed when the object
// goes away.
class Tmux {
  public:
    Tmux() {
        static int counter = 0;
        socket_ = "pc_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        char tmpl[] = "/tmp/pc_tmux.XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    }
    ~Tmux() {
        // The server leaves its socket file behind; it goes too.
        std::string socket_path = run("display-message -p '#{socket_path}'");
        run("kill-server");
        while (!socket_path.empty() && socket_path.back() == '\n')
            socket_path.pop_back();
        if (socket_path.find("/" + socket_) != std::string::npos) unlink(socket_path.c_str());
        std::remove(pidfile().c_str());
        std::remove(sttyfile().c_str());
        rmdir(dir_.c_str());
    }
    std::string run(const std::string& args) const {
        std::string cmd = "env -u TMUX tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    // Starts pc_demo in a 100 x 30 pane. After it ends the pane records the
    // terminal mode (stty) and the exit status, then stays open.
    void start_demo() const {
        std::string inner = "ulimit -c 0; env -u TWN_HEADLESS PC_DEMO_PIDFILE=" + pidfile() + " " +
                            demo_path() + "; rc=$?; stty -a > " + sttyfile() +
                            "; echo DEMO-EXIT=$rc; exec sleep 600";
        run("new-session -d -x 100 -y 30 '" + inner + "'");
    }
    std::string capture() const { return run("capture-pane -p"); }
    std::string format(const std::string& f) const { return run("display-message -p '" + f + "'"); }
    void keys(const std::string& k) const { run("send-keys " + k); }
    std::string pidfile() const { return dir_ + "/pid"; }
    std::string sttyfile() const { return dir_ + "/stty"; }

  private:
    std::string socket_, dir_;
};

// Polls until pred holds, for at most 30 seconds.
bool eventually(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

bool screen_has(const Tmux& t, const std::string& text) {
    return eventually([&] { return t.capture().find(text) != std::string::npos; });
}

void expect_terminal_restored(const Tmux& t, const std::string& exit_line) {
    ASSERT_TRUE(screen_has(t, exit_line)) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1\n");
    std::string screen = t.capture();
    // The last screen's rows with text are on the normal screen.
    EXPECT_NE(screen.find("\u2554\u2550\u2550"), std::string::npos) << screen;
    EXPECT_NE(screen.find("PC DEMO BOX"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Last screen line of the demo"), std::string::npos) << screen;
    EXPECT_LT(screen.find("Last screen line of the demo"), screen.find(exit_line));
    ASSERT_TRUE(eventually([&] { return !read_file(t.sttyfile()).empty(); }));
    // Cooked mode again: line editing, echo and interrupt keys.
    std::string stty = read_file(t.sttyfile());
    std::istringstream words(stty);
    std::set<std::string> flags;
    for (std::string w; words >> w;)
        flags.insert(w);
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_TRUE(flags.count(flag)) << flag << "\n" << stty;
    }
}

TEST(PcTmux, DrawsReadsKeysAndRestoresAfterExit) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    Tmux t;
    t.start_demo();
    ASSERT_TRUE(screen_has(t, "PC DEMO BOX")) << t.capture();
    std::string screen = t.capture();
    EXPECT_NE(screen.find("\u2554\u2550\u2550"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2551  Press keys; q quits."), std::string::npos) << screen;
    EXPECT_EQ(t.format("#{alternate_on}"), "1\n");

    t.keys("a");
    EXPECT_TRUE(screen_has(t, "KEY scan=1E ch=61 shift=00")) << t.capture();
    t.keys("F1");
    EXPECT_TRUE(screen_has(t, "KEY scan=3B ch=00 shift=00")) << t.capture();
    t.keys("S-F1");
    EXPECT_TRUE(screen_has(t, "KEY scan=54 ch=00 shift=02")) << t.capture();
    t.keys("C-Left");
    EXPECT_TRUE(screen_has(t, "KEY scan=73 ch=00 shift=04")) << t.capture();
    t.keys("M-x");
    EXPECT_TRUE(screen_has(t, "KEY scan=2D ch=00 shift=08")) << t.capture();
    t.keys("Escape");
    EXPECT_TRUE(screen_has(t, "KEY scan=01 ch=1B shift=00")) << t.capture();

    // Too small a terminal asks to be enlarged, its phrases and sizes
    // whole on their rows; back at full size the screen is whole again.
    t.run("resize-window -x 60 -y 20");
    EXPECT_TRUE(screen_has(t, "Please enlarge the terminal to at least 80 x 25\n")) << t.capture();
    EXPECT_TRUE(screen_has(t, " (it is 60 x 20).\n")) << t.capture();
    t.run("resize-window -x 40 -y 10");
    EXPECT_TRUE(screen_has(t, " Please enlarge the terminal\n")) << t.capture();
    EXPECT_TRUE(screen_has(t, "to at least 80 x 25 (it is 40 x 10).\n")) << t.capture();
    t.run("resize-window -x 100 -y 30");
    EXPECT_TRUE(screen_has(t, "PC DEMO BOX")) << t.capture();

    // Handed over to a "child": normal screen, one key read raw, then the
    // whole screen is back.
    t.keys("s");
    ASSERT_TRUE(screen_has(t, "SUSPENDED - hit any key")) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1\n");
    t.keys("x");
    EXPECT_TRUE(screen_has(t, "BACK scan=2D")) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on}"), "1\n");
    EXPECT_NE(t.capture().find("Press keys; q quits."), std::string::npos);

    t.keys("q");
    expect_terminal_restored(t, "DEMO-EXIT=0");
}

TEST(PcTmux, RestoresTerminalAfterSigterm) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    Tmux t;
    t.start_demo();
    ASSERT_TRUE(screen_has(t, "PC DEMO BOX")) << t.capture();
    t.keys("b");
    ASSERT_TRUE(screen_has(t, "KEY scan=30 ch=62")) << t.capture();
    pid_t pid = pid_t(std::atoi(read_file(t.pidfile()).c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    expect_terminal_restored(t, "DEMO-EXIT=143"); // ended by the signal itself
}

TEST(PcTmux, RestoresTerminalAfterCrash) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    Tmux t;
    t.start_demo();
    ASSERT_TRUE(screen_has(t, "PC DEMO BOX")) << t.capture();
    t.keys("c");
    ASSERT_TRUE(screen_has(t, "DEMO-EXIT=134")) << t.capture(); // SIGABRT
    EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1\n");
    ASSERT_TRUE(eventually([&] { return !read_file(t.sttyfile()).empty(); }));
    std::istringstream words(read_file(t.sttyfile()));
    std::set<std::string> flags;
    for (std::string w; words >> w;)
        flags.insert(w);
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_TRUE(flags.count(flag)) << flag;
    }
}

} // namespace
