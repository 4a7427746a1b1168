// The field editor and the pick list, driven by arrays of key codes.
#include "winlib_fixture.h"
#include "tests/support/cases.h"

#include <cstring>

namespace {

// Each test gets a shown 40 by 5 window with its top left corner at screen column 8, row 4, and
// runs edit_field in it with scripted keys. Tests then compare the return code, the caller's
// buffer, the refused keys and the screen.
class EditFieldTest : public WinlibTest {
  protected:
    // The window is created on these cells, so they have to outlive it. As a member they last
    // through the whole test body.
    TestImage image{40, 5};
    int h = -1;
    // The field lies at window (2, 2): screen row 7, column 12 (0-based).
    static constexpr int WX = 8, WY = 4, FC = 2, FR = 2;

    // The base set-up has to come first, before a window is created. A failed ASSERT in SetUp
    // makes the test framework skip the body, so no test runs on a window that isn't shown.
    void SetUp() override {
        WinlibTest::SetUp();
        h = create_window(WX, WY, 40, 5, 1, SHADOW_ATTR, image.data());
        ASSERT_EQ(show_window(h), 0);
    }
    // text_at takes the row before the column, while create_window and edit_field take the column
    // first. With these constants it reads from row 4 + 2 = 6, column 8 + 2 = 10, both counted
    // from 0.
    std::string field_on_screen(int width) { return text_at(WY + FR, WX + FC, width); }
};

// One run of the editor. A script has to end with a key that closes it, here Enter or Esc, or the
// editor would ask for more keys than there are.
struct EditCase {
    const char* what;
    const char* initial;
    int width;
    const char* allowed;
    // Nonzero turns a typed letter into upper case before it is checked against the allowed set,
    // so 'x' passes as 'X'. A refusal still reports the key as typed.
    int upper;
    std::vector<uint16_t> keys;
    // 1 when Enter closed the editor, 0 when Esc did.
    int result;
    // Enter drops the trailing blanks, so six blanks come back as an empty string. Esc leaves the
    // padding: "ABC" with 'd' added in a field of 5 comes back as "ABCd " with one blank.
    const char* buffer;          // after the call
    std::vector<int> rejections; // codes given to on_reject, in order
};

// The first key decides whether the old text survives: a typed character clears it, while a cursor
// key or a refused key keeps it. How far Right goes depends on the field. "AB" in a text field of
// 5 lets five Rights through to position 5, then refuses the sixth and the 'z', which makes two
// rejections. In a path field the third Right is already refused at position 2, and 'c' lands
// there.
TEST_F(EditFieldTest, EditingCases) {
    // clang-format off
    const std::vector<EditCase> cases = {
        {"first letter replaces the old text", "README.TXT", 12, PATH_CHARS, 1,
         {'x', KEY_ENTER}, 1, "X", {}},
        {"Right first keeps the text", "README.TXT", 12, PATH_CHARS, 1,
         {KEY_RIGHT, 'x', KEY_ENTER}, 1, "RXADME.TXT", {}},
        {"a refused first key keeps the text too", "ABC", 8, PATH_CHARS, 1,
         {KEY_F2, 'x', KEY_ENTER}, 1, "XBC", {KEY_F2}},
        {"Enter on blanks", "      ", 6, TEXT_CHARS, 0,
         {KEY_ENTER}, 1, "", {}},
        {"path field: Right stops after the typed text", "AB", 8, PATH_CHARS, 1,
         {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'c', KEY_ENTER}, 1, "ABC", {EDIT_REJECT_MOVE}},
        {"parameter field: Right goes to the full width", "AB", 5, TEXT_CHARS, 0,
         {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'z', KEY_ENTER}, 1,
         "AB", {EDIT_REJECT_MOVE, EDIT_REJECT_MOVE}},
        {"insert in a full field drops the last character", "ABCD", 4, TEXT_CHARS, 0,
         {KEY_INS, 'x', KEY_ENTER}, 1, "xABC", {}},
        {"insert in the middle", "ABCD", 6, TEXT_CHARS, 0,
         {KEY_RIGHT, KEY_INS, 'x', 'y', KEY_ENTER}, 1, "AxyBCD", {}},
        {"insert toggled back to overwrite", "ABCD", 6, TEXT_CHARS, 0,
         {KEY_INS, KEY_INS, 'x', KEY_ENTER}, 1, "xBCD", {}},
        {"Esc keeps the edits, padded", "ABC", 5, TEXT_CHARS, 0,
         {KEY_END, 'd', KEY_ESC}, 0, "ABCd ", {}},
        {"typing into a full field is refused", "ABCD", 4, TEXT_CHARS, 0,
         {KEY_END, 'x', KEY_ENTER}, 1, "ABCD", {EDIT_REJECT_MOVE}},
        {"Backspace", "ABC", 6, TEXT_CHARS, 0,
         {KEY_END, KEY_BACKSPACE, KEY_ENTER}, 1, "AB", {}},
        {"Backspace at the start", "ABC", 6, TEXT_CHARS, 0,
         {KEY_BACKSPACE, KEY_ENTER}, 1, "ABC", {EDIT_REJECT_MOVE}},
        {"Del pulls the rest left", "ABCDE", 6, TEXT_CHARS, 0,
         {KEY_RIGHT, KEY_DEL, KEY_DEL, KEY_ENTER}, 1, "ADE", {}},
        {"Del at the full width changes nothing", "ABCD", 4, TEXT_CHARS, 0,
         {KEY_END, KEY_DEL, KEY_ENTER}, 1, "ABCD", {}},
        {"Left at the start", "AB", 4, TEXT_CHARS, 0,
         {KEY_LEFT, KEY_ENTER}, 1, "AB", {EDIT_REJECT_MOVE}},
        {"Home and End", "ABC", 6, TEXT_CHARS, 0,
         {KEY_END, 'X', KEY_HOME, 'Y', KEY_ENTER}, 1, "YBCX", {}},
        {"End of an all-blank field is 0", "", 6, TEXT_CHARS, 0,
         {KEY_END, 'q', KEY_ENTER}, 1, "q", {}},
        {"upper-casing on", "", 6, PATH_CHARS, 1,
         {'a', ':', 'b', KEY_ENTER}, 1, "A:B", {}},
        {"upper-casing off: lower case refused in a path field", "", 6, PATH_CHARS, 0,
         {'a', 'B', KEY_ENTER}, 1, "B", {'a'}},
        {"blank refused in a path field", "", 6, PATH_CHARS, 1,
         {'A', ' ', 'B', KEY_ENTER}, 1, "AB", {' '}},
        {"Ctrl keys", "", 6, TEXT_CHARS, 0,
         {KEY_CTRL, KEY_CTRL_C, 0x8001, KEY_UP, KEY_TAB, KEY_ENTER}, 1, "",
         {EDIT_REJECT_CTRL, EDIT_REJECT_CTRL, 0x8001, KEY_UP, KEY_TAB}},
        {"F1 without help", "AB", 6, TEXT_CHARS, 0,
         {KEY_F1, KEY_ENTER}, 1, "AB", {EDIT_REJECT_NO_HELP}},
        {"raw key before upper-casing reaches on_reject", "", 6, "AB", 1,
         {'c', KEY_ENTER}, 1, "", {'c'}},
        {"a long initial text is cut to the width", "ABCDEFGH", 4, TEXT_CHARS, 0,
         {KEY_ENTER}, 1, "ABCD", {}},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        // Adds the case's description to any failure message in this round of the loop, since the
        // checks below are shared by all cases.
        SCOPED_TRACE(c.what);
        // Has to hold the initial text even where it is longer than the field, and afterwards the
        // full width plus the terminator, because Esc returns the text padded.
        char buffer[90];
        std::snprintf(buffer, sizeof buffer, "%s", c.initial);
        KeyScript keys{c.keys};
        std::vector<int> rejections;
        // Returning 0 lets the editor carry on after a refused key; a nonzero value would end it
        // with EDIT_STOPPED. The codes are collected in order, so the comparison also catches a
        // missing or repeated call.
        RejectCallback on_reject = [&](int code) {
            rejections.push_back(code);
            return 0;
        };
        // No help callback is passed, which is why F1 shows up among the rejections as
        // EDIT_REJECT_NO_HELP.
        int rc = edit_field(h, buffer, c.width, FC, FR, c.allowed, c.upper, nullptr, keys.reader(),
                            on_reject);
        EXPECT_EQ(rc, c.result);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(rejections, c.rejections);
        // A smaller count would mean the editor returned before the closing key.
        EXPECT_EQ(keys.next, c.keys.size()) << "every key read";
        // The screen mirrors the buffer, blank-padded.
        std::string shown = c.buffer;
        // "X" in a field of 12 must show as X and eleven blanks, so remains of a longer old text
        // on the screen fail the test. After Esc the buffer already has the full width and this
        // changes nothing.
        shown.resize(static_cast<size_t>(c.width), ' ');
        EXPECT_EQ(field_on_screen(c.width), shown);
    }
}

// Each call has one bad argument and is otherwise usable, so the code returned belongs to that
// argument alone.
TEST_F(EditFieldTest, RefusalCodesOfTheArguments) {
    char buffer[16] = "AB";
    KeyScript keys{{KEY_ENTER}};
    TestImage hidden_image(20, 3);
    // Created but not shown, to tell a window that exists but is off the screen from a handle that
    // is not valid at all.
    const int hidden = create_window(0, 15, 20, 3, 0, 0, hidden_image.data());
    EXPECT_EQ(edit_field(-1, buffer, 5, 1, 1, TEXT_CHARS, 0, nullptr, keys.reader(), nullptr),
              EDIT_INVALID_WINDOW);
    EXPECT_EQ(edit_field(30, buffer, 5, 1, 1, TEXT_CHARS, 0, nullptr, keys.reader(), nullptr),
              EDIT_INVALID_WINDOW);
    EXPECT_EQ(edit_field(hidden, buffer, 5, 1, 1, TEXT_CHARS, 0, nullptr, keys.reader(), nullptr),
              EDIT_NOT_SHOWN);
    EXPECT_EQ(edit_field(h, buffer, 0, 1, 1, TEXT_CHARS, 0, nullptr, keys.reader(), nullptr),
              EDIT_ZERO_WIDTH);
    EXPECT_EQ(edit_field(h, buffer, 5, 1, 1, TEXT_CHARS, 0, nullptr, nullptr, nullptr),
              EDIT_NO_KEY_SOURCE);
    // The arguments are checked before the first key is read and before the buffer is touched, so
    // a refused call leaves both as they were.
    EXPECT_EQ(keys.reads, 0);
    EXPECT_STREQ(buffer, "AB");
}

// End moves to position 4, 'S' makes NAMES, and Tab is refused. The callback answers 1 for Tab, so
// the editor returns at once and leaves 'Z' and Enter for whoever reads keys next.
TEST_F(EditFieldTest, OnRejectCanStopTheEditor) {
    char buffer[16] = "NAME";
    KeyScript keys{{KEY_END, 'S', KEY_TAB, 'Z', KEY_ENTER}};
    int asked = 0;
    // A place well away from the field, so a cursor put back on exit can be told from one left
    // where the editing stopped.
    set_cursor_pos(20, 30);
    int rc = edit_field(h, buffer, 8, FC, FR, PATH_CHARS, 1, nullptr, keys.reader(), [&](int code) {
        ++asked;
        return code == KEY_TAB ? 1 : 0;
    });
    EXPECT_EQ(rc, EDIT_STOPPED);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(keys.next, 3u) << "the keys after Tab stay unread";
    // Stopping keeps the edits and the padding to the width of 8, as Esc does. A caller that wants
    // the bare text has to trim it.
    EXPECT_STREQ(buffer, "NAMES   ");
    CursorState now = save_cursor();
    EXPECT_EQ(now.row, 20);
    EXPECT_EQ(now.col, 30);
}

// End puts the editing position at 2 and the help callback then moves the screen cursor to the
// corner. 'C' must still land at position 2 and give "ABC", so the editor can't take its position
// from the screen cursor after help returns.
TEST_F(EditFieldTest, HelpIsCalledWithTheCursorKept) {
    char buffer[16] = "AB";
    KeyScript keys{{KEY_END, KEY_F1, 'C', KEY_ENTER}};
    int helped = 0;
    auto on_help = [&] {
        ++helped;
        set_cursor_pos(0, 0); // help moves the cursor about
    };
    EXPECT_EQ(edit_field(h, buffer, 6, FC, FR, TEXT_CHARS, 0, on_help, keys.reader(), nullptr), 1);
    EXPECT_EQ(helped, 1);
    EXPECT_STREQ(buffer, "ABC");
}

// The cursor is sampled just before each key is handed over, so entry i shows the effect of the
// keys before it: Right moves to 1, Ins changes the shape, End moves to 4, and the second Ins
// brings the old shape back. With an end line of 7, insert mode starts at 7 / 2 = 3.
TEST_F(EditFieldTest, CursorFollowsThePositionAndShapeFollowsInsertMode) {
    set_cursor_shape(6, 7);
    set_cursor_pos(22, 5);
    char buffer[16] = "ABCD";
    std::vector<CursorState> seen;
    const std::vector<uint16_t> script = {KEY_RIGHT, KEY_INS, KEY_END, KEY_INS, KEY_ESC};
    size_t next = 0;
    // The index isn't checked against the script, so the last key has to close the editor.
    KeyReader reader = [&]() -> uint16_t {
        seen.push_back(save_cursor());
        return script[next++];
    };
    EXPECT_EQ(edit_field(h, buffer, 6, FC, FR, TEXT_CHARS, 0, nullptr, reader, nullptr), 0);
    // Has to be an ASSERT: the loop below uses the number of samples to index two arrays of five
    // entries.
    ASSERT_EQ(seen.size(), 5u);
    const int row = WY + FR, col = WX + FC;
    // Before each key: position and shape.
    const int positions[] = {0, 1, 1, 4, 4};
    const int starts[] = {6, 6, 3, 3, 6}; // insert mode: end/2 .. end
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].row, row) << i;
        EXPECT_EQ(seen[i].col, col + positions[i]) << i;
        EXPECT_EQ(seen[i].start, starts[i]) << i;
        EXPECT_EQ(seen[i].end, 7) << i;
    }
    // Both the place and the shape from before the call come back, although the editor changed
    // both.
    CursorState after = save_cursor();
    EXPECT_EQ(after.row, 22);
    EXPECT_EQ(after.col, 5);
    EXPECT_EQ(after.start, 6);
}

