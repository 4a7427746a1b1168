// The Duplicate Window: rows, colours, cursor, paging, sideways scrolling
// and the position mark.
#include <cstring>
#include <string>

#include "ui_fixture.h"

namespace {

// Screen row of interior row r (0..13) of the Duplicate Window.
int screen_row(int r) {
    return 10 + r;
}

std::string padded(const std::string& s, size_t n) {
    return s + std::string(n - s.size(), ' ');
}

// The text of a file row as it must appear in columns 1..78.
std::string file_row(const char* tag, const char* name, const char* member, const std::string& path,
                     const char* size) {
    return std::string(tag) + padded(name, 12) + " " + member + " " + padded(path, 35) + " " +
           std::string(10 - std::strlen(size), ' ') + size + " 03/07/05 10:30a";
}

class DupWindowTest : public UiTest {
  protected:
    void show() {
        reset_dup_view();
        draw_cursor_bar(false);
    }
    int top() const { return g_dup_view.list_top; }
    int cursor() const { return g_dup_view.cursor_row; }
};

TEST_F(DupWindowTest, RowsShowTheEntriesAndSeparators) {
    add_dup("REPORT.DOC", 1234, "DOCS");
    const uint32_t b = add_dup("REPORT.DOC", 1234, "");
    add_separator();
    const uint32_t c = add_dup("A.ZIP", 99);
    map_file(c)->set_archive_def(3);
    vm_mark_changed(g_file_store, c);
    map_file(b)->set_tagged(true);
    vm_mark_changed(g_file_store, b);
    show();

    EXPECT_EQ(text(screen_row(0), 1, 78), file_row(" ", "REPORT.DOC", " ", "C:\\DOCS\\", "1234"));
    EXPECT_EQ(text(screen_row(1), 1, 78), file_row("\x10", "REPORT.DOC", " ", "C:\\", "1234"));
    EXPECT_EQ(text(screen_row(2), 1, 78), std::string(78, ' '));
    EXPECT_EQ(text(screen_row(3), 1, 78), file_row(" ", "A.ZIP", "*", "C:\\", "99"));
    // Rows past the end are the bare image.
    EXPECT_EQ(row(screen_row(4)), RowBuilder().at(0, "│").at(79, "│").str());
    // The position mark on the first entry.
    EXPECT_EQ(ch(0, screen_row(0)), 0xC5);
}

TEST_F(DupWindowTest, CursorAndMarkColours) {
    fill_list(5);
    show();
    EXPECT_EQ(attr(1, screen_row(0)), 0x1E);
    EXPECT_EQ(attr(78, screen_row(0)), 0x1E);
    EXPECT_EQ(attr(1, screen_row(1)), 0x57);
    EXPECT_EQ(attr(0, screen_row(0)), 0x5E); // the frame keeps its colour
    EXPECT_EQ(attr(79, screen_row(0)), 0x5E);

    ASSERT_EQ(mark_current(), 1);
    draw_cursor_bar(false);
    EXPECT_EQ(attr(1, screen_row(0)), 0x9E);
    ASSERT_EQ(move_cursor(KEY_DOWN), 1);
    draw_cursor_bar(false);
    EXPECT_EQ(attr(1, screen_row(0)), 0xDE);
    EXPECT_EQ(attr(1, screen_row(1)), 0x1E);

    // Marking another file moves the mark; marking it again removes it.
    ASSERT_EQ(mark_current(), 1);
    draw_cursor_bar(false);
    EXPECT_EQ(g_dup_view.marked_index, 1);
    EXPECT_EQ(attr(1, screen_row(0)), 0x57);
    ASSERT_EQ(mark_current(), 1);
    EXPECT_EQ(g_dup_view.marked_index, NO_MARK);
}

TEST_F(DupWindowTest, SeparatorUnderTheCursorIsABlankBar) {
    fill_list(5);
    show();
    move_cursor(KEY_DOWN);
    move_cursor(KEY_DOWN);
    draw_cursor_bar(false);
    EXPECT_EQ(text(screen_row(2), 1, 78), std::string(78, ' '));
    EXPECT_EQ(attr(40, screen_row(2)), 0x1E);
    keys("Enter");
    EXPECT_EQ(mark_current(), 0); // "That's not a file !"
    EXPECT_EQ(g_dup_view.marked_index, NO_MARK);
    EXPECT_EQ(toggle_tag(), 0);
}

TEST_F(DupWindowTest, EmptyListMovesNothing) {
    show();
    for (uint16_t key : {KEY_UP, KEY_DOWN})
        EXPECT_EQ(move_cursor(key), 0);
    for (uint16_t key : {KEY_PGUP, KEY_PGDN})
        EXPECT_EQ(page(key), 0);
    EXPECT_EQ(go_home(), 0);
    EXPECT_EQ(go_end(), 0);
    EXPECT_EQ(row(screen_row(0)), RowBuilder().at(0, "│").at(79, "│").str());
}

TEST_F(DupWindowTest, ShortListStopsOnItsLastEntry) {
    fill_list(5);
    show();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(move_cursor(KEY_DOWN), 1);
    EXPECT_EQ(move_cursor(KEY_DOWN), 0);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(go_home(), 1);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(go_end(), 1);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(page(KEY_PGDN), 0);
}

TEST_F(DupWindowTest, LongListPagesAndScrolls) {
    fill_list(30);
    show();
    EXPECT_EQ(go_end(), 1);
    EXPECT_EQ(top(), 16);
    EXPECT_EQ(cursor(), 13);
    draw_cursor_bar(false);
    // Entry 29 is the 21st file (groups of two, the last group of three).
    EXPECT_EQ(text(screen_row(13), 2, 9), "A0021.TXT");
    EXPECT_EQ(ch(0, screen_row(13)), 0xC5);
    EXPECT_EQ(ch(0, screen_row(0)), 0xB3);

    EXPECT_EQ(page(KEY_PGUP), 1);
    EXPECT_EQ(top(), 2);
    EXPECT_EQ(page(KEY_PGUP), 1);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(page(KEY_PGUP), 0);

    EXPECT_EQ(page(KEY_PGDN), 1);
    EXPECT_EQ(top(), 14);
    EXPECT_EQ(page(KEY_PGDN), 1);
    EXPECT_EQ(top(), 16);
    EXPECT_EQ(page(KEY_PGDN), 0);

    // Down on the last row scrolls the interior by one line.
    go_home();
    for (int i = 0; i < 13; ++i)
        move_cursor(KEY_DOWN);
    draw_cursor_bar(false);
    EXPECT_EQ(move_cursor(KEY_DOWN), 1);
    draw_cursor_bar(false);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(cursor(), 13);
    EXPECT_EQ(text(screen_row(0), 2, 9), "A0002.TXT");
    EXPECT_EQ(text(screen_row(13), 1, 78), std::string(78, ' ')); // entry 14, a separator
    EXPECT_EQ(attr(1, screen_row(12)), 0x57);
    EXPECT_EQ(attr(1, screen_row(13)), 0x1E);
    // Up on the first row scrolls back.
    for (int i = 0; i < 13; ++i)
        move_cursor(KEY_UP);
    EXPECT_EQ(move_cursor(KEY_UP), 1);
    draw_cursor_bar(false);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(text(screen_row(0), 2, 9), "A0001.TXT");
    EXPECT_EQ(attr(1, screen_row(0)), 0x1E);
    EXPECT_EQ(attr(1, screen_row(1)), 0x57);
    EXPECT_EQ(move_cursor(KEY_UP), 0);
}

TEST_F(DupWindowTest, LongPathsScrollSideways) {
    // "C:\ABCDEFGH\IJKLMNOP\QRSTUVWX\ABCDEFG\Z\" is 40 characters.
    const std::string dir = "ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\ABCDEFG\\Z";
    const std::string path = "C:\\" + dir + "\\";
    ASSERT_EQ(path.size(), 40u);
    add_dup("ONE.TXT", 5, dir);
    add_dup("TWO.TXT", 5, dir);
    show();
    EXPECT_EQ(text(screen_row(0), 17, 35), path.substr(0, 35));
    for (int i = 0; i < 10; ++i)
        scroll_path(1);
    draw_cursor_bar(true);
    EXPECT_EQ(text(screen_row(0), 17, 35), padded(path.substr(10), 35));
    // Other rows keep their start until drawn again.
    EXPECT_EQ(text(screen_row(1), 17, 35), path.substr(0, 35));
    // Moving the cursor draws the old row from its start and resets the offset.
    EXPECT_EQ(move_cursor(KEY_DOWN), 1);
    EXPECT_EQ(g_dup_view.path_offset, 0);
    draw_cursor_bar(false);
    EXPECT_EQ(text(screen_row(0), 17, 35), path.substr(0, 35));
    EXPECT_EQ(text(screen_row(1), 17, 35), path.substr(0, 35));
}

TEST_F(DupWindowTest, OffsetIsLimitedByThePath) {
    add_dup("ONE.TXT", 5, "");
    add_dup("TWO.TXT", 5, "");
    show();
    for (int i = 0; i < 80; ++i)
        scroll_path(1);
    EXPECT_EQ(g_dup_view.path_offset, 80);
    draw_cursor_bar(true); // "C:\" is 3 characters: the offset drops to 2
    EXPECT_EQ(g_dup_view.path_offset, 2);
    EXPECT_EQ(text(screen_row(0), 17, 3), "C:\\");
    scroll_path(-1);
    scroll_path(-1);
    scroll_path(-1);
    EXPECT_EQ(g_dup_view.path_offset, 0);
}

// A path longer than a DOS path could be: cut at the left behind "...",
// so its end shows; scrolling shows it from its start to its very end.
TEST_F(DupWindowTest, PathsBeyondTheDosLimitShowTheirEnd) {
    std::string dir;
    for (int level = 0; level < 12; ++level)
        dir += (level ? "\\" : "") + std::string("LEVEL") + char('A' + level) + "X";
    const std::string path = "C:\\" + dir + "\\";
    ASSERT_EQ(path.size(), 3u + 12 * 8);
    add_dup("ONE.TXT", 5, dir);
    add_dup("TWO.TXT", 5, dir);
    show();
    EXPECT_EQ(text(screen_row(0), 17, 35), "..." + path.substr(path.size() - 32));
    EXPECT_EQ(text(screen_row(1), 17, 35), "..." + path.substr(path.size() - 32));
    scroll_path(1);
    draw_cursor_bar(true);
    EXPECT_EQ(text(screen_row(0), 17, 35), path.substr(1, 35));
    for (size_t i = 1; i < path.size() - 1; ++i)
        scroll_path(1);
    draw_cursor_bar(true);
    EXPECT_EQ(text(screen_row(0), 17, 35), padded("\\", 35));
    // The columns after the path stay where they are.
    EXPECT_EQ(text(screen_row(1), 53, 10), "         5");
}

// A directory the DOS view always reached (67 characters, 68 with its
// backslash) is shown from its start, as it always was.
TEST_F(DupWindowTest, PathsWithinTheDosLimitShowFromTheirStart) {
    std::string dir = "ABCDEFGH";
    while (dir.size() + 9 <= 64)
        dir += "\\ABCDEFGH";
    dir += "\\" + std::string(64 - dir.size() - 1, 'X');
    const std::string path = "C:\\" + dir + "\\";
    ASSERT_EQ(path.size(), 68u);
    add_dup("ONE.TXT", 5, dir);
    add_dup("TWO.TXT", 5, dir);
    show();
    EXPECT_EQ(text(screen_row(0), 17, 35), path.substr(0, 35));
}

} // namespace
