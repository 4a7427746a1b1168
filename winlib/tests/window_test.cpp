// Windows: the table, show and hide with saved background and shadow, the
// monochrome mapping and the text output operations.
#include "winlib_fixture.h"
#include "tests/support/cases.h"

#include <cstring>

namespace {

using WindowTest = WinlibTest;

// Exercises the window table and drawing functions against emulated video memory, comparing exact
// cells rather than calls made. The fixture empties the table, clears the mono and snow flags and
// paints a pattern before each test, so handles start at 0 and a misplaced cell shows up. A
// typical test takes a snapshot, creates and shows a window over an image buffer, writes to it,
// and compares the screen again after hiding. Image buffers are declared before the windows that
// use them because the library keeps a pointer and copies no cells. Window positions and the
// screen readers are both 0-based, so a window-relative cell is found by adding the window's x and
// y.
TEST_F(WindowTest, FiftySlotsThenMinusOneAndTheLowestFreeSlotIsReused) {
    TestImage image(4, 3);
    // With the table emptied by the fixture, the search for the lowest free slot has to return 0
    // to 49 in this order.
    for (int i = 0; i < MAX_WINDOWS; ++i)
        ASSERT_EQ(create_window(i % 70, 0, 4, 3, 0, 0, image.data()), i);
    EXPECT_EQ(create_window(0, 0, 4, 3, 0, 0, image.data()), WIN_NO_SLOT);
    EXPECT_EQ(destroy_window(17), 0);
    EXPECT_EQ(destroy_window(17), -1) << "a free slot";
    // Slot 17 is the one gap in a full table, so the new window must land there.
    EXPECT_EQ(create_window(1, 1, 4, 3, 0, 0, image.data()), 17);
    EXPECT_EQ(destroy_window(-1), -1);
    EXPECT_EQ(destroy_window(MAX_WINDOWS), -1);
}

// Runs the whole show, print and hide cycle twice, without and with snow removal. The result must
// be the same both times, since the guard brackets the updates without changing what is written.
TEST_F(WindowTest, ShowDrawsTheImageAndHideRestoresTheScreen) {
    TestImage image(10, 4);
    image_text(image.data(), 10, 4, 1, 1, "Hi");
    int h = create_window(5, 2, 10, 4, 0, 0, image.data());
    ASSERT_GE(h, 0);
    for (int16_t snow : {0, 1}) { // snow removal wraps the same updates
        g_winlib.snow_removal = snow;
        std::vector<uint8_t> before = snapshot();
        ASSERT_EQ(show_window(h), 0);
        EXPECT_TRUE(window_is_shown(h));
        // Each row of the 10-cell window is 20 bytes in video memory and in the image, so whole
        // rows are compared, characters and attributes together.
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(
                std::memcmp(&pc_video()[((2 + r) * 80 + 5) * 2], &image.cells[r * 10 * 2], 20), 0);
        // Image cell (1, 1) of a window at x 5, y 2 appears at screen row 3, column 6.
        EXPECT_EQ(text_at(3, 6, 2), "Hi");
        // Changes the screen inside the window before hiding. The saved background was captured at
        // show time, so this output must not leak into what comes back.
        ASSERT_EQ(print_at(h, 1, 2, "abcdefgh"), WIN_OK);
        ASSERT_EQ(hide_window(h), 0);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(hide_window(h), WIN_WRONG_STATE);
    }
}

TEST_F(WindowTest, CreatedWindowsStartHidden) {
    TestImage image(10, 4);
    std::vector<uint8_t> before = snapshot();
    int h = create_window(5, 2, 10, 4, 1, SHADOW_ATTR, image.data());
    ASSERT_GE(h, 0);
    EXPECT_FALSE(window_is_shown(h));
    EXPECT_EQ(snapshot(), before);
}

// A second show that went through would capture the window's own cells as the background, and the
// later hide would then leave the window on screen.
TEST_F(WindowTest, ShowOnAShownWindowIsRefusedAndSavesNothing) {
    TestImage image(6, 3);
    std::vector<uint8_t> before = snapshot();
    int h = create_window(0, 0, 6, 3, 0, 0, image.data());
    ASSERT_EQ(show_window(h), 0);
    EXPECT_EQ(show_window(h), WIN_WRONG_STATE);
    ASSERT_EQ(hide_window(h), 0);
    EXPECT_EQ(snapshot(), before) << "the real background came back";
}

TEST_F(WindowTest, ShadowStripsArePlacedAndPaintedKeepingCharactersAndBlink) {
    const int x = 10, y = 5, w = 20, hgt = 6;
    TestImage image(w, hgt);
    // A blinking cell under the bottom strip.
    pc_video()[((y + hgt) * 80 + x + 5) * 2 + 1] = 0x9E;
    // Taken after the blinking cell is planted, so the snapshot holds the true background. The
    // fixture's pattern uses attributes 10h to 6Fh, none with bit 7 set, which is why a blinking
    // cell has to be added by hand.
    std::vector<uint8_t> before = snapshot();
    int h = create_window(x, y, w, hgt, 1, SHADOW_ATTR, image.data());
    ASSERT_EQ(show_window(h), 0);

    // Both readers look at the screen as it was before the window appeared, using 0-based row and
    // column.
    auto old_char = [&](int r, int c) { return before[(r * 80 + c) * 2]; };
    auto old_attr = [&](int r, int c) { return before[(r * 80 + c) * 2 + 1]; };
    // Bottom strip: 0-based row y+height, columns x+2 .. x+width+1.
    for (int c = x + 2; c <= x + w + 1; ++c) {
        EXPECT_EQ(char_at(y + hgt, c), old_char(y + hgt, c)) << c;
        EXPECT_EQ(attr_at(y + hgt, c), (old_attr(y + hgt, c) & 0x80) | SHADOW_ATTR) << c;
    }
    // The planted 9Eh keeps its bit 7 and takes 08h for the rest, which gives 88h.
    EXPECT_EQ(attr_at(y + hgt, x + 5), 0x88);
    EXPECT_EQ(attr_at(y + hgt, x + 1), old_attr(y + hgt, x + 1)) << "starts two columns right";
    // With x 10 and width 20 the bottom strip covers columns 12 to 31, so column 32 must be
    // unchanged.
    EXPECT_EQ(attr_at(y + hgt, x + w + 2), old_attr(y + hgt, x + w + 2)) << "exactly window wide";
    // Right strip: columns x+width .. x+width+1, rows y+1 .. y+height-1.
    for (int r = y + 1; r <= y + hgt - 1; ++r)
        for (int c = x + w; c <= x + w + 1; ++c) {
            EXPECT_EQ(char_at(r, c), old_char(r, c));
            EXPECT_EQ(attr_at(r, c), (old_attr(r, c) & 0x80) | SHADOW_ATTR) << r << "," << c;
        }
    // The right strip starts at row 6 for a window at y 5, so the two cells beside the top row
    // keep their attributes.
    EXPECT_EQ(attr_at(y, x + w), old_attr(y, x + w)) << "one row below the top row";
    EXPECT_EQ(attr_at(y, x + w + 1), old_attr(y, x + w + 1));
    EXPECT_EQ(attr_at(y + 1, x + w + 2), old_attr(y + 1, x + w + 2));

    ASSERT_EQ(hide_window(h), 0);
    EXPECT_EQ(snapshot(), before);
}

// The second window covers part of the first and the corner of its shadow, so its saved background
// contains shaded cells. Hiding in reverse order is what makes this work: were the first window
// hidden before the second, hiding the second would put pieces of the first back on screen.
TEST_F(WindowTest, OverlappingWindowsHiddenInReverseOrderRestoreEverything) {
    TestImage a_image(20, 8), b_image(15, 6, 0x4F, 0x4E);
    std::vector<uint8_t> original = snapshot();
    int a = create_window(10, 4, 20, 8, 1, SHADOW_ATTR, a_image.data());
    int b = create_window(25, 9, 15, 6, 1, SHADOW_ATTR, b_image.data()); // over a's shadow
    ASSERT_EQ(show_window(a), 0);
    std::vector<uint8_t> with_a = snapshot();
    ASSERT_EQ(show_window(b), 0);
    ASSERT_EQ(hide_window(b), 0);
    EXPECT_EQ(snapshot(), with_a) << "a's shadow cells came back too";
    ASSERT_EQ(hide_window(a), 0);
    EXPECT_EQ(snapshot(), original);
}

TEST_F(WindowTest, ShadowOfAWindowAtTheScreenEdgeStaysInVideoMemory) {
    TestImage image(80, 25);
    int h = create_window(0, 0, 80, 25, 1, SHADOW_ATTR, image.data());
    ASSERT_EQ(show_window(h), 0);
    ASSERT_EQ(hide_window(h), 0);
    EXPECT_EQ(destroy_window(h), 0);
}

// Destroying hides first, then frees the slot. The later show therefore reports an invalid handle
// rather than a wrong state, because a free slot is no window at all.
TEST_F(WindowTest, DestroyRestoresAShownWindowAndFreesTheSlot) {
    TestImage image(6, 3);
    std::vector<uint8_t> before = snapshot();
    int h = create_window(3, 3, 6, 3, 1, SHADOW_ATTR, image.data());
    ASSERT_EQ(show_window(h), 0);
    EXPECT_EQ(destroy_window(h), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(show_window(h), WIN_INVALID);
    EXPECT_EQ(window_record(h), nullptr);
}

// The foreground has no influence on the result. C7h has background 4 and the blink bit, so it
// becomes 70h plus 80h, F0h; 3Fh has background 3 and becomes 07h.
TEST(MonoMapping, BackgroundDecidesAndBlinkStays) {
    struct Case {
        uint8_t in, out;
    };
    const Case cases[] = {
        {0x1E, 0x07}, {0x4F, 0x70}, {0x8F, 0x87}, {0x07, 0x07}, {0x0F, 0x07},
        {0x17, 0x07}, {0x3F, 0x07}, {0x47, 0x70}, {0x5E, 0x70}, {0x70, 0x70},
        {0x74, 0x70}, {0xC7, 0xF0}, {0xF0, 0xF0}, {0x08, 0x07},
    };
    for_each_case(
        cases, [](const Case& c) { return int(c.in); },
        [&](const Case& c) { EXPECT_EQ(mono_attr(c.in), c.out) << std::hex << int(c.in); });
}

TEST_F(WindowTest, MonoFlagConvertsTheImageOnceAndMapsOutputAttributes) {
    g_winlib.mono_attributes = 1;
    // A plain writable array, since creating the window rewrites its attribute bytes, the odd
    // ones, in place. The conversion happens at creation, so it can be checked before anything is
    // shown.
    uint8_t image[3 * 2] = {'a', 0x1E, 'b', 0x4F, 'c', 0x8F};
    int h = create_window(0, 0, 3, 1, 0, 0, image);
    EXPECT_EQ(image[1], 0x07);
    EXPECT_EQ(image[3], 0x70);
    EXPECT_EQ(image[5], 0x87);
    ASSERT_EQ(show_window(h), 0);
    EXPECT_EQ(attr_at(0, 1), 0x70);
    // Output calls map their attribute on their own, apart from the image conversion: 5Eh has
    // background 5 and arrives as 70h.
    EXPECT_EQ(put_cell_at(h, 0, 0, 0x5E, 'z'), 0);
    EXPECT_EQ(attr_at(0, 0), 0x70);
    EXPECT_EQ(print_attr_at(h, 1, 0, 0x17, "yy"), 0);
    EXPECT_EQ(attr_at(0, 2), 0x07);
    // CEh has the blink bit and background 4, so all three cells become F0h.
    EXPECT_EQ(set_attr_at(h, 0, 0, 0xCE, 3), 0);
    EXPECT_EQ(attr_at(0, 0), 0xF0);
}

// Pins the order of the checks as well as the codes: handle first, then shown state, then whether
// there is anything to write. That is why an empty text gives -3 on the shown window but -1 on the
// hidden one.
TEST_F(WindowTest, OutputResultCodes) {
    TestImage image(20, 5);
    const int shown = create_window(2, 2, 20, 5, 0, 0, image.data());
    const int hidden = create_window(2, 10, 20, 5, 0, 0, image.data());
    ASSERT_EQ(show_window(shown), 0);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the handle
        // arrives as the argument.
        int (*op)(int handle);
        int on_shown, on_hidden;
    };
    const Case cases[] = {
        {"print_at", [](int h) { return print_at(h, 1, 1, "x"); }, 0, -1},
        {"print_at empty", [](int h) { return print_at(h, 1, 1, ""); }, -3, -1},
        {"printf_at", [](int h) { return printf_at(h, 1, 1, "%d", 5); }, 0, -1},
        {"printf_at empty", [](int h) { return printf_at(h, 1, 1, "%s", ""); }, -3, -1},
        {"print_attr_at", [](int h) { return print_attr_at(h, 1, 1, 0x4F, "x"); }, 0, -1},
        {"print_attr_at empty", [](int h) { return print_attr_at(h, 1, 1, 0x4F, ""); }, -3, -1},
        {"printf_attr_at", [](int h) { return printf_attr_at(h, 1, 1, 0x4F, "%c", 'q'); }, 0, -1},
        {"put_char_at", [](int h) { return put_char_at(h, 1, 1, 'x'); }, 0, -1},
        {"put_cell_at", [](int h) { return put_cell_at(h, 1, 1, 0x4F, 'x'); }, 0, -1},
        {"set_attr_at", [](int h) { return set_attr_at(h, 1, 1, 0x4F, 3); }, 0, -1},
        {"set_attr_at zero", [](int h) { return set_attr_at(h, 1, 1, 0x4F, 0); }, -3, -1},
        {"restore_row", [](int h) { return restore_row(h, 1); }, 0, -1},
        {"scroll_window", [](int h) { return scroll_window(h, 0); }, 0, 0},
        {"show_window", [](int h) { return show_window(h); }, -1, 0},
    };
    for_each_case(cases, &Case::what, [&](const Case& c) {
        EXPECT_EQ(c.op(shown), c.on_shown) << c.what;
        EXPECT_EQ(c.op(-1), -2) << c.what;
        // Two windows exist, in slots 0 and 1, so 49 is in range but free and must be refused like
        // a handle out of range.
        EXPECT_EQ(c.op(49), -2) << c.what << " (free slot)";
        std::vector<uint8_t> before = snapshot();
        EXPECT_EQ(c.op(hidden), c.on_hidden) << c.what;
        // The show_window case succeeds on the hidden window and is undone here. In the other
        // cases the window must still be hidden and the screen identical.
        if (window_is_shown(hidden))
            hide_window(hidden);
        else
            EXPECT_EQ(snapshot(), before) << c.what << " drew on a hidden window";
    });
}

// A null pointer and an empty string both count as length zero and return before any cell is read
// or written.
TEST_F(WindowTest, EmptyPrintTouchesNothing) {
    TestImage image(20, 5);
    int h = create_window(2, 2, 20, 5, 0, 0, image.data());
    ASSERT_EQ(show_window(h), 0);
    std::vector<uint8_t> before = snapshot();
    EXPECT_EQ(print_at(h, 1, 1, ""), WIN_NOTHING);
    EXPECT_EQ(print_at(h, 1, 1, nullptr), WIN_NOTHING);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, CharacterOutputKeepsAttributesAndAttributeOutputSetsThem) {
    TestImage image(30, 5);
    // Ten cells from image column 1 get 5Eh, which puts them at screen columns 11 to 20. The
    // 12-character text printed below runs past them, so column 21 shows that the old attribute of
    // each cell survives.
    image_attr(image.data(), 30, 5, 1, 1, 10, 0x5E);
    int h = create_window(10, 10, 30, 5, 0, 0, image.data());
    ASSERT_EQ(show_window(h), 0);
    // Window-relative (1, 1) is screen row 11, column 11 (0-based).
    ASSERT_EQ(print_at(h, 1, 1, "Hello, world"), 0);
    EXPECT_EQ(text_at(11, 11, 12), "Hello, world");
    EXPECT_EQ(attr_at(11, 11), 0x5E);
    EXPECT_EQ(attr_at(11, 21), 0x1E);
    ASSERT_EQ(printf_at(h, 1, 2, "%-5s|%3d", "ab", 7), 0);
    EXPECT_EQ(text_at(12, 11, 9), "ab   |  7");
    ASSERT_EQ(put_char_at(h, 3, 3, '*'), 0);
    EXPECT_EQ(char_at(13, 13), '*');
    EXPECT_EQ(attr_at(13, 13), 0x1E);

    // Two characters cover screen columns 11 and 12. The star at column 13 is the neighbour that
    // must keep 1Eh.
    ASSERT_EQ(print_attr_at(h, 1, 3, 0x4F, "AB"), 0);
    EXPECT_EQ(attr_at(13, 11), 0x4F);
    EXPECT_EQ(attr_at(13, 12), 0x4F);
    EXPECT_EQ(attr_at(13, 13), 0x1E);
    ASSERT_EQ(printf_attr_at(h, 5, 3, 0x47, "%s", "cd"), 0);
    EXPECT_EQ(text_at(13, 15, 2), "cd");
    EXPECT_EQ(attr_at(13, 16), 0x47);
    ASSERT_EQ(put_cell_at(h, 8, 3, 0x70, '#'), 0);
    EXPECT_EQ(char_at(13, 18), '#');
    EXPECT_EQ(attr_at(13, 18), 0x70);

    ASSERT_EQ(set_attr_at(h, 1, 1, 0x70, 5), 0);
    EXPECT_EQ(text_at(11, 11, 5), "Hello");
    for (int c = 11; c < 16; ++c)
        EXPECT_EQ(attr_at(11, c), 0x70);
    // The highlight ends after five cells, at column 15, so column 16 still has the 5Eh that came
    // from the image.
    EXPECT_EQ(attr_at(11, 16), 0x5E);
}

// The window fills a full screen row, and the cell after its last one in video memory is the first
// of row 21. An 81st character would land there, so that cell is the one to watch.
TEST_F(WindowTest, OneOutputIsAtMostEightyCharacters) {
    TestImage image(80, 1);
    int h = create_window(0, 20, 80, 1, 0, 0, image.data());
    ASSERT_EQ(show_window(h), 0);
    std::vector<uint8_t> before = snapshot();
    const std::string long_text(100, 'x');
    ASSERT_EQ(print_at(h, 0, 0, long_text.c_str()), 0);
    EXPECT_EQ(text_at(20, 0, 80), std::string(80, 'x'));
    EXPECT_EQ(char_at(21, 0), before[21 * 80 * 2]);
    // Formatting yields 102 characters, which the output buffer cuts to 80 before anything reaches
    // the screen.
    ASSERT_EQ(printf_at(h, 0, 0, "%s%s", long_text.c_str(), "yy"), 0);
    EXPECT_EQ(char_at(21, 0), before[21 * 80 * 2]);
}

// Output goes to the screen and leaves the image alone, so the image can serve as the source for
// redrawing one row or the whole window.
TEST_F(WindowTest, HidingDiscardsOutputAndRestoreRowRedrawsFromTheImage) {
    TestImage image(12, 4);
    image_text(image.data(), 12, 4, 1, 1, "label");
    int h = create_window(0, 0, 12, 4, 0, 0, image.data());
    ASSERT_EQ(show_window(h), 0);
    print_attr_at(h, 1, 1, 0x4F, "XXXXXXXXXX");
    print_at(h, 1, 2, "YYYY");
    ASSERT_EQ(restore_row(h, 1), 0);
    // The sixth character was an X before the redraw, so the blank proves that the row came back
    // from the image in full.
    EXPECT_EQ(text_at(1, 1, 6), "label ");
    EXPECT_EQ(attr_at(1, 1), 0x1E);
    EXPECT_EQ(text_at(2, 1, 4), "YYYY");
    EXPECT_EQ(restore_row(h, 4), WIN_NOTHING) << "no such row";
    hide_window(h);
    show_window(h);
    // Showing again draws the image, whose row 2 is blank inside the frame, so the printed text is
    // gone.
    EXPECT_EQ(text_at(2, 1, 4), "    ");
}

TEST_F(WindowTest, ScrollWindowMovesTheInteriorOnly) {
    TestImage image(8, 6);
    int h = create_window(4, 4, 8, 6, 0, 0, image.data());
    ASSERT_EQ(show_window(h), 0);
    const char* lines[] = {"111111", "222222", "333333", "444444"};
    for (int i = 0; i < 4; ++i)
        print_at(h, 1, 1 + i, lines[i]);
    struct Case {
        int direction;
        const char* expect[4];
    };
    const Case cases[] = {
        {0, {"222222", "333333", "444444", "444444"}},
        {1, {"111111", "111111", "222222", "333333"}},
    };
    // The rows are printed afresh for each direction because the previous scroll has overwritten
    // some of them.
    for_each_case(cases, &Case::direction, [&](const Case& c) {
        for (int i = 0; i < 4; ++i)
            print_at(h, 1, 1 + i, lines[i]);
        ASSERT_EQ(scroll_window(h, c.direction), 0);
        // An 8 x 6 window has a 6 x 4 interior starting at screen row 5, column 5. The line that
        // would be freed keeps its content, so one text appears twice after either scroll.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(text_at(5 + i, 5, 6), c.expect[i]) << c.direction << " row " << i;
        // The frame does not move.
        EXPECT_EQ(char_at(4, 4), 0xDA);
        // The lower left corner and the right edge in code page 437 line-drawing characters, at
        // the window's last row and last column.
        EXPECT_EQ(char_at(9, 4), 0xC0);
        EXPECT_EQ(char_at(5, 11), 0xB3);
    });
}

TEST_F(WindowTest, InvalidSizesAreRefusedWithoutASlot) {
    TestImage image(4, 4);
    EXPECT_EQ(create_window(0, 0, 0, 4, 0, 0, image.data()), WIN_NOTHING);
    EXPECT_EQ(create_window(0, 0, 4, -1, 0, 0, image.data()), WIN_NOTHING);
    EXPECT_EQ(create_window(0, 0, 4, 4, 0, 0, nullptr), WIN_NOTHING);
    // Getting handle 0 shows that the refused calls took no slot.
    EXPECT_EQ(create_window(0, 0, 4, 4, 0, 0, image.data()), 0);
}

} // namespace