// Insert mode is still on when Enter closes the editor, so the tall cursor is on the screen at
// that moment. Without restoring it on exit, the caller would be left with that shape.
TEST_F(EditFieldTest, ExitRestoresAnInsertShape) {
    set_cursor_shape(6, 7);
    char buffer[8] = "";
    KeyScript keys{{KEY_INS, 'a', KEY_ENTER}};
    EXPECT_EQ(edit_field(h, buffer, 6, FC, FR, TEXT_CHARS, 0, nullptr, keys.reader(), nullptr), 1);
    uint8_t start, end;
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

// ---------------------------------------------------------------- pick list

class PickListTest : public WinlibTest {
  protected:
    static constexpr int WX = 20, WY = 3, W = 14, H = 7; // list at (1,1), 5 rows of 12
    // 0x70 is the attribute that list rows have without the bar and get back when the bar moves
    // on.
    TestImage image{W, H, 0x70, 0x74};
    int h = -1;
    std::vector<std::string> names;
    // Points into the strings of names, so an entry has to be fetched again when its string is
    // changed.
    std::vector<const char*> items;

    void SetUp() override {
        WinlibTest::SetUp();
        h = create_window(WX, WY, W, H, 1, SHADOW_ATTR, image.data());
        ASSERT_EQ(show_window(h), 0);
        for (int i = 0; i < 20; ++i)
            names.push_back("Item " + std::to_string(i));
        // A second loop is needed: adding to names can move its strings, which would leave
        // pointers taken earlier dangling.
        for (const std::string& n : names)
            items.push_back(n.c_str());
    }
    // Opens the list at window (1, 1), 12 wide and 5 rows high, with 0x6E as the bar. A negative
    // window stands for the fixture's own. The return value is the key that closed the list, or a
    // refusal code, and the chosen index goes to result.
    int run(int32_t count, std::vector<uint16_t> keys, int32_t* result, int window = -1) {
        KeyScript script{std::move(keys)};
        return pick_list(window < 0 ? h : window, 1, 1, 12, 5, count, 0x6E, result, nullptr,
                         script.reader(), items.data());
    }
    std::string row_text(int i) { return text_at(WY + 1 + i, WX + 1, 12); }
    // Samples the first cell of the row, not its whole width.
    uint8_t row_attr(int i) { return attr_at(WY + 1 + i, WX + 1); }
};

// With 7 items and 5 rows the first shown item can be at most 7 - 5 = 2. Four Downs reach item 4
// on the last row, PgDn moves the top to 2 and keeps the row, and the bar ends on item 6. When the
// top can't move, PgUp and PgDn leave the item as it is.
TEST_F(PickListTest, MovesEndOnTheHighlightedItem) {
    struct Case {
        const char* what;
        int32_t count;
        std::vector<uint16_t> keys;
        int32_t index;
        int first_shown; // item on the first row afterwards
    };
    // clang-format off
    const Case cases[] = {
        {"Enter at once", 20, {KEY_ENTER}, 0, 0},
        {"Down within the page", 20, {KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2, 0},
        {"Down past the page scrolls", 20,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 6, 2},
        {"Up at the top stays", 20, {KEY_UP, KEY_UP, KEY_ENTER}, 0, 0},
        {"Up at the first row scrolls back", 20, {KEY_PGDN, KEY_UP, KEY_ENTER}, 4, 4},
        {"PgDn keeps the row", 20, {KEY_DOWN, KEY_PGDN, KEY_ENTER}, 6, 5},
        {"PgDn stops at the last page", 20,
         {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_ENTER}, 15, 15},
        {"PgUp", 20, {KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_PGUP, KEY_ENTER}, 6, 5},
        {"PgUp stops at 0", 20, {KEY_DOWN, KEY_DOWN, KEY_PGUP, KEY_ENTER}, 2, 0},
        {"End", 20, {KEY_END, KEY_ENTER}, 19, 15},
        {"Down at the last item stays", 20, {KEY_END, KEY_DOWN, KEY_ENTER}, 19, 15},
        {"Home", 20, {KEY_END, KEY_HOME, KEY_ENTER}, 0, 0},
        {"End with fewer items than rows", 3, {KEY_END, KEY_ENTER}, 2, 0},
        {"Down with fewer items than rows", 3, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2, 0},
        {"PgDn with fewer items than rows", 3, {KEY_DOWN, KEY_DOWN, KEY_PGDN, KEY_ENTER}, 2, 0},
        {"PgDn near the end", 7,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_PGDN, KEY_ENTER}, 6, 2},
    };
    // clang-format on
    for_each_case(cases, &Case::what, [&](const Case& c) {
        // The list remembers its place on a window, so without this a case would open where the
        // one before it ended.
        pick_list_forget();
        hide_window(h);
        show_window(h);
        int32_t result = -1;
        EXPECT_EQ(run(c.count, c.keys, &result), KEY_ENTER);
        EXPECT_EQ(result, c.index);
        // Six added blanks bring even the shortest name, "Item 5", to 12 characters; longer ones
        // are cut back to 12.
        EXPECT_EQ(row_text(0),
                  (names[static_cast<size_t>(c.first_shown)] + "      ").substr(0, 12));
        // Exactly one row carries the bar: the row of the chosen item.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(row_attr(i), i == c.index - c.first_shown ? 0x6E : 0x70) << "row " << i;
    });
}

// A key the list has no use for, such as F1, closes it and is returned. The highlighted index is
// stored in that case too, so the caller can act on the item.
TEST_F(PickListTest, RowsBelowTheItemsAreBlank) {
    int32_t result = -1;
    EXPECT_EQ(run(3, {KEY_END, KEY_F1}, &result), KEY_F1);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(row_text(2), "Item 2      ");
    EXPECT_EQ(row_text(3), std::string(12, ' '));
    EXPECT_EQ(row_text(4), std::string(12, ' '));
}

TEST_F(PickListTest, ItemTextIsCutToTheWidth) {
    names[0] = "A very long item name";
    // The longer text can make the string move to new storage, so the old pointer must not be
    // used.
    items[0] = names[0].c_str();
    int32_t result;
    run(20, {KEY_ESC}, &result);
    EXPECT_EQ(row_text(0), "A very long ");
    // The list covers columns WX + 1 to WX + 12. A thirteenth character would overwrite the frame
    // in this column.
    EXPECT_EQ(char_at(WY + 1, WX + 13), 0xB3) << "the frame is kept";
}

// PgDn and Down leave item 6 on the second row with item 5 at the top, and both come back after
// the window was hidden and shown. One place is remembered in all: using the list on another
// window replaces it.
TEST_F(PickListTest, ReopensOnTheSameWindowWhereItWasLeft) {
    TestImage other_image(W, H, 0x1E, 0x1F);
    const int other = create_window(50, 10, W, H, 0, 0, other_image.data());
    ASSERT_EQ(show_window(other), 0);
    int32_t result = -1;
    EXPECT_EQ(run(20, {KEY_PGDN, KEY_DOWN, KEY_ESC}, &result), KEY_ESC);
    EXPECT_EQ(result, 6);
    hide_window(h);
    show_window(h);
    EXPECT_EQ(run(20, {KEY_ENTER}, &result), KEY_ENTER);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(row_text(0), "Item 5      ");
    EXPECT_EQ(row_attr(1), 0x6E);
    // Another window starts at the first item, and so does the first one
    // after that.
    EXPECT_EQ(run(20, {KEY_DOWN, KEY_ENTER}, &result, other), KEY_ENTER);
    EXPECT_EQ(result, 1);
    // Row 11, column 51 is the first list row of the other window. The bar is on the second row by
    // then, so this cell shows the normal attribute.
    EXPECT_EQ(attr_at(11, 51), 0x1E) << "normal attribute taken from that window's image";
    EXPECT_EQ(run(20, {KEY_ENTER}, &result), KEY_ENTER);
    EXPECT_EQ(result, 0);
}

// Item 19 is remembered, but the next list has 4 items, so the index is limited to 3. Otherwise
// the bar would start past the end of the items.
TEST_F(PickListTest, ARememberedItemPastAShorterListIsPulledBack) {
    int32_t result = -1;
    run(20, {KEY_END, KEY_ESC}, &result);
    ASSERT_EQ(result, 19);
    EXPECT_EQ(run(4, {KEY_ENTER}, &result), KEY_ENTER);
    EXPECT_EQ(result, 3);
}

// A formatter is asked for all five rows even with two items, so it has to cope with an index at
// or past the count and give blank text for it. Moving the bar from item 0 to 1 doesn't call it
// again.
TEST_F(PickListTest, FormatterIsCalledForEveryVisibleRow) {
    std::vector<int32_t> asked;
    ItemFormatter format = [&](char* buffer, int32_t index) {
        asked.push_back(index);
        std::snprintf(buffer, 82, "%-12s", index < 2 ? (index ? "one" : "zero") : "");
    };
    KeyScript keys{{KEY_DOWN, KEY_ENTER}};
    int32_t result = -1;
    EXPECT_EQ(pick_list(h, 1, 1, 12, 5, 2, 0x6E, &result, format, keys.reader(), nullptr),
              KEY_ENTER);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 3, 4})) << "drawn once: top never moved";
    EXPECT_EQ(row_text(1), "one         ");
}

