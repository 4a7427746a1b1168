// The headless backend: a whole run through a key script, with dumps.
#include "platform/headless/headless.h"
#include "platform/pc/pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Each test runs in a process of its own (CTest), so the backend chosen at
// the first call is headless here.
class PcHeadless : public testing::Test {
  protected:
    void SetUp() override {
        setenv("TWN_HEADLESS", "1", 1);
        char tmpl[] = "/tmp/pc_screen.XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        screen_file = tmpl;
        setenv("TWN_SCREEN", screen_file.c_str(), 1);
    }
    void TearDown() override { std::remove(screen_file.c_str()); }
    std::string dumps() const {
        std::ifstream in(screen_file);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string screen_file;
};

void put(int row, int col, const char* text, uint8_t attr) {
    uint8_t* v = pc_video();
    for (; *text; ++text, ++col) {
        v[(row * PC_COLS + col) * 2] = uint8_t(*text);
        v[(row * PC_COLS + col) * 2 + 1] = attr;
    }
}

TEST_F(PcHeadless, ScriptRunWithDumpsAndTypedAhead) {
    ASSERT_EQ(pc_init(), 0);
    EXPECT_TRUE(pc_is_headless());
    EXPECT_TRUE(pc_has_colour());
    pc_headless_set_script("# a run\n"
                           "\"hi\" @screen F1 !Esc @attr Enter");
    put(0, 0, "Hello \xC4\xC4", 0x1E);

    EXPECT_FALSE(pc_key_waiting()); // "h" is typed only when a key is read
    PcKey k = pc_read_key();
    EXPECT_EQ(k.scan, 0x23);
    EXPECT_EQ(k.ch, 'h');
    k = pc_read_key();
    EXPECT_EQ(k.ch, 'i');
    EXPECT_EQ(dumps(), ""); // the dump comes before the next key
    k = pc_read_key();      // runs @screen, then gives F1
    EXPECT_EQ(k.scan, 0x3B);
    EXPECT_EQ(k.ch, 0);

    put(1, 0, "Working", 0x70);
    EXPECT_TRUE(pc_key_waiting()); // !Esc is waiting at the poll, ...
    EXPECT_TRUE(pc_key_waiting()); // ... and stays until read
    k = pc_read_key();
    EXPECT_EQ(k.scan, 0x01);
    EXPECT_EQ(k.ch, 0x1B);
    EXPECT_EQ(pc_shift_state(), 0);
    EXPECT_FALSE(pc_key_waiting());
    k = pc_read_key(); // runs @attr, gives Enter
    EXPECT_EQ(k.ch, 0x0D);

    std::string text = dumps();
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "Hello \u2500\u2500" + std::string(72, ' '));
    EXPECT_EQ(lines[1], std::string(80, ' ')); // "Working" came after the dump
    EXPECT_EQ(lines[25], "----");
    EXPECT_EQ(lines[26].substr(0, 18), "1E1E1E1E1E1E1E1E07");
    EXPECT_EQ(lines[27].substr(0, 16), "7070707070707007"); // the attr dump is later
    EXPECT_EQ(lines[26].size(), 160u);
    EXPECT_EQ(lines[51], "----");

    std::string screen;
    pc_headless_screen_text(&screen);
    EXPECT_EQ(screen.substr(screen.find('\n') + 1, 8), "Working ");
}

TEST_F(PcHeadless, UnknownTokensAreReportedAndSkipped) {
    testing::internal::CaptureStderr();
    pc_headless_set_script("Bogus !Alt-X F11 a");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown key Bogus"), std::string::npos) << err;
    EXPECT_NE(err.find("unknown key F11"), std::string::npos) << err;
    EXPECT_TRUE(pc_key_waiting()); // past the unknown token: !Alt-X
    EXPECT_EQ(pc_shift_state(), PC_SHIFT_ALT);
    EXPECT_EQ(pc_read_key().scan, 0x2D);
    EXPECT_FALSE(pc_key_waiting());
    EXPECT_EQ(pc_read_key().ch, 'a');
}

