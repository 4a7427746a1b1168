// The main screen, the message and alert boxes, the progress window and the
// key reader, checked on the headless screen.
#include <cstring>
#include <string>

#include "ui_fixture.h"

namespace {

// row() gives UTF-8 while text() gives the raw bytes of video memory, so the same vertical line is
// written "│" for one and \xb3 for the other.
TEST_F(UiTest, MainScreenLayout) {
    EXPECT_EQ(row(0), RowBuilder()
                          .at(9, "Help")
                          .at(22, "Setup")
                          .at(38, "Run")
                          .at(51, "Analyze")
                          .at(67, "Exit")
                          .str());
    // The first letter of each menu word has its own colour; the column after the H of Help checks
    // that the rest of the word doesn't share it.
    for (int col : {9, 22, 38, 51, 67})
        EXPECT_EQ(attr(col, 0), 0x74) << col;
    EXPECT_EQ(attr(10, 0), 0x70);

    EXPECT_EQ(row(2), RowBuilder()
                          .at(0, "┌" + rep("─", 6) + " Scan Stats " + rep("─", 7) + "┐")
                          .at(32, " TWN 3.11s ")
                          .at(56, "┌" + rep("─", 3) + " Selected Disk " + rep("─", 4) + "┐")
                          .str());
    // The title piece starts with a blank at column 32, so column 33 is its first visible letter.
    EXPECT_EQ(attr(33, 2), 0x0B);
    EXPECT_EQ(text(3, 0, 27), "\xb3 Directys : 0     " + std::string(7, ' ') + "\xb3");
    EXPECT_EQ(text(4, 2, 12), "Files    : 0");
    EXPECT_EQ(text(5, 2, 12), "DupFiles : 0");
    EXPECT_EQ(text(6, 2, 12), "DupBytes : 0");
    EXPECT_EQ(text(3, 58, 8), "Disk : W");
    EXPECT_EQ(text(6, 58, 6), "Dups :");
    // The count in the disk box is right-aligned in 13 cells, unlike the left-aligned counters of
    // the statistics box.
    EXPECT_EQ(text(6, 65, 13), "            0");
    EXPECT_EQ(text(5, 30, 23), "\xb3 Mask : *.*          \xb3");
    EXPECT_EQ(text(6, 30, 23), "\xb3 Mode : EQUAL NAMES  \xb3");

    EXPECT_EQ(row(9), RowBuilder()
                          .at(0, "┌" + rep("─", 78) + "┐")
                          .at(2, " File Name ")
                          .at(16, " Path ")
                          .at(58, " Size ")
                          .at(65, " Date ")
                          .at(72, " Time ")
                          .str());
    EXPECT_EQ(row(24), RowBuilder()
                           .at(0, "└" + rep("─", 78) + "┘")
                           .at(22, " <PgUp> <PgDn> <Home> <End> <↑↓←→> ")
                           .str());
    EXPECT_EQ(attr(0, 9), 0x5E);
    EXPECT_EQ(attr(40, 15), 0x5E);
}

TEST_F(UiTest, StatusFieldsShowTheCounters) {
    g_dir_count = 1234;
    g_file_count = 1234567;
    g_dup_file_count = 65535;
    g_dup_bytes = 4294967295u;
    std::strcpy(g_state.scan_mask, "*.EXE");
    g_state.scan_mode = 14;
    // The counters are plain globals; the screen shows their new values only after this call.
    refresh_status();
    EXPECT_EQ(text(3, 13, 6), "1,234 ");
    EXPECT_EQ(text(4, 13, 13), "1,234,567    ");
    EXPECT_EQ(text(5, 13, 6), "65,535");
    EXPECT_EQ(text(6, 13, 13), "4,294,967,295");
    EXPECT_EQ(text(5, 39, 12), "*.EXE       ");
    EXPECT_EQ(text(6, 39, 12), "NAME 10     ");
    // Past 32 bits the sum goes on; past the field's digits, with a unit.
    g_dup_bytes = 5368709120ull * 3;
    refresh_status();
    // The sum is 16,106,127,360, which is 14 characters for a field of 13, so it shows as 15 times
    // 2^30. The trailing blanks prove that the longer number drawn before is wiped.
    EXPECT_EQ(text(6, 13, 13), "15.0 GB      ");
    // A disk holds more than 65,535 directories: the count goes on.
    g_dir_count = 1234567;
    refresh_status();
    EXPECT_EQ(text(3, 13, 13), "1,234,567    ");
}

TEST_F(UiTest, MessageBoxCentresItsText) {
    show_message("Building file list.  Please wait...");
    EXPECT_EQ(text(17, 9, 62), "\xc9" + std::string(60, '\xcd') + "\xbb");
    // The box is 62 cells wide from column 9 and the text has 35 characters, so it starts at 9 +
    // 13 = 22; an odd remainder goes to the right.
    const int col = 9 + (62 - 35) / 2;
    EXPECT_EQ(text(19, col, 35), "Building file list.  Please wait...");
    EXPECT_EQ(attr(col, 19), 0x0F);
    EXPECT_EQ(attr(9, 17), 0x17);
    // An empty text only hides the box.
    show_message("");
    EXPECT_EQ(text(19, col, 35), std::string(35, ' '));
    show_message("x");
    show_message();
    // One character is centred at 9 + 61 / 2 = 39, and a call without an argument must clear it as
    // an empty text does.
    EXPECT_EQ(ch(39, 19), ' ');
}

TEST_F(UiTest, AlertWaitsForAKeyAndShowsTheLastSixtyCharacters) {
    const std::string long_text = std::string(10, '#') + std::string(50, 'a') + "0123456789";
    // The script has to be in place before alert() blocks on the keyboard. It captures the screen
    // while the box is up, then Enter closes the box.
    keys("@screen Enter");
    alert(long_text.c_str());
    const auto shot = screens();
    ASSERT_EQ(shot.size(), 1u);
    const std::string shown = long_text.substr(10);
    // The text has 70 characters, so the ten # are cut. Frame lines directly on both sides show
    // that exactly 60 remain.
    EXPECT_NE(shot[0][12].find("║" + shown + "║"), std::string::npos) << shot[0][12];
    EXPECT_NE(shot[0][14].find("[ Hit any key to continue ]"), std::string::npos);
    // The box is gone afterwards: the Duplicate Window shows again.
    EXPECT_EQ(row(12), RowBuilder().at(0, "│").at(79, "│").str());
}

TEST_F(UiTest, AlertDoesNotWaitInBatchMode) {
    g_state.batch_mode = 1;
    alert("Problem writing X"); // no key script: a read would end the run
    EXPECT_EQ(row(12), RowBuilder().at(0, "│").at(79, "│").str());
}

TEST_F(UiTest, ProgressBarAndTimeEstimate) {
    start_progress();
    EXPECT_EQ(text(10, 14, 52).substr(0, 1), "\xda");
    EXPECT_EQ(text(13, 27, 25), "Time remaining - 00:00:00");
    // The bar is 50 cells, columns 15 to 64 of row 11, so one cell stands for two percent.
    EXPECT_EQ(text(11, 15, 50), std::string(50, '\xfa'));

    // Nothing done yet: no estimate, but the first bar cell.
    g_progress_total = 100;
    update_progress();
    EXPECT_EQ(text(13, 44, 8), "00:00:00");
    EXPECT_EQ(ch(15, 11), 0xB4);
    EXPECT_EQ(attr(15, 11), 0x4D);

    // Half done after 2 hours: 2 hours remain.
    const uint32_t two_hours = 2 * 65520;
    g_progress_done = 50;
    set_elapsed_ticks(two_hours);
    update_progress();
    EXPECT_EQ(text(13, 44, 8), "02:00:00");
    // Half of the total fills 25 cells, columns 15 to 39. The head stands at column 40, and column
    // 41 is still an empty cell.
    EXPECT_EQ(text(11, 15, 26), std::string(25, '\xc4') + "\xb4");
    EXPECT_EQ(ch(41, 11), 0xFA);

    // A quarter of the rate: the estimate moves a quarter of the way.
    g_progress_done = 25;
    set_elapsed_ticks(two_hours);
    update_progress();
    EXPECT_EQ(text(13, 44, 8), "03:00:00");
    end_progress();
}

TEST_F(UiTest, ProgressShowsDashesBeyondSixtyHours) {
    g_country.time_sep = '.';
    start_progress();
    g_progress_total = 1000000;
    g_progress_done = 1;
    // One unit of a million took 1000 ticks, so the rest needs roughly 15,000 hours. The dashes
    // still use the country's time separator.
    set_elapsed_ticks(1000);
    update_progress();
    EXPECT_EQ(text(13, 44, 8), "--.--.--");
    end_progress();
}

TEST_F(UiTest, ProgressMessageIsCentred) {
    start_progress();
    progress_message("%s", "PHOTOS");
    EXPECT_EQ(text(12, 14 + (52 - 6) / 2, 6), "PHOTOS");
    progress_message("%s", "");
    // An empty message clears all 50 cells inside the frame, so nothing of a longer earlier
    // message stays.
    EXPECT_EQ(text(12, 15, 50), std::string(50, ' '));
    end_progress();
}

TEST_F(UiTest, EscDuringProgressAbortsAndEndsBatchMode) {
    g_state.batch_mode = 1;
    // This key waits in the queue when Esc arrives. The abort must drop it, or it would be read as
    // the next command after the batch has been stopped.
    queue_key(KEY_F9);
    start_progress();
    g_progress_total = 10;
    keys("!Esc");
    update_progress();
    EXPECT_EQ(g_state.abort_requested, 1);
    EXPECT_EQ(g_state.batch_mode, 0);
    EXPECT_FALSE(key_queue_waiting());
    end_progress();
}

TEST_F(UiTest, ReadKeyDrainsTheQueueThenConvertsKeys) {
    // The queued code comes out first and unchanged; only then is the key script read.
    queue_key(0x1234);
    keys("F1 a Ctrl-C Enter Alt-X Ctrl-Left Shift-F5 Esc");
    EXPECT_EQ(read_key(), 0x1234);
    EXPECT_EQ(read_key(), KEY_F1);
    EXPECT_EQ(read_key(), 'a');
    // Ctrl-C is character 3 and arrives as 0x8000 + 3, while Ctrl-Left below gives 0x8000 with
    // nothing in the low part.
    EXPECT_EQ(read_key(), 0x8003);
    EXPECT_EQ(read_key(), KEY_ENTER);
    EXPECT_EQ(read_key(), KEY_ALT_X);
    EXPECT_EQ(read_key(), 0x8000);
    EXPECT_EQ(read_key(), KEY_SHIFT_F5);
    EXPECT_EQ(read_key(), KEY_ESC);
}

} // namespace
