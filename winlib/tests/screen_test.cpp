// Screen, cursor, guard, sound and key-code access.
#include "winlib_fixture.h"
#include "tests/support/cases.h"

#include <cstring>

namespace {

using ScreenTest = WinlibTest;

// get_block and put_block take left, top, right, bottom counted from 1, while char_at and attr_at
// take row, column counted from 0. Column 5 of row 2 is therefore char_at(1, 4).
TEST_F(ScreenTest, BlockCopiesUseOneBasedInclusiveRectangles) {
    uint8_t cells[3 * 2 * 2];
    get_block(5, 2, 7, 3, cells); // columns 5..7, rows 2..3
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // A block is stored row by row with the character before its attribute, so cell (r, c)
            // of this block of 3 columns starts at byte (r * 3 + c) * 2.
            EXPECT_EQ(cells[(r * 3 + c) * 2], char_at(1 + r, 4 + c));
            EXPECT_EQ(cells[(r * 3 + c) * 2 + 1], attr_at(1 + r, 4 + c));
        }

    const uint8_t mark[] = {'x', 0x4F, 'y', 0x4F};
    put_block(80, 24, 80, 25, mark); // the last column, two rows
    EXPECT_EQ(char_at(23, 79), 'x');
    EXPECT_EQ(char_at(24, 79), 'y');
    EXPECT_EQ(attr_at(24, 79), 0x4F);
    EXPECT_NE(char_at(23, 78), 'x');
}

// The source is 10 by 4 cells, but 3 by 2 of them fall on the screen. Clipping must still step
// through the source by its full width, and must not wrap a row's excess into the next one.
TEST_F(ScreenTest, BlockCopiesOffTheScreenLeaveMemoryAlone) {
    std::vector<uint8_t> before = snapshot();
    std::vector<uint8_t> cells(10 * 4 * 2, 'z');
    put_block(78, 24, 87, 27, cells.data()); // only columns 78..80 of rows 24..25 exist
    EXPECT_EQ(char_at(23, 77), 'z');
    EXPECT_EQ(char_at(24, 79), 'z');
    // Compares all screen bytes ahead of the first cell written, row 23 and column 77 counted from
    // 0.
    EXPECT_EQ(std::memcmp(before.data(), pc_video(), (23 * 80 + 77) * 2), 0);
}

// The rectangle starts at column 10, row 3, and is 5 wide and 4 high. Scrolling up gives rows 3, 4
// and 5 the content of 4, 5 and 6. Row 6 isn't cleared, so a caller has to draw the freed row
// itself.
TEST_F(ScreenTest, ScrollsMoveRowsAndKeepTheFreedRow) {
    struct Case {
        bool up;
        int expect_from[4]; // source row (0-based) of rows 3..6 afterwards
    };
    const Case cases[] = {
        {true, {4, 5, 6, 6}},  // the last row keeps its old content
        {false, {3, 3, 4, 5}}, // the first row keeps its old content
    };
    for_each_case(cases, &Case::up, [&](const Case& c) {
        fill_pattern();
        std::vector<uint8_t> before = snapshot();
        if (c.up)
            scroll_rect_up(10, 3, 5, 4);
        else
            scroll_rect_down(10, 3, 5, 4);
        for (int i = 0; i < 4; ++i) {
            const uint8_t* src = &before[(c.expect_from[i] * 80 + 10) * 2];
            // Ten bytes are the five cells of the rectangle's width. Columns 9 and 15, just
            // outside it, are checked below.
            EXPECT_EQ(std::memcmp(&pc_video()[((3 + i) * 80 + 10) * 2], src, 10), 0)
                << (c.up ? "up" : "down") << " row " << 3 + i;
            // Outside the width nothing moves.
            EXPECT_EQ(char_at(3 + i, 9), before[((3 + i) * 80 + 9) * 2]);
            EXPECT_EQ(char_at(3 + i, 15), before[((3 + i) * 80 + 15) * 2]);
        }
    });
}

