/*
 * Checks the help texts as plain data, then drives the help windows with scripted keys and
 * searches the dumped screens. The text tests need no window, while the HelpRun tests share
 * windows made once for the process. The remembered position of the full help also lasts from test
 * to test, so the HelpRun tests depend on their order: the first two leave it at 0, where the
 * third one starts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/headless_fixture.h"
#include "twn/help/help.h"
#include "winlib/winlib.h"
#include "platform/headless/headless.h"

namespace {

TEST(HelpText, PagesFitTheirBox) {
    for (int c = 0; c < HELP_PAGES; ++c) {
        const HelpPage* p = help_page(c);
        ASSERT_NE(p, nullptr) << c;
        std::string t = p->title;
        EXPECT_EQ(t.substr(0, 2), "[ ") << c;
        EXPECT_EQ(t.substr(t.size() - 2), " ]") << c;
        for (int i = 0; i < HELP_PAGE_LINES; ++i) {
            ASSERT_NE(p->lines[i], nullptr) << c;
            // 59 is the box width of 61 less its two frame columns.
            EXPECT_LE(std::strlen(p->lines[i]), 59u) << c << ": " << p->lines[i];
        }
    }
    EXPECT_EQ(help_page(-1), nullptr);
    EXPECT_EQ(help_page(HELP_PAGES), nullptr);
    EXPECT_STREQ(help_page(39)->title, "[ Dupe Window 2 ]");
    EXPECT_STREQ(help_page(0)->lines[9], "<PgDn> for next...");
    EXPECT_STREQ(help_page(39)->lines[9], "<PgUp> for previous...");
}

TEST(HelpText, FullHelpSectionsInOrder) {
    const std::vector<std::string> headings = {"THE MAIN WINDOWS", "TWN ENVIRONMENT VARIABLES",
                                               "TWN COMMAND-LINE OPTIONS", "TWN ON-LINE FUNCTIONS"};
    size_t next = 0;
    int n = full_help_line_count();
    ASSERT_GT(n, 23);
    for (int i = 0; i < n; ++i) {
        std::string line = full_help_line(i);
        EXPECT_LE(line.size(), 78u) << line;
        if (line.size() > 3 && line.substr(0, 3) == "---") {
            ASSERT_LT(next, headings.size()) << line;
            std::string h = " " + headings[next] + " ";
            size_t at = line.find(h);
            ASSERT_NE(at, std::string::npos) << line;
            // Dashes to the right of the heading. "TWN ENVIRONMENT VARIABLES" with its two spaces
            // takes 27 of 78 columns, leaving 25 and 26, hence the allowed difference of 1. The
            // larger is taken first below because the values are unsigned.
            size_t right = line.size() - at - h.size();
            EXPECT_LE(at > right ? at - right : right - at, 1u) << "not centred: " << line;
            ++next;
        }
    }
    // Catches a heading that is missing at the end, which the loop alone would not notice.
    EXPECT_EQ(next, headings.size());
    EXPECT_EQ(full_help_line(n), nullptr);
}

// The help windows on the headless screen, driven by a key script.
class HelpRun : public HeadlessFixture {
  protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        // Shared by every test of the class, so help_init runs once; a failed run leaves it false
        // and the next test tries again.
        static bool made = false;
        if (!made) {
            ASSERT_EQ(help_init(), 0);
            made = true;
        }
    }
};

TEST_F(HelpRun, PagesTurnBetweenTheTwoDupeWindowPages) {
    pc_headless_set_script("@screen PgDn @screen PgUp @screen PgUp @screen Esc");
    show_help(0);
    auto s = screens();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NE(s[0].find("[ Dupe Window 1 ]"), std::string::npos);
    EXPECT_NE(s[1].find("[ Dupe Window 2 ]"), std::string::npos);
    EXPECT_NE(s[2].find("[ Dupe Window 1 ]"), std::string::npos);
    EXPECT_NE(s[3].find("[ Dupe Window 1 ]"), std::string::npos); // PgUp on page 0 only blips
}

TEST_F(HelpRun, TopicListStopsAtTheLastTopicAndOpensPages) {
    std::string script;
    // 46 Downs reach the last topic; the other 14 show that the list stops there.
    for (int i = 0; i < 60; ++i)
        script += "Down ";
    // Enter opens page 46 and Esc returns to the list. F1 opens page 37, F1 again the full help,
    // and the three Escs close full help, page and list in turn.
    script += "@screen Enter @screen Esc F1 @screen F1 @screen Esc Esc Esc";
    pc_headless_set_script(script);
    pick_help_topic();
    auto s = screens();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NE(s[0].find("Link Tagged Files"), std::string::npos); // topic 46 on the last row
    EXPECT_NE(s[0].find("FC.EXE Laws"), std::string::npos);       // topic 40 on the first
    EXPECT_NE(s[1].find("[ Link Tagged Files ]"), std::string::npos);
    EXPECT_NE(s[2].find("[ Choose Help Topic ]"), std::string::npos);
    EXPECT_NE(s[3].find("THE MAIN WINDOWS"), std::string::npos); // full help over the page
}

TEST_F(HelpRun, FullHelpReopensWhereItWasLeft) {
    pc_headless_set_script("PgDn Down Esc @screen");
    show_full_help();
    int pos = full_help_position();
    // PgDn goes from 0 to 23 and Down to 24.
    EXPECT_EQ(pos, 24);
    pc_headless_set_script("Up Up Up Esc");
    show_full_help();
    // Three Ups from 24 give 21, which holds only if reopening kept the position.
    EXPECT_EQ(full_help_position(), 21);
    // Up after Home and Down after End must leave the position at its limits.
    pc_headless_set_script("Home Up End Down Down Esc");
    show_full_help();
    EXPECT_EQ(full_help_position(), full_help_line_count() - 23);
}

} // namespace
