// The command loop, the menus and the hot keys, driven by key scripts and
// checked on the screens they leave.
#include <string>

#include "twn/ui/ui_internal.h"
#include "ui_fixture.h"
#include "tests/support/cases.h"

namespace {

class CommandTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        g_state.rescan_needed = 0;
        for (auto& f : g_drives.flags)
            f = 0;
    }
    // Runs the command loop on a script that must end it.
    void run(const char* script) {
        keys(script);
        command_loop();
    }
};

TEST_F(CommandTest, EscOpensTheLastMenuAndEscLeavesIt) {
    fill_list(5);
    run("Esc @screen @attr Right @screen @attr Esc @screen Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 5u);
    // Help menu, first item highlighted, its title over the bar.
    EXPECT_EQ(s[0][1], RowBuilder().at(8, "┌" + rep("─", 18) + "┐").str());
    EXPECT_NE(s[0][2].find("│ Full Help     F1 │"), std::string::npos);
    EXPECT_NE(s[0][3].find("│ Topics    Shf-F1 │"), std::string::npos);
    EXPECT_EQ(attr_of(s[1], 8, 0), 0x0F);
    EXPECT_EQ(attr_of(s[1], 9, 2), 0x0F);  // highlighted item
    EXPECT_EQ(attr_of(s[1], 26, 2), 0x0F); // 18 cells
    EXPECT_EQ(attr_of(s[1], 9, 3), 0x70);
    EXPECT_EQ(attr_of(s[1], 28, 3), 0x08); // the shadow

    // Right: the Setup menu, same item index.
    EXPECT_NE(s[2][2].find("│ Select Disks  F2 │"), std::string::npos);
    EXPECT_NE(s[2][5].find("├──────────────────┤"), std::string::npos);
    EXPECT_NE(s[2][6].find("│ Archive Laws     │"), std::string::npos);
    EXPECT_NE(s[2][10].find("│ Snow Removal     │"), std::string::npos);
    EXPECT_EQ(attr_of(s[3], 21, 0), 0x0F);
    EXPECT_EQ(attr_of(s[3], 22, 2), 0x0F);
    EXPECT_EQ(attr_of(s[3], 23, 6), 0x74);  // the A of Archive Laws
    EXPECT_EQ(attr_of(s[3], 26, 10), 0x74); // the w of Snow Removal
    EXPECT_EQ(attr_of(s[3], 9, 0), 0x74);   // the bar is back under Help

    // Esc: menus gone, the bar restored, the Duplicate Window whole again.
    EXPECT_EQ(s[4][0], row(0));
    EXPECT_EQ(s[4][1], RowBuilder().str());
    EXPECT_EQ(g_menu.menu_mode, 0);
    EXPECT_EQ(g_menu.menu_index, 1);
    EXPECT_EQ(g_state.keep_running, 0);
}

TEST_F(CommandTest, MenuItemRunsItsCommandAndTheMenuOpensAgain) {
    // Setup, Scan Mode (F4): the list, two down, Enter.
    run("Alt-S Down Down Enter @screen Down Down Enter @screen Esc Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[0][7].find(" Scan Modes "), std::string::npos);
    EXPECT_NE(s[0][8].find(" Duplicate Names"), std::string::npos);
    EXPECT_NE(s[0][14].find(" 1st 2 Name letters"), std::string::npos);
    EXPECT_EQ(g_state.scan_mode, 2);
    // The Setup menu is open again on its Scan Mode item, and the new mode shows.
    EXPECT_NE(s[1][4].find("│ Scan Mode     F4 │"), std::string::npos);
    EXPECT_EQ(text(6, 39, 12), "FAST ALIAS  ");
}

TEST_F(CommandTest, ScanModeListKeepsTheModeOnEsc) {
    g_state.scan_mode = 1;
    run("F4 Down Esc Alt-X y");
    EXPECT_EQ(g_state.scan_mode, 1);
    EXPECT_EQ(text(6, 39, 12), "EQUAL LENGTH");
}

TEST_F(CommandTest, ExitQuestion) {
    run("Alt-X @screen n @screen Alt-X Y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[0][19].find("Are you sure you want to EXIT TWN (y/N) ?"), std::string::npos);
    EXPECT_EQ(s[1][19].find("Are you sure"), std::string::npos);
    EXPECT_EQ(g_state.keep_running, 0);
    EXPECT_EQ(g_state.rescan_needed, 0);
}

TEST_F(CommandTest, BatchModeAnswersTheExitQuestionItself) {
    g_state.batch_mode = 1;
    queue_key(KEY_ESC);
    queue_key(KEY_ALT_X);
    keys(""); // a key read from the script would end the run
    command_loop();
    EXPECT_EQ(g_state.keep_running, 0);
}

TEST_F(CommandTest, TagMovesDownAndUntagAllClearsEveryTag) {
    fill_list(5);
    const uint32_t first = entry_at(g_dup_store, 0);
    run("T T @screen U @screen Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0][10].substr(3, 3 + 9), "►A0001.TXT");
    EXPECT_EQ(s[0][11].substr(3, 3 + 9), "►A0002.TXT");
    EXPECT_EQ(s[1][10].substr(3, 10), " A0001.TXT");
    EXPECT_EQ(s[1][11].substr(3, 10), " A0002.TXT");
    EXPECT_EQ(g_tagged_count, 0);
    EXPECT_FALSE(map_file(first)->tagged());
    EXPECT_EQ(g_dup_view.cursor_row, 2);
}

TEST_F(CommandTest, TagOnTheLastEntryStaysThere) {
    fill_list(2);
    run("End T Alt-X y");
    EXPECT_EQ(g_dup_view.cursor_row, 1);
    EXPECT_TRUE(map_file(entry_at(g_dup_store, 1))->tagged());
    EXPECT_EQ(g_tagged_count, 1);
}

TEST_F(CommandTest, MarkColoursThroughTheLoop) {
    fill_list(5);
    run("F6 Down @attr Up @attr Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(attr_of(s[0], 1, 10), 0xDE);
    EXPECT_EQ(attr_of(s[0], 1, 11), 0x1E);
    EXPECT_EQ(attr_of(s[1], 1, 10), 0x9E);
    EXPECT_EQ(attr_of(s[1], 1, 11), 0x57);
}

TEST_F(CommandTest, MessagesOfTheToggleAndListCommands) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"N @screen Enter Alt-X y", "Sounds are now OFF"},
        {"W @screen Enter Alt-X y", "Snow removal is now ON"},
        {"U @screen Enter Alt-X y", "No duplicate files in list.  Function cancelled."},
        {"F6 @screen Enter Alt-X y", "No duplicate files in list.  Function cancelled."},
        {"F5 @screen Enter Alt-X y", "A disk drive must be selected to begin processing"},
        {"R @screen Enter Alt-X y", "No output available"}, // no capture file yet
    };
    g_state.capture_path[0] = 0;
    for_each_case(cases, &Case::script, [&](const Case& c) {
        std::error_code ec;
        std::filesystem::remove(UiWorld::screen_file, ec);
        g_state.keep_running = 1;
        run(c.script);
        const auto s = screens();
        ASSERT_EQ(s.size(), 1u) << c.script;
        EXPECT_NE(s[0][12].find(c.message), std::string::npos) << c.script << "\n" << s[0][12];
    });
    EXPECT_EQ(g_state.sounds_on, 0);
    EXPECT_EQ(g_winlib.snow_removal, 1);
    g_winlib.snow_removal = 0;
}

TEST_F(CommandTest, UntagWithoutTaggedFiles) {
    fill_list(2);
    run("u @screen Enter Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0][12].find("No files have been tagged.  Function cancelled."), std::string::npos);
}

TEST_F(CommandTest, BeginScanReturnsWithADriveSelected) {
    g_drives.flags[2] = DRIVE_SCANNABLE;
    run("F5");
    EXPECT_EQ(g_state.rescan_needed, 1);
    EXPECT_EQ(g_state.keep_running, 1);
}

TEST_F(CommandTest, ResortWithoutAScanActsAsBeginScan) {
    g_state.rescan_needed = 1;
    run("Shift-F5 @screen Enter Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0][12].find("A disk drive must be selected"), std::string::npos);
}

TEST_F(CommandTest, ResortAfterAScanClearsTagsAndReturns) {
    fill_list(2);
    const uint32_t first = entry_at(g_dup_store, 0);
    map_file(first)->set_tagged(true);
    vm_mark_changed(g_file_store, first);
    run("Shift-F5");
    EXPECT_EQ(g_state.rescan_needed, 0);
    EXPECT_FALSE(map_file(first)->tagged());
}

TEST_F(CommandTest, CtrlLettersLogDrives) {
    g_drives.flags[2] = DRIVE_AVAILABLE;
    run("Ctrl-B Ctrl-A Ctrl-C Alt-X y");
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(text(3, 65, 1), "C");
}

TEST_F(CommandTest, CursorKeysThroughTheLoop) {
    fill_list(30);
    run("End @screen PgUp Home Right Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(g_dup_view.list_top, 0);
    EXPECT_EQ(g_dup_view.cursor_row, 0);
    EXPECT_NE(s[0][23].find("A0021.TXT"), std::string::npos);
    EXPECT_EQ(s[0][23].substr(0, 3), "┼");
}

TEST_F(CommandTest, BeginScanFromTheRunMenuReopensTheMenu) {
    g_drives.flags[2] = DRIVE_SCANNABLE;
    run("Alt-R Enter");
    EXPECT_EQ(g_state.rescan_needed, 1);
    EXPECT_EQ(g_menu.menu_mode, 1);
    // The main loop scans and enters the loop again: the Run menu is back.
    g_state.rescan_needed = 0;
    run("@screen Esc Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0][2].find("│ Begin Scan    F5 │"), std::string::npos);
    EXPECT_NE(s[0][3].find("│ Resort    Shf-F5 │"), std::string::npos);
}

TEST_F(CommandTest, DiskStatsFromTheMenuLogsTheDriveAndLeavesTheMenus) {
    g_drives.flags[2] = DRIVE_AVAILABLE;
    // Analyze: Up wraps to See Results, Up again is Disk Stats (the separator
    // is skipped going down, so two Ups from the first item).
    run("Alt-A Up Up Enter Enter Alt-X y");
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(g_menu.menu_mode, 0);
    EXPECT_EQ(g_menu.item_index, 12);
}

TEST_F(CommandTest, FirstEntryDrawsNoCursorBarUntilAKey) {
    fill_list(5);
    run("@attr Down @attr Alt-X y");
    run("@attr Alt-X y"); // a later entry, after a scan: the bar at the top
    const auto s = screens();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(attr_of(s[0], 1, 10), 0x57);
    EXPECT_EQ(attr_of(s[1], 1, 11), 0x1E);
    EXPECT_EQ(attr_of(s[2], 1, 10), 0x1E);
}

TEST_F(CommandTest, ScanModeListTakesTheHighlightAndReopensOnIt) {
    pick_list_forget();
    g_state.scan_mode = 0;
    // The second F4 starts on the item the first was left on, so its Enter
    // keeps FastAlias rather than going back to the first mode.
    run("F4 Down Down Enter @screen F4 Enter Alt-X y");
    const auto s = screens();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0][6].substr(s[0][6].find("Mode :") + 7, 12), "FAST ALIAS  ");
    EXPECT_EQ(g_state.scan_mode, 2);
}

// The result codes of the two compare commands and the alerts they give.
TEST(CompareMessages, EveryCodeOfBothCommands) {
    const char* const EMPTY = "No duplicate files in list.  Function cancelled.";
    struct Case {
        int code;
        const char* bin;
        const char* fc;
    } cases[] = {
        {0, "Files are the same.", nullptr},
        {1, "Files are not equal.", nullptr},
        {2, "That's not a file !", "That's not a file !"},
        {3, "Problem extracting marked file.", "Problem extracting marked file."},
        {4, "Problem extracting current file.", "Problem extracting current file."},
        {5, "Not enough memory.", "Not enough memory."},
        {6, "No file is marked.", "No file is marked."},
        {7, "Why compare a file to itself ?", "Why compare a file to itself ?"},
        {8, "Different size files can't be the same.", nullptr},
        {9, "Can't open marked file.", nullptr},
        {10, "Can't open current file.", nullptr},
        {11, EMPTY, EMPTY},
        {12, nullptr, "FC.EXE produced no results."},
        {13, nullptr, "Problem running FC.EXE. Check FC.EXE Laws under setup."},
        {-1, nullptr, nullptr},
        {14, nullptr, nullptr},
    };
    for_each_case(cases, &Case::code, [&](const Case& c) {
        const char* bin = byte_compare_message(c.code);
        const char* fc = text_compare_message(c.code);
        EXPECT_STREQ(bin ? bin : "(none)", c.bin ? c.bin : "(none)") << c.code;
        EXPECT_STREQ(fc ? fc : "(none)", c.fc ? c.fc : "(none)") << c.code;
    });
}

} // namespace