// Bits 30h of the equipment byte give the initial video mode: both set mean monochrome, 20h alone
// means 80-column colour. The byte and the adapter field are shared state, so each is saved first
// and put back.
TEST_F(ScreenTest, AdapterFromTheEquipmentWord) {
    const uint8_t equipment = pc_bda_read(0x10);
    pc_bda_write(0x10, equipment | 0x30);
    EXPECT_EQ(detect_adapter(), AdapterClass::MONO);
    pc_bda_write(0x10, static_cast<uint8_t>((equipment & ~0x30) | 0x20));
    EXPECT_EQ(detect_adapter(), pc_has_colour() ? AdapterClass::VGA : AdapterClass::MONO);
    pc_bda_write(0x10, equipment);

    const AdapterClass was = g_winlib.adapter;
    g_winlib.adapter = AdapterClass::MONO;
    EXPECT_EQ(video_segment(), 0xB000);
    g_winlib.adapter = AdapterClass::VGA;
    EXPECT_EQ(video_segment(), 0xB800);
    g_winlib.adapter = was;
}

// The byte at 84h holds the number of rows less one and counts on EGA and VGA alone: 49 gives 50
// rows on VGA but 25 on CGA. The limit lies between 10, which would be 11 rows and becomes 25, and
// 11, which gives 12.
TEST_F(ScreenTest, ScreenRowsFromTheBiosByteOnEgaAndVga) {
    struct Case {
        AdapterClass adapter;
        uint8_t rows_minus_one;
        int rows;
    };
    const Case cases[] = {
        {AdapterClass::VGA, 24, 25}, {AdapterClass::VGA, 49, 50}, {AdapterClass::EGA, 42, 43},
        {AdapterClass::EGA, 10, 25}, // fewer than 12 rows is taken as 25
        {AdapterClass::VGA, 11, 12}, {AdapterClass::CGA, 49, 25}, {AdapterClass::MONO, 42, 25},
    };
    const AdapterClass was = g_winlib.adapter;
    const uint8_t byte = pc_bda_read(0x84);
    for_each_case(
        cases, [](const Case& c) { return int(c.rows_minus_one); },
        [&](const Case& c) {
            g_winlib.adapter = c.adapter;
            pc_bda_write(0x84, c.rows_minus_one);
            EXPECT_EQ(screen_rows(), c.rows) << int(c.adapter) << " " << int(c.rows_minus_one);
            EXPECT_EQ(get_video_mode().rows, c.rows);
        });
    pc_bda_write(0x84, byte);
    g_winlib.adapter = was;
    EXPECT_EQ(get_video_mode().columns, 80);
    EXPECT_EQ(get_video_mode().page, 0);
}

TEST_F(ScreenTest, NestedHideShowRestoresTheOutermostPosition) {
    set_cursor_pos(3, 4);
    hide_cursor();
    CursorState s = save_cursor();
    EXPECT_EQ(s.start, 0x20);
    set_cursor_pos(10, 11);
    hide_cursor();
    set_cursor_pos(12, 13);
    show_cursor();
    s = save_cursor();
    EXPECT_EQ(s.start, 0x20) << "still hidden after the inner show";
    show_cursor();
    s = save_cursor();
    EXPECT_EQ(s.start, 6);
    EXPECT_EQ(s.end, 7);
    EXPECT_EQ(s.row, 3);
    EXPECT_EQ(s.col, 4);
}

TEST_F(ScreenTest, TheVisibleShapeIsTakenOnlyAtTheFirstHide) {
    hide_cursor();
    show_cursor();
    set_cursor_shape(0x20, 0); // a child left the cursor hidden
    hide_cursor();
    show_cursor();
    uint8_t start, end;
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);

    // refresh_cursor puts back what the count calls for.
    set_cursor_shape(1, 2);
    refresh_cursor();
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 6);
    hide_cursor();
    set_cursor_shape(1, 2);
    refresh_cursor();
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 0x20);
    // Balances the hide above, so the count doesn't carry over into later tests.
    show_cursor();
}

