// The Pick a Definition list, the definition editor's fields and the
// FC.EXE Laws editor, driven by key scripts on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/headless/headless.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/editors/editors.h"
#include "twn/core/state.h"
#include "winlib/winlib.h"

using namespace editor_test;
using archive_test::read_file;
using archive_test::World;

namespace {

// The settings file as the values now in memory would make it, for comparison with what an editor
// really wrote.
std::string settings_bytes() {
    std::string bytes(SETTINGS_FILE_SIZE, '\0');
    settings_to_bytes(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

// The host side of W:\TWN.SAV, the path SetUp() puts in settings_path; the host name is in lower
// case.
std::string saved_settings() {
    return read_file(World::w() / "twn.sav");
}

// A definition with every field filled as the editor would leave it.
void fill(ArchiveDefinition& d, const char* title, const char* ext, const std::string& exe,
          const char* const params[4]) {
    // Initialised first, so that fields not set below do not keep values from an earlier test. The
    // strings are copied unchecked and must fit their fields.
    init_archive_definition(&d);
    std::strcpy(d.title, title);
    std::strcpy(d.extension, ext);
    for (int s = 0; s < 4; ++s) {
        std::strcpy(d.program[s].exe, exe.c_str());
        std::strcpy(d.program[s].params, params[s]);
        // The lister takes the archive alone, so slot 0 asks for one parameter and the others for
        // two. The result is stored as the order of the parameters: 1 for "%1 %2", -1 for "%2 %1".
        d.order[s] = int16_t(build_template(d.program[s].template_, params[s], s == 0 ? 1 : 2));
    }
}

// A copy of the whole text screen, 80 x 25 cells of a character and an attribute byte, which later
// drawing cannot change.
std::vector<uint8_t> video() {
    return std::vector<uint8_t>(video_memory(), video_memory() + 4000);
}

// Screen rows of the definition editor's windows.
constexpr int TOP_Y = 1, TOP_X = 25, PROG_Y = 9, PROG_X = 1;
constexpr int MESSAGE_ROW = 19;

} // namespace

// Each @screen or @attr adds one dump, numbered in script order: d[0] and d[1] show the list as
// opened, d[2] follows the first Space, d[3] the Up, d[4] the refused Space, d[5] the Down, d[6]
// End and d[7] the help. The first Esc closes the help and the second leaves the list.
TEST_F(EditorTest, PickListTogglesMovesAndWritesTheSettings) {
    std::strcpy(g_archive_definitions[0].title, "ZIP");
    // Only the lister's program is filled in here, and that is enough for Space to enable the row.
    std::strcpy(g_archive_definitions[0].program[LISTER].exe, "Z:\\USR\\BIN\\UNZIP");
    pc_headless_set_script("@screen @attr Space @screen Up @attr Space @screen Enter "
                           "Down @attr End @attr Home Down Up x F1 @screen Esc Esc");
    edit_definitions();
    auto d = dumps();
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[0].cut(4, 17, 24), "Select Archive to Define");
    // List row n stands on screen row 8 + n, so row 9 is on screen row 17.
    EXPECT_EQ(d[0].cut(8, 17, 24), "         ZIP       No   ");
    EXPECT_EQ(d[0].cut(17, 17, 24), "------------       No   ");
    // 0Fh, bright white on black, marks the current row; 70h, black on light grey, is a row at
    // rest.
    EXPECT_EQ(d[1].attr_at(8, 17), 0x0F); // row 0 is current
    EXPECT_EQ(d[1].attr_at(9, 17), 0x70);
    EXPECT_EQ(d[2].cut(8, 17, 24), "         ZIP      Yes   ");
    // Up on row 0 goes to row 9, which has no lister: it cannot be enabled.
    EXPECT_EQ(d[3].attr_at(17, 17), 0x0F);
    EXPECT_EQ(d[3].attr_at(8, 17), 0x70);
    EXPECT_TRUE(d[4].shows("You must edit the definition before enabling it."));
    EXPECT_EQ(d[4].cut(17, 17, 24), "------------       No   ");
    EXPECT_EQ(d[5].attr_at(8, 17), 0x0F);  // Down on row 9 goes to row 0
    EXPECT_EQ(d[6].attr_at(17, 17), 0x0F); // End
    EXPECT_TRUE(d[7].shows("[ Pick a Definition ]"));
    EXPECT_EQ(g_archive_definitions[0].enabled, 1);
    EXPECT_EQ(g_archive_definitions[9].enabled, 0);
    EXPECT_EQ(g_any_archive_enabled, 1);
    // Esc wrote the settings file: the ten definitions and the compare
    // program as they stand in memory.
    EXPECT_EQ(saved_settings(), settings_bytes());
    // settings_bytes() follows whatever layout settings_to_bytes() gives, so one byte is also
    // checked at a fixed file offset.
    EXPECT_EQ(uint8_t(saved_settings()[864]), 1);
}

// Each wrong entry raises an alert, Enter dismisses it, and the same field then takes the
// corrected text. The dumps d[0] to d[3] are those alerts in field order, d[4] is the refused test
// run, and d[5] is the editor just before Esc.
TEST_F(EditorTest, FieldsAreCheckedBeforeTheyAreStored) {
    const std::string unzip = program("UNZIP"), zip = program("ZIP");
    // The program fields store the full path of what they find, so real programs must be on the
    // PATH.
    if (unzip.empty() || zip.empty()) GTEST_SKIP() << "zip and unzip are not installed";
    // Taken before the editor draws anything, for the comparison at the end.
    const auto before = video();
    pc_headless_set_script(R"(
        "MyZip" Enter
        "Z*P" Enter @screen Enter "ZIP" Enter      # refused, then edited again
        Space Enter Enter                          # Enable Yes, Screen No
        "NOSUCHPROG" Enter @screen Enter "unzip" Enter
        "-v" Enter @screen Enter "-v %1" Enter
        "ZIP" Enter
        "-d %1" Enter @screen Enter "-d %1 %2" Enter
        "ZI" Down                                  # the typed text is dropped
        F2 x @screen Enter                         # the extractor is not defined yet
        @screen Esc)");
    edit_definition(0);
    auto d = dumps();
    ASSERT_EQ(d.size(), 6u);
    EXPECT_TRUE(d[0].shows("That extension is invalid."));
    EXPECT_TRUE(d[1].shows("Can't find that program. Try again."));
    EXPECT_TRUE(d[2].shows("Must specify '%1' parameter."));
    EXPECT_TRUE(d[3].shows("Must specify '%1' and '%2' parameters."));
    EXPECT_TRUE(d[4].shows("TWN is unable to run that program"));
    // The editor's own screen: shaded background, the stored values at rest.
    EXPECT_EQ(d[5].cut(TOP_Y + 1, TOP_X + 12, 14), "MyZip         ");
    EXPECT_EQ(d[5].cut(TOP_Y + 2, TOP_X + 12, 5), "ZIP  ");
    EXPECT_EQ(d[5].cut(TOP_Y + 3, TOP_X + 12, 5), "Yes  ");
    // The name was typed in lower case without a path; the field shows the full DOS path it was
    // resolved to.
    EXPECT_EQ(d[5].cut(PROG_Y + 1, PROG_X + 7, int(unzip.size())), unzip);
    // The bracket marks the field being edited. Slot s has its program on row 1 + 3s and its
    // parameters on row 2 + 3s of this window, so row 8 is the extractor's parameters, where Down
    // led.
    EXPECT_EQ(d[5].cut(PROG_Y + 8, PROG_X + 7, 1), "[");
    // The shading characters are not ASCII, so dumps() reads each as '?'.
    EXPECT_EQ(d[5].cut(24, 0, 80), std::string(80, '?'));

    const ArchiveDefinition& def = g_archive_definitions[0];
    EXPECT_STREQ(def.title, "MyZip");
    EXPECT_STREQ(def.extension, "ZIP");
    EXPECT_EQ(def.enabled, 1);
    EXPECT_EQ(def.screen_save, 0);
    EXPECT_EQ(def.program[LISTER].exe, unzip);
    EXPECT_STREQ(def.program[LISTER].params, "-v %1");
    // The template is the typed text with each %1 or %2 turned into %s; which argument comes first
    // is kept only in the order.
    EXPECT_STREQ(def.program[LISTER].template_, "-v %s");
    EXPECT_EQ(def.order[LISTER], 1);
    EXPECT_EQ(def.program[DELETER].exe, zip);
    EXPECT_STREQ(def.program[DELETER].params, "-d %1 %2");
    EXPECT_STREQ(def.program[DELETER].template_, "-d %s %s");
    EXPECT_STREQ(def.program[EXTRACTOR].exe, "");
    // Leaving puts the screen back as it was.
    EXPECT_EQ(video(), before);
}

// The editor has twelve fields, 0 to 11: title, extension, Enable, Screen, then a program and its
// parameters for each of the four slots. Up from field 0 wraps to 11 and Down from 11 wraps to 0,
// and twelve Enters from the title pass them all and reach the closing question.
TEST_F(EditorTest, UpAndDownCycleAndTheClosingQuestion) {
    const std::string zip = program("ZIP");
    if (zip.empty()) GTEST_SKIP() << "zip is not installed";
    const char* const params[4] = {"-l %1", "-d %1 %2", "-x %1 %2", "-j %1 %2"};
    fill(g_archive_definitions[2], "ZIP", "ZIP", zip, params);
    // Compared byte by byte at the end: neither the dropped "abc" nor Enter on an untouched field
    // may alter the record.
    const ArchiveDefinition kept = g_archive_definitions[2];
    pc_headless_set_script(R"(
        F2                # the title field only blips
        Up @screen @attr  # from the title to the compressor's parameters
        "abc" Down        # back to the title; the text is dropped
        @screen @attr
        Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter
        @screen n @screen Esc)");
    edit_definition(2);
    auto d = dumps();
    ASSERT_EQ(d.size(), 6u);
    // Field 11: its frame and the key bar of a program or parameter field.
    EXPECT_EQ(d[0].cut(PROG_Y + 11, PROG_X + 7, 1), "[");
    EXPECT_EQ(d[0].cut(PROG_Y + 11, PROG_X + 73, 1), "]");
    EXPECT_EQ(d[1].attr_at(PROG_Y + 11, PROG_X + 7), 0x0F);
    EXPECT_EQ(d[0].cut(PROG_Y + 13, PROG_X, 71),
              key_bar("     F1           F2               Ret                 Esc             ",
                      "       -Help        -Test Run         -Done field         -Done Define "));
    // Column 5 of the bar is the F of F1, in red on grey; column 7 starts "-Help", in black on
    // grey.
    EXPECT_EQ(d[1].attr_at(PROG_Y + 13, PROG_X + 5), 0x74);
    EXPECT_EQ(d[1].attr_at(PROG_Y + 13, PROG_X + 7), 0x70);
    // The title field: its frame and the text key bar.
    EXPECT_EQ(d[2].cut(TOP_Y + 1, TOP_X + 12, 14), "[ZIP         ]");
    EXPECT_EQ(d[3].attr_at(TOP_Y + 1, TOP_X + 12), 0x0F);
    EXPECT_EQ(d[2].cut(PROG_Y + 13, PROG_X, 71),
              key_bar("          F1               Ret                     Esc                 ",
                      "            -Help             -Done field             -Done Define     "));
    // Enter on the last field reaches the question; N goes back to the title.
    EXPECT_NE(d[4].cut(MESSAGE_ROW, 9, 62).find("Are you finished entering the fields (y/n) ?"),
              std::string::npos);
    EXPECT_EQ(d[5].cut(TOP_Y + 1, TOP_X + 12, 1), "[");
    EXPECT_EQ(std::memcmp(&kept, &g_archive_definitions[2], sizeof kept), 0);
}

// After Space, Enter wraps from the last field to the program and Up wraps back, so d[1] and d[2]
// both show the brackets around Yes.
TEST_F(EditorTest, CompareEditorAlwaysWritesTheSettings) {
    const std::string diff = program("DIFF");
    if (diff.empty()) GTEST_SKIP() << "diff is not installed";
    // Writes a file before the editor runs, so that the bytes ahead of the compare program can be
    // shown to stay the same.
    save_settings();
    const std::string before = saved_settings();
    pc_headless_set_script(R"(
        "diff" Enter
        "%1" Enter @screen Enter "%2 %1" Enter
        Space @screen Enter     # Screen Yes; Enter goes back to the program
        Up @screen @attr        # Up on the first field goes to the last
        Esc)");
    edit_compare_definition();
    auto d = dumps();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_TRUE(d[0].shows("Must specify '%1' and '%2' parameters."));
    EXPECT_EQ(d[1].cut(2, 26, 26), " Ascii Comparison Program ");
    EXPECT_EQ(d[1].cut(5, 10, 5), "[Yes]");
    EXPECT_EQ(d[1].cut(7, 1, 71),
              key_bar("     F1         Ret               Esc                 Spc              ",
                      "       -Help       -Done field       -Done Define        -Toggle Yes/No"));
    EXPECT_EQ(d[2].cut(5, 10, 5), "[Yes]");
    EXPECT_EQ(d[3].attr_at(5, 10), 0x0F);

    const std::string after = saved_settings();
    // An ASSERT, since the memcpy below would read past the end of a shorter string.
    ASSERT_EQ(after.size(), SETTINGS_FILE_SIZE);
    EXPECT_EQ(after.substr(0, 9000), before.substr(0, 9000));
    CompareDefinition saved;
    // The compare program's record starts at byte 9000; it is copied out because the string's
    // bytes need not be aligned for the struct.
    std::memcpy(&saved, after.data() + 9000, sizeof saved);
    EXPECT_EQ(std::string(saved.exe), diff);
    EXPECT_STREQ(saved.params, "%2 %1");
    EXPECT_STREQ(saved.template_, "%s %s");
    EXPECT_EQ(saved.screen_save, 1);
    // -1 records that %2 was typed before %1, which the template "%s %s" cannot show.
    EXPECT_EQ(saved.order, -1);

    // Leaving without a change writes the file too.
    std::remove((World::w() / "twn.sav").c_str());
    pc_headless_set_script("Esc");
    edit_compare_definition();
    EXPECT_EQ(saved_settings(), after);
}

TEST_F(EditorTest, ProgramSearchOrder) {
    // A name with an extension is looked up only under that name; one
    // without is tried as a host program, then .COM, then .EXE.
    archive_test::write_file("TOOL.EXE", "x");
    // Both files exist, so finding TOOL.COM for "TOOL" shows that .COM is tried before .EXE.
    archive_test::write_file("TOOL.COM", "x");
    char out[DOS_PATH_FIELD];
    ASSERT_TRUE(find_program_for_field("TOOL", out));
    EXPECT_STREQ(out, "C:\\TOOL.COM");
    ASSERT_TRUE(find_program_for_field("C:\\TOOL.EXE", out));
    EXPECT_STREQ(out, "C:\\TOOL.EXE");
    // TOOL.COM and TOOL.EXE are there, yet the given extension is not replaced by another.
    EXPECT_FALSE(find_program_for_field("TOOL.BAT", out));
    EXPECT_FALSE(find_program_for_field("", out));
    // The script has no extension and is executable, so it now comes ahead of TOOL.COM for the
    // same name.
    write_script("TOOL", "exit 0\n");
    ASSERT_TRUE(find_program_for_field("TOOL", out));
    EXPECT_STREQ(out, "C:\\TOOL");
    // A plain file without extension is no program.
    archive_test::write_file("DATA", "x");
    // Unlike the script, this file was not made executable.
    EXPECT_FALSE(find_program_for_field("DATA", out));
}
