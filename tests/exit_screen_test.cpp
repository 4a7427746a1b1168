// The exit screen, seen through a real terminal: the program runs in a tmux
// pane, the exit is confirmed with Alt-X and Y, and the title line of the
// exit screen stays on the normal screen above the shell's next output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/run_twn.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace tmux_test;

TEST(ExitScreen, TitleLineStaysAfterAConfirmedExit) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    t.mkdir("work");
    t.write("tree/a.txt", "x");
    const std::string command = "cd " + quote(t.path + "/work") + " && env TERM=xterm-256color " +
                                quote("TWNDRIVES=C=" + t.path + "/work;D=" + t.path + "/tree") +
                                " 'TWNCFG=C:\\' " + quote(twn_binary()) +
                                "; echo TWNEXIT=$?; sleep 120";
    Tmux tmux(command, 80, 25);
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