// A CursorState holds the position and the shape by itself. Saving doesn't change the cursor, so
// save_cursor also serves here to read the current state.
TEST_F(ScreenTest, SaveAndRestoreCursorNest) {
    set_cursor_shape(1, 7);
    set_cursor_pos(5, 6);
    CursorState outer = save_cursor();
    set_cursor_shape(3, 7);
    set_cursor_pos(7, 8);
    CursorState inner = save_cursor();
    set_cursor_pos(20, 20);
    restore_cursor(inner);
    EXPECT_EQ(save_cursor().row, 7);
    restore_cursor(outer);
    CursorState now = save_cursor();
    EXPECT_EQ(now.start, 1);
    EXPECT_EQ(now.row, 5);
    EXPECT_EQ(now.col, 6);
}

// A scroll is swallowed when the guard is installed, the program's flag is set, AH is 06h or 07h
// and AL is not 0. AL = 0 means clear the area, which must still go through.
TEST_F(ScreenTest, ScrollGuardSwallowsOnlyScrollsWithALineCount) {
    int16_t program_flag = 0;
    struct Case {
        bool installed;
        int16_t active;
        uint8_t ah, al;
        bool swallowed;
    };
    const Case cases[] = {
        {false, 1, 0x06, 1, false}, {true, 0, 0x06, 1, false}, {true, 1, 0x06, 1, true},
        {true, 1, 0x07, 3, true},   {true, 1, 0x06, 0, false}, // clearing still happens
        {true, 1, 0x07, 0, false},  {true, 1, 0x02, 1, false}, {true, 1, 0x0E, 'A', false},
    };
    // The library gets the flag's address, so the value set for each case below takes effect
    // without binding again.
    bind_program_flags(nullptr, &program_flag);
    for_each_case(
        cases, [](const Case& c) { return std::to_string(c.ah) + "/" + std::to_string(c.al); },
        [&](const Case& c) {
            if (c.installed)
                install_scroll_guard();
            else
                remove_scroll_guard();
            program_flag = c.active;
            EXPECT_EQ(scroll_guard_swallows(c.ah, c.al), c.swallowed)
                << c.installed << c.active << " " << int(c.ah) << " " << int(c.al);
        });
    remove_scroll_guard();
}

// Tones of 50 and 99 leave calibrated at 0, while error_blip sets it.
TEST_F(ScreenTest, LowTonesNeverCalibrateAndSoundFollowsTheProgramFlag) {
    tone(50);
    EXPECT_EQ(g_winlib.calibrated, 0);
    tone(99);
    EXPECT_EQ(g_winlib.calibrated, 0);
    error_blip();
    EXPECT_EQ(g_winlib.calibrated, 1);

    int16_t sounds_on = 0;
    bind_program_flags(&sounds_on, nullptr);
    EXPECT_FALSE(sound_enabled());
    sounds_on = 1;
    EXPECT_TRUE(sound_enabled());
    // With no flag bound, sound counts as on. It also drops the pointer to the local variable
    // before the test ends.
    bind_program_flags(nullptr, nullptr);
    EXPECT_TRUE(sound_enabled());
}

// The first tone returns while it is still sounding, with its end at least 5 ms after the start.
// The second waits for that end and then for its own 5 ms, so 10 ms have passed, and the pause
// makes it 15. A tone_end_us of 0 means that no tone is left to wait for.
TEST_F(ScreenTest, TheStartUpToneSoundsOnWhileTheProgramWorksAndTheNextWaitsForItsEnd) {
    uint64_t start = pc_clock_us();
    tone(3000); // the start-up tone: it goes on sounding
    EXPECT_EQ(g_winlib.calibrated, 1);
    EXPECT_GE(g_winlib.tone_end_us, start + 5000);
    tone(2000); // begins once the first has ended, and lasts its own 5 ms
    EXPECT_EQ(g_winlib.tone_end_us, 0u);
    EXPECT_GE(pc_clock_us() - start, 10000u);
    tone(0); // a silent pause after calibration lasts as long
    EXPECT_GE(pc_clock_us() - start, 15000u);
}

