// The exit screen, seen through a real terminal: the program runs in a tmux
// pane, the exit is confirmed with Alt-X and Y, and the title line of the
// exit screen stays on the normal screen above the shell's next output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/run_twn.h"

namespace {

std::string run_output(const std::string& cmd) {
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

class Tmux {
  public:
    // The server's socket lives in dir, which the caller removes.
    Tmux(const std::string& dir, const std::string& command) {
        socket_ = quote(dir + "/tmux.sock");
        run_output("tmux -S " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 " +
                   quote(command) + " 2>&1");
    }
    ~Tmux() { run_output("tmux -S " + socket_ + " kill-server 2>/dev/null"); }
    std::string capture() const {
        return run_output("tmux -S " + socket_ + " capture-pane -p 2>/dev/null");
    }
    void keys(const std::string& k) const {
        run_output("tmux -S " + socket_ + " send-keys " + k + " 2>/dev/null");
    }
    // Waits (bounded) until the pane shows text.
    bool wait_for(const std::string& text) const {
        for (int i = 0; i < 600; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            usleep(50 * 1000);
        }
        return false;
    }
    static std::string quote(const std::string& s) {
        std::string q = "'";
        for (char c : s)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

  private:
    std::string socket_;
};

TEST(ExitScreen, TitleLineStaysAfterAConfirmedExit) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    TempTree t;
    t.mkdir("work");
    t.write("tree/a.txt", "x");
    const std::string command =
        "cd " + Tmux::quote(t.path + "/work") + " && env TERM=xterm-256color " +
        Tmux::quote("TWNDRIVES=C=" + t.path + "/work;D=" + t.path + "/tree") + " 'TWNCFG=C:\\' " +
        Tmux::quote(twn_binary()) + "; echo TWNEXIT=$?; sleep 120";
    Tmux tmux(t.path, command);
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure you want to EXIT TWN")) << tmux.capture();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=")) << tmux.capture();
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find("TWNEXIT=0"), std::string::npos) << screen;
    const size_t title = screen.find("Geminator");
    ASSERT_NE(title, std::string::npos) << screen;
    EXPECT_NE(screen.find("v3.11s"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Scan Stats"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Usage"), std::string::npos) << screen;
    for (const auto& n : t.list())
        if (n != "tmux.sock") {
            EXPECT_EQ(n.find(".twn"), std::string::npos) << n;
        }
}

} // namespace