TEST_F(PickListTest, ResultCodes) {
    TestImage hidden_image(10, 5);
    const int hidden = create_window(0, 15, 10, 5, 0, 0, hidden_image.data());
    KeyScript keys{{KEY_ENTER}};
    // A value no list here could return, so the last check shows that refused calls don't write to
    // result.
    int32_t result = 77;
    EXPECT_EQ(pick_list(-3, 1, 1, 8, 3, 5, 0x6E, &result, nullptr, keys.reader(), items.data()),
              PICK_INVALID_WINDOW);
    EXPECT_EQ(pick_list(hidden, 1, 1, 8, 3, 5, 0x6E, &result, nullptr, keys.reader(), items.data()),
              PICK_NOT_SHOWN);
    EXPECT_EQ(pick_list(h, 1, 1, 8, 3, 0, 0x6E, &result, nullptr, keys.reader(), items.data()),
              PICK_NO_ITEMS);
    EXPECT_EQ(pick_list(h, 1, 1, 8, 3, 5, 0x6E, &result, nullptr, nullptr, items.data()),
              PICK_NO_KEY_SOURCE);
    EXPECT_EQ(keys.reads, 0);
    EXPECT_EQ(result, 77);
}

// The caller passes the colour attribute and the list converts it: 1Eh is shown as 07h. Row 0 had
// the bar first and must return to 70h after Down.
TEST_F(PickListTest, MonoMapsTheHighlight) {
    g_winlib.mono_attributes = 1;
    KeyScript keys{{KEY_DOWN, KEY_ENTER}};
    int32_t result;
    pick_list(h, 1, 1, 12, 5, 20, 0x1E, &result, nullptr, keys.reader(), items.data());
    EXPECT_EQ(row_attr(1), 0x07); // 1Eh has a background of 1
    EXPECT_EQ(row_attr(0), 0x70); // the list's normal attribute again
    // g_winlib is shared by the tests, so the flag is switched off again.
    g_winlib.mono_attributes = 0;
}

} // namespace