// The clock keeps running between the calls, so the checks use limits instead of exact values.
TEST_F(ScreenTest, ElapsedTicksCountFromTheLastReset) {
    set_elapsed_ticks(1000);
    EXPECT_GE(elapsed_ticks(), 1000u);
    reset_elapsed_ticks();
    EXPECT_LT(elapsed_ticks(), 1000u);
}

// With ctrl_flag set, Ctrl combinations become KEY_ codes; without it the character comes through
// as it is, or the scan code in the high byte when there is none, as in 73h giving 7300h. A
// character of E0h marks a grey key and is treated like 0.
TEST_F(ScreenTest, KeyCodesOfBiosKeystrokes) {
    struct Case {
        PcKey key;
        bool ctrl_flag;
        uint16_t code;
    };
    const Case cases[] = {
        {{0x3B, 0, 0}, true, KEY_F1},
        {{0x1E, 'a', 0}, true, 'a'},
        {{0x1C, 0x0D, 0}, true, KEY_ENTER},
        {{0x2D, 0, PC_SHIFT_ALT}, true, KEY_ALT_X},
        {{0x54, 0, PC_SHIFT_LEFT}, true, KEY_SHIFT_F1},
        {{0x2E, 3, PC_SHIFT_CTRL}, true, KEY_CTRL_C},
        {{0x2C, 0x1A, PC_SHIFT_CTRL}, true, KEY_CTRL_Z},
        {{0x73, 0, PC_SHIFT_CTRL}, true, KEY_CTRL}, // Ctrl-Left
        {{0x2E, 3, PC_SHIFT_CTRL}, false, 3},       // the installer sees control characters
        {{0x73, 0, PC_SHIFT_CTRL}, false, 0x7300},
        {{0x4B, 0xE0, 0}, true, KEY_LEFT}, // grey cursor key
        {{0x73, 0xE0, PC_SHIFT_CTRL}, true, KEY_CTRL},
    };
    for_each_case(
        cases,
        [](const Case& c) { return std::to_string(c.key.scan) + "/" + std::to_string(c.key.ch); },
        [&](const Case& c) {
            EXPECT_EQ(key_code_of(c.key, c.ctrl_flag), c.code)
                << std::hex << int(c.key.scan) << " " << int(c.key.ch) << " " << c.ctrl_flag;
        });
}

// Characters 1 to 255 must each map to a Unicode character of their own, or the way back would
// give a different one. A character CP437 doesn't have becomes '?'.
TEST(Cp437, RoundTripsAndImageText) {
    for (int ch = 1; ch < 256; ++ch)
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<uint8_t>(ch))), ch) << ch;
    EXPECT_EQ(cp437_from_unicode(U'\u4E00'), '?');

    uint8_t image[6 * 2 * 2] = {};
    image_fill(image, 6, 2, '.', 0x17);
    // Box characters in UTF-8, a raw CP437 byte, and a cut at the row's end.
    EXPECT_EQ(image_text(image, 6, 2, 1, 0, "\u2554\u2550\xB3x", 0x4F), 4);
    // Column 1 of row 0 starts at byte 2. Each box character took several bytes in the string but
    // fills one cell, so the next one is at byte 4.
    EXPECT_EQ(image[2], 0xC9);
    EXPECT_EQ(image[4], 0xCD);
    EXPECT_EQ(image[6], 0xB3);
    EXPECT_EQ(image[8], 'x');
    EXPECT_EQ(image[3], 0x4F);
    // Starting at column 4 of 6, two characters fit and the count returned is 2. The rest is
    // dropped, not carried to another row.
    EXPECT_EQ(image_text(image, 6, 2, 4, 1, "abcdef"), 2);
    EXPECT_EQ(image[(6 + 5) * 2], 'b');
    // No attribute was given in that call, so the cell keeps the 17h from image_fill.
    EXPECT_EQ(image[(6 + 5) * 2 + 1], 0x17);
}

} // namespace
