// Drawing video memory on a terminal: diffing, CP437, colours, sizes.
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/term/term_render.h"
#include "tests/support/cases.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using Video = std::array<uint8_t, PC_VIDEO_BYTES>;

Video blank_video(uint8_t attr = 0x07) {
    Video v;
    for (size_t i = 0; i < v.size(); i += 2)
        v[i] = ' ', v[i + 1] = attr;
    return v;
}

void put(Video& v, int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
        v[size_t((row * PC_COLS + col + int(i)) * 2)] = uint8_t(text[i]);
        v[size_t((row * PC_COLS + col + int(i)) * 2 + 1)] = attr;
    }
}

TEST(PcRender, DiffSendsOnlyChangedCellsAndCatchesUp) {
    Video video = blank_video(), shown = blank_video();
    std::vector<TermRun> runs;
    term_diff(video.data(), shown.data(), false, &runs);
    EXPECT_TRUE(runs.empty());

    put(video, 3, 10, "abc", 0x07);          // text change, same attribute
    put(video, 3, 14, "d", 0x07);            // one unchanged cell between
    put(video, 24, 79, "Z", 0x1E);           // the last cell
    video[(5 * PC_COLS + 0) * 2 + 1] = 0x70; // attribute change only
    put(video, 7, 0, "xy", 0x1F);
    video[(7 * PC_COLS + 1) * 2 + 1] = 0x4F; // attribute splits a run
    term_diff(video.data(), shown.data(), false, &runs);
    ASSERT_EQ(runs.size(), 6u);
    auto check = [&](size_t i, int row, int col, uint8_t attr, const std::string& chars) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].row, row);
        EXPECT_EQ(runs[i].col, col);
        EXPECT_EQ(runs[i].attr, attr);
        EXPECT_EQ(runs[i].chars, chars);
    };
    check(0, 3, 10, 0x07, "abc");
    check(1, 3, 14, 0x07, "d");
    check(2, 5, 0, 0x70, " ");
    check(3, 7, 0, 0x1F, "x");
    check(4, 7, 1, 0x4F, "y");
    check(5, 24, 79, 0x1E, "Z");
    EXPECT_EQ(shown, video); // what the terminal shows now
    term_diff(video.data(), shown.data(), false, &runs);
    EXPECT_TRUE(runs.empty());
}

TEST(PcRender, ForcedDiffRedrawsEverything) {
    Video video = blank_video(), shown = blank_video();
    std::vector<TermRun> runs;
    term_diff(video.data(), shown.data(), true, &runs);
    ASSERT_EQ(runs.size(), size_t(PC_ROWS));
    size_t cells = 0;
    for (const TermRun& r : runs)
        cells += r.chars.size();
    EXPECT_EQ(cells, size_t(PC_COLS * PC_ROWS));
}

std::string utf8_of(uint8_t c) {
    std::string s;
    pc_cp437_append_utf8(c, &s);
    return s;
}

TEST(PcRender, Cp437ToUtf8ForAllCodes) {
    // A sample of each range, compared with the glyphs the PC shows.
    const std::vector<std::pair<uint8_t, std::string>> samples = {
        {0x00, " "},      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x07, "\u2022"}, {0x0D, "\u266A"},
        {0x10, "\u25BA"}, {0x18, "\u2191"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {0x20, " "},
        {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x82, "\u00E9"},
        {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xBA, "\u2551"}, {0xC4, "\u2500"},
        {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"},
        {0xF9, "\u2219"}, {0xFA, "\u00B7"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (auto& [code, want] : samples)
        EXPECT_EQ(utf8_of(code), want) << int(code);
    // Every code has a glyph, valid UTF-8, and all of them differ but the
    // two blanks (00h and 20h).
    std::set<uint32_t> seen;
    for (int c = 0; c < 256; ++c) {
        std::string s = utf8_of(uint8_t(c));
        uint32_t cp = 0;
        ASSERT_EQ(pc_utf8_decode(s.data(), s.size(), &cp), int(s.size())) << c;
        EXPECT_EQ(cp, pc_cp437_unicode(uint8_t(c)));
        seen.insert(cp);
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(s, std::string(1, char(c)));
        }
        if (c >= 0x80) {
            EXPECT_EQ(pc_cp437_from_unicode(cp), c) << c;
        }
    }
    EXPECT_EQ(seen.size(), 255u);
    // Control glyphs are not taken back as control codes.
    EXPECT_EQ(pc_cp437_from_unicode(0x263A), -1);
}

TEST(PcRender, AttributeToColour) {
    struct Case {
        uint8_t attr;
        int colours;
        TermStyle want;
    };
    auto st = [](uint8_t fg, uint8_t bg, bool bold = false, bool blink = false) {
        TermStyle s;
        s.fg = fg, s.bg = bg, s.bold = bold, s.blink = blink;
        return s;
    };
    auto mono = [](bool reverse, bool underline, bool bold, bool blink, bool invisible = false) {
        TermStyle s;
        s.reverse = reverse, s.underline = underline, s.bold = bold, s.blink = blink;
        s.invisible = invisible;
        return s;
    };
    const Case cases[] = {
        // 16 colours: bright foregrounds are colours 8-15; PC blue is ANSI 4.
        {0x07, 16, st(7, 0)},
        {0x1E, 16, st(11, 4)}, // yellow on blue
        {0x4F, 16, st(15, 1)}, // bright white on red
        {0x70, 16, st(0, 7)},
        {0x08, 16, st(8, 0)},               // dark grey
        {0x36, 16, st(3, 6)},               // brown on cyan
        {0x9E, 16, st(11, 4, false, true)}, // bit 7 blinks, background stays 0-7
        // 8 colours: bright through bold.
        {0x1E, 8, st(3, 4, true)},
        {0x0F, 8, st(7, 0, true)},
        {0xCF, 8, st(7, 1, true, true)},
        // Monochrome: reverse, normal, bold, underline, invisible.
        {0x07, 0, mono(false, false, false, false)},
        {0x0F, 0, mono(false, false, true, false)},
        {0x70, 0, mono(true, false, false, false)},
        {0xF0, 0, mono(true, false, false, true)},
        {0x01, 0, mono(false, true, false, false)},
        {0x09, 0, mono(false, true, true, false)},
        {0x00, 0, mono(false, false, false, false, true)},
        {0x87, 0, mono(false, false, false, true)},
        {0x1E, 0, mono(false, false, true, false)}, // colour attribute: normal, bright
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.attr) << " colours " << std::dec << c.colours);
        TermStyle s = term_style(c.attr, c.colours);
        if (c.colours >= 8) {
            EXPECT_EQ(s.fg, c.want.fg);
            EXPECT_EQ(s.bg, c.want.bg);
        }
        EXPECT_EQ(s.bold, c.want.bold);
        EXPECT_EQ(s.blink, c.want.blink);
        EXPECT_EQ(s.reverse, c.want.reverse);
        EXPECT_EQ(s.underline, c.want.underline);
        EXPECT_EQ(s.invisible, c.want.invisible);
    }
}