TEST_F(PcHeadless, EndOfScriptEndsWithCode9) {
    EXPECT_EXIT(
        {
            pc_headless_set_script("a");
            pc_read_key();
            pc_read_key();
        },
        testing::ExitedWithCode(9), "No more keys\\.");
}

TEST_F(PcHeadless, DumpsBeforeTheEndStillRun) {
    EXPECT_EXIT(
        {
            put(0, 0, "Final", 0x07);
            pc_headless_set_script("@screen");
            pc_read_key();
        },
        testing::ExitedWithCode(9), "No more keys\\.");
    EXPECT_EQ(dumps().substr(0, 5), "Final");
}

TEST_F(PcHeadless, BiosDataVideoModeCursorAndTicks) {
    EXPECT_EQ(pc_bda_read(0x10) & 0x30, 0x20); // colour display, no diskettes
    EXPECT_EQ(pc_bda_read(0x10) & 0xC1, 0x00);
    EXPECT_EQ(pc_bda_read(0x84), 24);
    EXPECT_EQ(pc_bda_read(0x65), 0x29);
    EXPECT_EQ(pc_bda_read(0x104), 0);
    pc_bda_write(0x104, 1);
    EXPECT_EQ(pc_bda_read(0x104), 1);
    EXPECT_EQ(pc_bda_read(0xFFFF), 0); // outside the area: nothing there

    PcVideoMode m = pc_get_video_mode();
    EXPECT_EQ(m.mode, 3);
    EXPECT_EQ(m.columns, 80);
    EXPECT_EQ(m.page, 0);
    EXPECT_EQ(m.rows, 25);

    put(0, 0, "X", 0x1F);
    pc_set_cursor_shape(0x20, 0x00);
    pc_set_cursor_pos(5, 7);
    pc_set_video_mode(0x83); // bit 7: keep the screen
    EXPECT_EQ(pc_video()[0], 'X');
    pc_set_video_mode(7); // any mode is mode 3; the screen is cleared
    EXPECT_EQ(pc_get_video_mode().mode, 3);
    EXPECT_EQ(pc_video()[0], ' ');
    EXPECT_EQ(pc_video()[1], 0x07);
    uint8_t s, e, r, c;
    pc_get_cursor_shape(&s, &e);
    pc_get_cursor_pos(&r, &c);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);

    uint32_t t0 = pc_ticks();
    pc_delay_ms(120); // at least two ticks of 55 ms
    EXPECT_GE(pc_ticks() - t0, 2u);
    pc_bell(); // silent headless
    pc_suspend();
    pc_resume();
    pc_shutdown();
    pc_shutdown();
}

} // namespace

// A headless screen sized larger than 80 x 25 has the line under the
// screen; the video dumps stay 25 lines of 80 cells.
TEST_F(PcHeadless, StatusDumpFollowsTheHeadlessSize) {
    setenv("TWN_HEADLESS_SIZE", "40x30", 1); // narrower than the screen: no row
    EXPECT_EQ(pc_extra_line_width(), 0);
    setenv("TWN_HEADLESS_SIZE", "90x26", 1);
    EXPECT_EQ(pc_extra_line_width(), 90);
    pc_set_extra_line("/srv/" + std::string(100, 'x') + "/end.txt", 0x0F);
    EXPECT_EQ(pc_extra_line_attr(), 0x0F);
    pc_headless_set_script("@status @screen a");
    EXPECT_EQ(pc_read_key().ch, 'a');
    std::string text = dumps();
    const std::string expected = "\u2026" + std::string(81, 'x') + "/end.txt\n----\n";
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 26);

    unsetenv("TWN_HEADLESS_SIZE"); // 80 x 25: the line is kept, not shown
    EXPECT_EQ(pc_extra_line_width(), 0);
    EXPECT_EQ(pc_extra_line().substr(0, 5), "/srv/");
}
