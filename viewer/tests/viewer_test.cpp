#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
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

std::vector<uint8_t> bytes(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

TEST(ViewerUtf8, ToldApartByTheFirstChunk) {
    struct Case {
        const char* what;
        const char* data;
        bool whole_file;
        bool utf8;
    };
    const Case cases[] = {
        {"plain ASCII is not UTF-8", "plain text\n", true, false},
        {"accented letters",
         "Gr\xC3\xBC\xC3\x9F"
         "e\n",
         true, true},
        {"box drawing", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", true, true},
        {"the same letters in Latin-1",
         "Gr\xFC\xDF"
         "e\n",
         true, false},
        {"one stray byte among UTF-8", "\xC3\xBC and \xFC", true, false},
        {"a PC text with box characters", "\xC9\xCD\xCD\xBB", true, false},
        {"a character cut by the end of the chunk", "ab \xC3\xBC \xE2\x94", false, true},
        {"a character cut by the end of the file", "ab \xC3\xBC \xE2\x94", true, false},
        {"an overlong form is no character", "\xC0\xAF", true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = bytes(c.data);
        EXPECT_EQ(viewer_is_utf8(d.data(), int(d.size()), c.whole_file), c.utf8) << c.what;
    }
}

TEST(ViewerUtf8, GlyphsOfCodePage437) {
    const std::pair<uint32_t, int> cases[] = {
        {'A', 'A'},
        {0x00FC, 0x81}, // u umlaut
        {0x00E9, 0x82},
        {0x00A3, 0x9C}, // e acute, pound sign
        {0x2500, 0xC4},
        {0x2554, 0xC9}, // box drawing
        {0x263A, 0x01},
        {0x2302, 0x7F}, // the glyphs of control codes
        {0x03B2, 0xE1},
        {0x00DF, 0xE1}, // beta and sharp s share a glyph
        {0x00A0, 0xFF},
        {0x20AC, VIEW_PLACEHOLDER}, // no euro sign
        {0x65E5, VIEW_PLACEHOLDER},
        {0x1F600, VIEW_PLACEHOLDER},
    };
    for (auto [cp, code] : cases)
        EXPECT_EQ(viewer_glyph(cp), code) << std::hex << cp;
}

std::string expand_utf8(const char* text, int column_offset, int tab_mode, int before = 0,
                        int after = 0) {
    uint8_t out[80];
    const auto* t = reinterpret_cast<const uint8_t*>(text) + before;
    int length = int(std::strlen(text)) - before - after;
    viewer_expand_utf8(t, length, before, after, column_offset, tab_mode, out);
    std::string s(reinterpret_cast<char*>(out), 80);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(ViewerUtf8, OneCellPerCharacter) {
    const std::string u = "\x81", square = "\xFE";
    // Tabs count cells, not bytes.
    EXPECT_EQ(expand_utf8("\xC3\xBC\tx", 0, 8), u + "       x");
    EXPECT_EQ(expand_utf8("\xC3\xBC\tx", 0, 2), u + "\tx");
    // The column offset counts characters.
    EXPECT_EQ(expand_utf8("\xC3\xBC\xC3\xBCxy", 1, 2), u + "xy");
    EXPECT_EQ(expand_utf8("\xC3\xBC\xC3\xBC\txy", 3, 4), " xy");
    // A character not in the code page, a stray byte, a character cut off
    // by the end of the file: one placeholder each.
    EXPECT_EQ(expand_utf8("a\xE2\x82\xAC"
                          "b\xFF"
                          "c\xE2\x94",
                          0, 2),
              "a" + square + "b" + square + "c" + square);
    // The byte-order mark takes no cell.
    EXPECT_EQ(expand_utf8("\xEF\xBB\xBFok", 0, 2), "ok");
    // A line cut inside a character: it is shown at the end of the piece
    // where it starts, and its rest is passed over in the next.
    EXPECT_EQ(expand_utf8("ab\xE2\x94\x80", 0, 2, 0, 2), "ab\xC4");
    EXPECT_EQ(expand_utf8("ab\xE2\x94\x80"
                          "cd",
                          0, 2, 4, 0),
              "cd");
    EXPECT_EQ(expand_utf8("ab\x94\x80"
                          "cd",
                          0, 2, 0, 0),
              "ab" + square + square + "cd");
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

// A UTF-8 text: accented letters, box drawing and a character the code page
// lacks, in every mode; W shows the bytes and back; sideways scrolling
// counts characters.
TEST_F(ViewerRun, Utf8TextIsShownByCharacter) {
    write("u.txt", "Gr\xC3\xBC\xC3\x9F"
                   "e, caf\xC3\xA9 \xC2\xA3"
                   "5\n"
                   "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\tend\n"
                   "\xE6\x97\xA5\xE6\x9C\xAC|\n");
    int result = -1;
    auto s = run_viewer("C:\\U.TXT", "@screen T @screen W @screen W Right @screen Esc", &result);
    ASSERT_EQ(result, VIEW_OK);
    ASSERT_EQ(s.size(), 4u);
    auto starts = [](const std::string& row, const std::string& text) {
        return row.rfind(text, 0) == 0;
    };
    // Tab 8 (the file holds a tab), decoded.
    EXPECT_TRUE(starts(row_of(s[0], 1), "Gr\u00FC\u00DFe, caf\u00E9 \u00A35 ")) << s[0];
    EXPECT_TRUE(starts(row_of(s[0], 2), "\u250C\u2500\u2510     end ")) << s[0];
    EXPECT_TRUE(starts(row_of(s[0], 3), "\u25A0\u25A0| ")) << s[0];
    EXPECT_NE(row_of(s[0], 24).find("UTF-8  Tab 8"), std::string::npos) << s[0];
    // NoTabs: the tab shows as its glyph, one cell.
    EXPECT_TRUE(starts(row_of(s[1], 2), "\u250C\u2500\u2510\u25CBend ")) << s[1];
    // W: the bytes as they are (C3 BC is two PC characters).
    EXPECT_TRUE(starts(row_of(s[2], 1), "Gr\u251C\u255D\u251C\u0192e")) << s[2];
    EXPECT_TRUE(starts(row_of(s[2], 24), "        NoTabs")) << s[2];
    // W again, and one column to the right: one character further.
    EXPECT_TRUE(starts(row_of(s[3], 1), "r\u00FC\u00DFe")) << s[3];
    EXPECT_TRUE(starts(row_of(s[3], 3), "\u25A0| ")) << s[3];
    EXPECT_NE(row_of(s[3], 0).find("Col : 2 "), std::string::npos);
}

// Lines over 256 bytes are cut at file offsets that are multiples of 256,
// even inside a character; across the chunks of a long file every row
// still shows each character once.
TEST_F(ViewerRun, Utf8CutLinesAndChunkSlides) {
    std::string data = std::string(255, 'a') + "\xC3\xBC" + "bbb\n";
    char buf[32];
    for (int i = 1; i <= 2000; ++i) {
        std::snprintf(buf, sizeof buf, "\xE2\x94\x82 Zeile %04d \xC3\xA4\n", i);
        data += buf;
    }
    write("long.txt", data);
    std::string script = "@screen Ctrl-Right Ctrl-Right Ctrl-Right Ctrl-Right Ctrl-Right "
                         "Ctrl-Right Right Right Right Right Right Right Right Right Right Right "
                         "Right Right Right Right Right @screen Ctrl-Home ";
    for (int i = 0; i < 50; ++i)
        script += "PgDn ";
    script += "@screen End @screen Esc";
    int result = -1;
    auto s = run_viewer("C:\\LONG.TXT", script, &result);
    ASSERT_EQ(result, VIEW_OK);
    ASSERT_EQ(s.size(), 4u);
    // The piece after the cut starts with the rest of the line, not with
    // the second byte of the u umlaut.
    EXPECT_EQ(row_of(s[0], 2).substr(0, 4), "bbb ") << s[0];
    // At column 256 the first piece ends with the whole character.
    EXPECT_EQ(row_of(s[1], 1).substr(0, 2 + 1), "\u00FC ") << s[1];
    EXPECT_NE(row_of(s[1], 0).find("Col : 256 "), std::string::npos) << s[1];
    // 50 pages down, through several slides of the chunk.
    EXPECT_EQ(row_of(s[2], 1).rfind("\u2502 Zeile 1149 \u00E4 ", 0), 0u) << s[2];
    EXPECT_EQ(row_of(s[3], 22).rfind("\u2502 Zeile 2000 \u00E4 ", 0), 0u) << s[3];
}

// Printing sends a UTF-8 file's bytes as they are, then the form feed.
TEST_F(ViewerRun, PrintingSendsTheBytesUnchanged) {
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x94\x80\n";
    write("p.txt", text);
    const char* old = getenv("TWNPRN");
    std::string saved = old ? old : "";
    std::string out = dir_ + "/printer.out";
    setenv("TWNPRN", out.c_str(), 1);
    int result = -1;
    run_viewer("C:\\P.TXT", "F2 Esc", &result);
    EXPECT_EQ(result, VIEW_OK);
    std::ifstream in(out, std::ios::binary);
    std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, text + "\f");
    if (old)
        setenv("TWNPRN", saved.c_str(), 1);
    else
        unsetenv("TWNPRN");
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
