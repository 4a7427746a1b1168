// Long work seen through a real terminal while it runs: the screen is
// sampled with capture-pane during the work, not only once the program
// waits for a key again. Large files are sparse, so they cost no disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/tmux_session.h"
#include "tests/support/host_screen.h"

namespace {

using namespace host_screen;

using namespace tmux_test;

std::string twn_command(const TempTree& t) {
    return "cd " + quote(t.path + "/c") + " && env TERM=xterm-256color " +
           quote("TWNDRIVES=C=" + t.path + "/c") + " 'TWNCFG=C:\\' " + quote(twn_binary()) +
           "; echo TWNEXIT=$?; sleep 120";
}

void sparse_file(const TempTree& t, const std::string& rel, uintmax_t size) {
    std::filesystem::resize_file(t.write(rel, ""), size);
}

std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line))
        rows.push_back(line);
    return rows;
}

// The characters of a captured row, one per cell (every character this
// screen shows takes one cell).
std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(row[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

// Samples the pane until done says the work has ended (at most about
// 60 s); each sample goes to seen, which returns true once it has what it
// looks for.
template <typename Done, typename Seen> bool sample_until(const Tmux& tmux, Done done, Seen seen) {
    bool found = false;
    for (int i = 0; i < 3000; ++i) {
        const std::string screen = tmux.capture();
        if (!found) found = seen(screen);
        if (done(screen)) break;
        usleep(20 * 1000);
    }
    return found;
}

void leave(const Tmux& tmux) {
    tmux.keys("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
}

// End on a large file shows the progress box while the viewer reads to the
// end; the help box keeps every row inside its frame.
TEST(TmuxProgress, ViewerEndAndHelpBox) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    sparse_file(t, "c/a/big.txt", 1000u << 20); // about 2 s to its end
    t.write("c/b/big.txt", "a namesake\n");
    Tmux tmux(twn_command(t), 80, 25);
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("F5");
    ASSERT_TRUE(tmux.wait_for("BIG.TXT")) << tmux.capture();
    tmux.keys("F10");
    ASSERT_TRUE(tmux.wait_for("Line : 1 ")) << tmux.capture();

    tmux.keys("F1");
    ASSERT_TRUE(tmux.wait_for("Toggle 0/4/8 tab width")) << tmux.capture();
    const auto rows = rows_of(tmux.capture());
    int top = -1, right = -1;
    for (int r = 0; r < int(rows.size()) && top < 0; ++r) {
        const auto cells = cells_of(rows[r]);
        for (int c = 0; c < int(cells.size()); ++c)
            if (cells[c] == "╗") top = r, right = c;
    }
    ASSERT_GE(top, 0) << tmux.capture();
    int bottom = -1;
    for (int r = top + 1; r < int(rows.size()) && bottom < 0; ++r) {
        const auto cells = cells_of(rows[r]);
        ASSERT_GT(int(cells.size()), right) << rows[r];
        if (cells[right] == "╝")
            bottom = r;
        else
            EXPECT_EQ(cells[right], "║") << "row " << r << ": " << rows[r];
    }
    EXPECT_EQ(bottom, top + 18) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Toggle 0/4/8 tab width", false)) << tmux.capture();

    tmux.keys("End");
    const bool box = sample_until(
        tmux, [](const std::string& screen) { return !shows(screen, "Line : 1 "); },
        [](const std::string& screen) {
            return shows(screen, "[ Progress ]") && shows(screen, "Line : 1 ");
        });
    EXPECT_TRUE(box) << "no progress box during End";
    ASSERT_TRUE(tmux.wait_for("[ Progress ]", false)) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("Line : 1 "), std::string::npos) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    leave(tmux);
}

// F7 on two large equal files: the bar fills part-way and the time left is
// an estimate, while the files are compared.
TEST(TmuxProgress, ByteCompareBar) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    // Just under 4 GiB each: about 1.5 s of compare on an idle machine.
    sparse_file(t, "c/a/big.bin", 4000ull << 20);
    sparse_file(t, "c/b/big.bin", 4000ull << 20);
    Tmux tmux(twn_command(t), 80, 25);
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("F5");
    ASSERT_TRUE(tmux.wait_for("BIG.BIN")) << tmux.capture();
    tmux.keys("F6");
    tmux.keys("Down");
    tmux.keys("F7");
    // A bar of one cell or more with dots left after it.
    const std::regex part_way("│(─)+┤(·)+│");
    const std::regex time_left(R"(Time remaining - (?!00:00:00)\d\d:\d\d:\d\d)");
    bool bar = false, time = false;
    sample_until(
        tmux, [](const std::string& screen) { return shows(screen, "Files are the same."); },
        [&](const std::string& screen) {
            if (!shows(screen, "Comparing 4,194,304,000 byte files...")) return false;
            bar = bar || std::regex_search(screen, part_way);
            time = time || std::regex_search(screen, time_left);
            return bar && time;
        });
    EXPECT_TRUE(bar) << "no bar filled part-way";
    EXPECT_TRUE(time) << "no time remaining";
    ASSERT_TRUE(tmux.wait_for("Files are the same.")) << tmux.capture();
    tmux.keys("Space");
    ASSERT_TRUE(tmux.wait_for("Files are the same.", false)) << tmux.capture();
    leave(tmux);
}

// The compare program runs with its message on the screen.
TEST(TmuxProgress, OutsideCompareShowsItsMessage) {
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    const std::string prog = t.write("c/slow", "#!/bin/sh\nsleep 2\necho compared by slow\n");
    chmod(prog.c_str(), 0755);
    t.write("c/a/x.txt", "one\n");
    t.write("c/b/x.txt", "two\n");
    Tmux tmux(twn_command(t), 80, 25);
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    tmux.keys("c");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program")) << tmux.capture();
    tmux.keys("'C:\\SLOW' Enter");
    ASSERT_TRUE(tmux.wait_for("C:\\SLOW")) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Ascii Comparison Program", false)) << tmux.capture();
    tmux.keys("F5");
    ASSERT_TRUE(tmux.wait_for("X.TXT")) << tmux.capture();
    tmux.keys("F6");
    tmux.keys("Down");
    tmux.keys("f");
    const bool shown = sample_until(
        tmux, [](const std::string& screen) { return shows(screen, "compared by slow"); },
        [](const std::string& screen) { return shows(screen, "Performing FC.EXE..."); });
    EXPECT_TRUE(shown) << "no message while the compare program ran";
    ASSERT_TRUE(tmux.wait_for("compared by slow")) << tmux.capture();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
    leave(tmux);
}

} // namespace
