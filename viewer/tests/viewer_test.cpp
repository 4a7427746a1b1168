#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "tests/support/headless_fixture.h"
#include "viewer/viewer.h"
#include "winlib/winlib.h"

namespace {

std::vector<ViewLine> index_of(const std::string& data, bool last) {
    std::vector<ViewLine> idx(VIEW_MAX_LINES);
    int n = viewer_build_index(reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<int>(data.size()), last, idx.data());
    idx.resize(static_cast<size_t>(n));
    return idx;
}

std::vector<int> lengths(const std::vector<ViewLine>& idx) {
    std::vector<int> out;
    for (auto& l : idx)
        out.push_back(l.length);
    return out;
}

TEST(ViewerIndex, LineEndsAndCuts) {
    struct Case {
        const char* what;
        std::string data;
        bool last;
        std::vector<int> lengths;
    };
    const std::vector<Case> cases = {
        {"CR LF, LF and CR all end lines", "ab\r\ncd\nef\rgh", true, {2, 2, 2, 2}},
        {"a final line break gives a final empty line", "ab\r\n", true, {2, 0}},
        {"one 600-byte line is three pieces", std::string(600, 'x'), true, {256, 256, 88}},
        {"a 300-byte line at offset 100 is cut at 256",
         std::string(99, 'a') + "\n" + std::string(300, 'b') + "\n",
         true,
         {99, 156, 144, 0}},
        {"a full chunk leaves its unfinished line for the next", "ab\ncd", false, {2}},
        {"empty data in the last chunk is one empty line", "", true, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengths(index_of(c.data, c.last)), c.lengths) << c.what;
}

TEST(ViewerIndex, StopsAtThousandLines) {
    std::string data;
    for (int i = 0; i < 1500; ++i)
        data += "x\n";
    auto idx = index_of(data, true);
    ASSERT_EQ(idx.size(), 1000u);
    EXPECT_EQ(idx[999].start, 999 * 2);
}

TEST(ViewerExpand, TabsAndEightBit) {
    uint8_t out[80];
    const uint8_t text[] = {'a', '\t', 'b', 0xC1};
    viewer_expand_line(text, 4, 0, 8, false, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 10), "a       bA");
    viewer_expand_line(text, 4, 0, 4, true, out);
    EXPECT_EQ(out[4], 'b');
    EXPECT_EQ(out[5], 0xC1);
    viewer_expand_line(text, 4, 0, 2, true, out); // NoTabs: the tab byte shows as itself
    EXPECT_EQ(out[1], '\t');
    viewer_expand_line(text, 4, 2, 2, false, out); // column offset
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(out[2], ' ');
}

// Whole viewer runs on the headless screen.
class ViewerRun : public HeadlessFixture {
  protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        static bool made = false;
        if (!made) {
            ASSERT_EQ(viewer_init(), 0);
            made = true;
        }
    }
    // Runs the viewer on a script and returns the @screen dumps it made.
    std::vector<std::string> run_viewer(const char* path, const std::string& script,
                                        int* result) const {
        pc_headless_set_script(script);
        *result = view_file(path);
        return screens();
    }
};

TEST_F(ViewerRun, ResultsForMissingAndEmptyFiles) {
    write("empty.txt", "");
    EXPECT_EQ(view_file("C:\\NOFILE.TXT"), VIEW_CANT_OPEN);
    EXPECT_EQ(view_file("C:\\EMPTY.TXT"), VIEW_EMPTY);
}

