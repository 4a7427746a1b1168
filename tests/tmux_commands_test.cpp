// The commands that hand the terminal over or take the whole screen, seen
// through a real terminal: the file viewer, the DOS shell, and an outside
// program run full-screen with its "Hit any key" request. The program runs
// in a tmux pane of 100 x 30 on a private server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/run_twn.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace tmux_test;

// C: is the tree, the current directory at start; Z: the host root, so
// that host programs have DOS names.
std::string twn_command(const TempTree& t, const std::string& extra_env = "") {
    return "cd " + quote(t.path + "/c") + " && env TERM=xterm-256color " +
           quote("TWNDRIVES=C=" + t.path + "/c;Z=/") + " 'TWNCFG=C:\\' " + extra_env + " " +
           quote(twn_binary()) + "; echo TWNEXIT=$?; sleep 120";
}

TEST(TmuxCommands, ViewScrollAndReturn) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "notes line %02d\n", i);
        text += line;
    }
    t.write("c/a/lines.txt", text);
    t.write("c/b/lines.txt", "other\n");
    Tmux tmux(twn_command(t));
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("F5");
    ASSERT_TRUE(tmux.wait_for("LINES.TXT")) << tmux.capture();
    tmux.keys("F10");
    ASSERT_TRUE(tmux.wait_for("notes line 23")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("notes line 01"), std::string::npos);
    EXPECT_EQ(tmux.capture().find("notes line 24"), std::string::npos);
    tmux.keys("NPage");
    ASSERT_TRUE(tmux.wait_for("notes line 46")) << tmux.capture();
    const std::string page = tmux.capture();
    EXPECT_NE(page.find("Line : 24"), std::string::npos) << page;
    EXPECT_EQ(page.find("notes line 23"), std::string::npos) << page;
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("notes line", false)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("LINES.TXT"), std::string::npos);
    tmux.keys("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
}

TEST(TmuxCommands, ShellAndBack) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    t.mkdir("c");
    Tmux tmux(twn_command(t, "COMSPEC=/bin/sh 'PS1=twnshell> '"));
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("s");
    // The shell has the terminal, its prompt under the reminder.
    // (capture-pane drops the blank after the prompt)
    ASSERT_TRUE(tmux.wait_for("twnshell>")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("Type EXIT to return to TWN.\ntwnshell>"), std::string::npos)
        << tmux.capture();
    EXPECT_EQ(tmux.capture().find("Scan Stats"), std::string::npos);
    tmux.send("exit Enter");
    ASSERT_TRUE(tmux.wait_for("Welcome back.")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("Scan Stats"), std::string::npos);
    tmux.keys("Space");
    ASSERT_TRUE(tmux.wait_for("Welcome back.", false)) << tmux.capture();
    tmux.keys("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
}

// A shell that sets its own prompt: the reminder stands on the terminal
// above it all the same.
TEST(TmuxCommands, ShellReminderWithTheShellsOwnPrompt) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    t.mkdir("c");
    Tmux tmux("unset PS1; " + twn_command(t, "COMSPEC=/bin/sh"));
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("s");
    ASSERT_TRUE(tmux.wait_for("Type EXIT to return to TWN.")) << tmux.capture();
    tmux.send("'echo shell-$((40+2))' Enter");
    ASSERT_TRUE(tmux.wait_for("shell-42")) << tmux.capture();
    const std::string shown = tmux.capture();
    EXPECT_LT(shown.find("Type EXIT to return to TWN."), shown.find("shell-42")) << shown;
    EXPECT_EQ(shown.find("Scan Stats"), std::string::npos) << shown;
    tmux.send("exit Enter");
    ASSERT_TRUE(tmux.wait_for("Welcome back.")) << tmux.capture();
    tmux.keys("Space");
    ASSERT_TRUE(tmux.wait_for("Welcome back.", false)) << tmux.capture();
    tmux.keys("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
}

// F2 in the FC.EXE Laws editor runs the stored compare program full-screen
// so that it can show its usage text; the program waits for a key after it.
TEST(TmuxCommands, FullScreenProgramWaitsForAKey) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    const std::string prog = t.write("c/usage", "#!/bin/sh\necho 'usage text of the program'\n");
    chmod(prog.c_str(), 0755);
    Tmux tmux(twn_command(t));
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    // Store the program: its name in the Exe field, Esc leaves the editor.
    tmux.keys("c");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program")) << tmux.capture();
    tmux.keys("'C:\\USAGE' Enter");
    ASSERT_TRUE(tmux.wait_for("C:\\USAGE")) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program", false)) << tmux.capture();
    // Back in, F2 on the program field.
    tmux.keys("c");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program")) << tmux.capture();
    tmux.keys("F2");
    ASSERT_TRUE(tmux.wait_for("Hit any key to return to TWN...")) << tmux.capture();
    const std::string normal = tmux.capture();
    EXPECT_NE(normal.find("usage text of the program"), std::string::npos) << normal;
    EXPECT_EQ(normal.find("Ascii Comparison Program"), std::string::npos) << normal;
    tmux.send("x");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("Hit any key to return"), std::string::npos);
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program", false)) << tmux.capture();
    tmux.keys("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
}

} // namespace