TEST(PcRender, TerminalSizes) {
    EXPECT_TRUE(term_fits(80, 25));
    EXPECT_TRUE(term_fits(100, 30)); // the screen goes top-left, the rest blank
    EXPECT_FALSE(term_fits(79, 25));
    EXPECT_FALSE(term_fits(80, 24));

    // The request breaks between its phrases, never inside a size.
    using Lines = std::vector<std::string>;
    EXPECT_EQ(term_small_message(79, 24),
              Lines{"Please enlarge the terminal to at least 80 x 25 (it is 79 x 24)."});
    EXPECT_EQ(term_small_message(60, 20),
              (Lines{"Please enlarge the terminal to at least 80 x 25", "(it is 60 x 20)."}));
    EXPECT_EQ(term_small_message(40, 10),
              (Lines{"Please enlarge the terminal", "to at least 80 x 25 (it is 40 x 10)."}));
    // Narrower than a phrase: broken between words, the sizes still whole.
    EXPECT_EQ(term_small_message(20, 10),
              (Lines{"Please enlarge the", "terminal", "to at least 80 x 25", "(it is 20 x 10)."}));
    EXPECT_EQ(term_small_message(12, 10), (Lines{"Please", "enlarge the", "terminal", "to at least",
                                                 "80 x 25", "(it is", "12 x 10)."}));
    std::vector<std::string> msg;
    // Very small terminals: wrapped and cut to fit, never wider or taller.
    for (auto [c, r] : {std::pair{10, 3}, std::pair{4, 2}, std::pair{1, 1}}) {
        msg = term_small_message(c, r);
        EXPECT_LE(msg.size(), size_t(r));
        for (const std::string& l : msg)
            EXPECT_LE(l.size(), size_t(c));
    }
    EXPECT_TRUE(term_small_message(0, 0).empty());
}

TEST(PcRender, ExitTextKeepsRowsWithText) {
    Video v = blank_video();
    EXPECT_EQ(term_exit_text(v.data()), "");
    put(v, 2, 0, "Title", 0x1F);
    put(v, 4, 3, "\xC9\xCD\xBB", 0x07); // box corners, as UTF-8
    v[(4 * PC_COLS + 10) * 2] = 0x00;   // NUL and FFh count as blank
    v[(4 * PC_COLS + 11) * 2] = 0xFF;
    EXPECT_EQ(term_exit_text(v.data()), "Title\n\n   \u2554\u2550\u2557\n");
}

} // namespace

// The line under the screen: cut at the left behind an ellipsis, whole
// characters only, and nothing a terminal would act on.
TEST(PcRender, ExtraLineFitsItsRow) {
    struct Case {
        std::string text;
        int width;
        std::string shown;
    } cases[] = {
        {"/home/ann/a.txt", 20, "/home/ann/a.txt"},
        {"/home/ann/a.txt", 15, "/home/ann/a.txt"},                // exactly fits
        {"/home/ann/a.txt", 10, "\u2026ann/a.txt"},                // 9 cells kept
        {"/home/\u00fcber/f\u00e9", 8, "\u2026\u00fcber/f\u00e9"}, // characters, not bytes
        {"a\x1b[2Jb", 20, "a\ufffd[2Jb"},                          // Esc is no escape
        {"bad\xff\xfe", 20, "bad\ufffd\ufffd"},                    // not UTF-8
        // Direction overrides and other invisible formatting characters
        // would turn the rest of the line around or hide a character.
        {"/a/\u202Etxt.exe", 20, "/a/\ufffdtxt.exe"},
        {"x\u200By\u200Fz\u202Aw\u2066v\u2069", 20, "x\ufffdy\ufffdz\ufffdw\ufffdv\ufffd"},
        {"\u061C\u2028\u2060\uFEFF", 20, "\ufffd\ufffd\ufffd\ufffd"},
        {"\u2010\u2030\u2070", 20, "\u2010\u2030\u2070"}, // visible neighbours stay
        {"abc", 1, "\u2026"},
        {"abc", 0, ""},
        {"", 80, ""},
    };
    for_each_case(cases, &Case::text, [&](const Case& c) {
        EXPECT_EQ(pc_extra_line_fit(c.text, c.width), c.shown) << c.text << " in " << c.width;
    });
}