TEST_F(ViewerRun, ScrollsThroughChunksAndBack) {
    // 3000 numbered lines of 10 bytes span several chunks (12288 bytes each).
    std::string data;
    char buf[16];
    for (int i = 1; i <= 3000; ++i) {
        std::snprintf(buf, sizeof buf, "line %04d\n", i);
        data += buf;
    }
    write("long.txt", data);
    std::string script = "@screen ";
    for (int i = 0; i < 60; ++i)
        script += "PgDn ";
    script += "@screen ";
    for (int i = 0; i < 60; ++i)
        script += "PgUp ";
    script += "@screen End @screen Home End @screen Down @screen Esc";
    int result = -1;
    auto s = run_viewer("C:\\LONG.TXT", script, &result);
    ASSERT_EQ(result, VIEW_OK);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(row_of(s[0], 1).substr(0, 9), "line 0001");
    EXPECT_NE(row_of(s[0], 0).find("Line : 1 "), std::string::npos);
    EXPECT_NE(row_of(s[0], 0).find("C:\\LONG.TXT"), std::string::npos);
    EXPECT_NE(row_of(s[0], 24).find("NoTabs"), std::string::npos);
    // 60 pages of 23 lines down, through several slides of the chunk.
    EXPECT_EQ(row_of(s[1], 1).substr(0, 9), "line 1381");
    EXPECT_NE(row_of(s[1], 0).find("Line : 1381"), std::string::npos);
    EXPECT_EQ(row_of(s[2], 1).substr(0, 9), "line 0001");
    // End: the last line (an empty one after the final line break) stands
    // on the last text row.
    EXPECT_EQ(row_of(s[3], 22).substr(0, 9), "line 3000");
    EXPECT_EQ(row_of(s[3], 1).substr(0, 9), "line 2979");
    EXPECT_EQ(s[4], s[3]); // the second End returns to the remembered place
    EXPECT_EQ(row_of(s[5], 1).substr(0, 9), "line 2980");
}

TEST_F(ViewerRun, TabsHighBitsAndColumns) {
    write("t.txt", "a\tb\xC1\n");
    int result = -1;
    auto s = run_viewer(
        "C:\\T.TXT", "@screen T @screen T @screen W @screen Right @screen Left Left Up @screen Esc",
        &result);
    ASSERT_EQ(result, VIEW_OK);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(row_of(s[0], 1).substr(0, 10), "a       bA"); // a tab: Tab 8, bit 7 cleared
    EXPECT_NE(row_of(s[0], 24).find("NoHigh Tab 8"), std::string::npos);
    EXPECT_NE(row_of(s[1], 24).find("NoTabs"), std::string::npos);
    EXPECT_NE(row_of(s[2], 24).find("Tab 4"), std::string::npos);
    EXPECT_EQ(row_of(s[2], 1).substr(0, 6), "a   bA");
    EXPECT_EQ(row_of(s[3], 24).substr(0, 7), "       ");
    EXPECT_EQ(row_of(s[4], 1).substr(0, 3), "   ");
    EXPECT_NE(row_of(s[4], 0).find("Col : 2"), std::string::npos);
    EXPECT_NE(row_of(s[5], 0).find("Col : 1 "), std::string::npos);
}

// F2 with a printer that takes nothing (TWNPRN on /dev/full) reports the
// failed write, offers Retry, and N stops the printing; with a printer that
// cannot be opened the error box says so. Viewing goes on after both.
TEST_F(ViewerRun, PrintingFailuresAreReportedAndViewingGoesOn) {
    write("p.txt", "printed text\n");
    const char* old = getenv("TWNPRN");
    std::string saved = old ? old : "";
    setenv("TWNPRN", "/dev/full", 1);
    int result = -1;
    auto s = run_viewer("C:\\P.TXT", "F2 @screen x @screen n @screen Esc", &result);
    ASSERT_EQ(result, VIEW_OK);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NE(row_of(s[0], 12).find("Error writing device PRN"), std::string::npos) << s[0];
    EXPECT_NE(row_of(s[0], 14).find("[ Hit any key to continue ]"), std::string::npos);
    EXPECT_NE(row_of(s[1], 19).find("Retry (y/N) ?"), std::string::npos) << s[1];
    EXPECT_EQ(row_of(s[1], 12).find("Error writing"), std::string::npos);
    // Refused: the boxes are gone and the text is shown again.
    EXPECT_EQ(s[2].find("Retry"), std::string::npos);
    EXPECT_EQ(s[2].find("Progress"), std::string::npos);
    EXPECT_EQ(row_of(s[2], 1).substr(0, 12), "printed text");

    setenv("TWNPRN", "/nonexistent-dir/prn", 1);
    s = run_viewer("C:\\P.TXT", "F2 @screen x @screen Esc", &result);
    ASSERT_EQ(result, VIEW_OK);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(row_of(s[0], 12).find("Can't open PRN. Make sure printer is on-line."),
              std::string::npos)
        << s[0];
    EXPECT_EQ(s[1].find("Can't open PRN"), std::string::npos);
    if (old)
        setenv("TWNPRN", saved.c_str(), 1);
    else
        unsetenv("TWNPRN");
}

} // namespace
