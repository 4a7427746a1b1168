// The results browser on the headless screen: lines ending with CR LF, LF
// or CR, the stop at an empty line, and moving down and up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "twn/editors/shell.h"
#include "tests/support/headless_fixture.h"
#include "twn/ui/ui.h"
#include "platform/headless/headless.h"

namespace {

class Results : public HeadlessFixture {
  protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        static bool made = false;
        if (!made) {
            ASSERT_EQ(build_windows(), 0);
            made = true;
        }
    }
    // The five text rows of the browser (screen rows 9..13, columns 11..68)
    // in each dump.
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> out;
        for (const std::string& screen : screens()) {
            std::vector<std::string> r;
            for (int i = 9; i <= 13; ++i) {
                std::string text = columns(row_of(screen, i), 11, 58);
                text.erase(text.find_last_not_of(' ') + 1);
                r.push_back(text);
            }
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(Results, MissingAndEmptyFiles) {
    write("empty.txt", "");
    EXPECT_EQ(show_results(nullptr, "x"), -1);
    EXPECT_EQ(show_results("C:\\NONE.TXT", "x"), -1);
    EXPECT_EQ(show_results("C:\\EMPTY.TXT", "x"), -2);
}

TEST_F(Results, EveryLineEndKeepsTheNextLineWhole) {
    write("out.txt", "one\ntwo\r\nthree\rfour\nfive\nsix\nseven\n");
    pc_headless_set_script(
        "@screen Down @screen Down Down Down @screen Up Up @screen Right @screen Esc");
    ASSERT_EQ(show_results("C:\\OUT.TXT", "Output from last spawned program"), 0);
    auto s = rows();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(s[1], (std::vector<std::string>{"two", "three", "four", "five", "six"}));
    // Down moves only while five lines are shown: the third Down does nothing.
    EXPECT_EQ(s[2], (std::vector<std::string>{"four", "five", "six", "seven", ""}));
    EXPECT_EQ(s[3], s[1]);
    EXPECT_EQ(s[4], (std::vector<std::string>{"wo", "hree", "our", "ive", "ix"}));
}

TEST_F(Results, AnEmptyLineEndsWhatIsShown) {
    write("out.txt", "first\nsecond\n\nfourth\nfifth\nsixth\n");
    pc_headless_set_script("@screen Down @screen Esc");
    ASSERT_EQ(show_results("C:\\OUT.TXT", "x"), 0);
    auto s = rows();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (std::vector<std::string>{"first", "second", "", "", ""}));
    EXPECT_EQ(s[1], s[0]);
}

} // namespace
