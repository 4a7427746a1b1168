// The Write File List dialog on the headless screen, driven by key scripts:
// the checks of the name, the existing-file question, append with a form
// feed, and leaving with Esc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/headless/headless.h"
#include "platform/pc/pc.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/report/report.h"
#include "twn/startup/startup.h"
#include "twn/store/store.h"
#include "twn/ui/ui.h"

#include "world.h"

namespace fs = std::filesystem;

namespace {

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        begin_report_test();
        dos_set_drive(2);
        dos_chdir("C:\\");
        g_state.start_disk = 2;
        g_state.start_dir[0] = 0;
        reset_scan_data();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(g_report_root / "c")) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(e.path(), ec);
        }
        std::strcpy(g_report.list_name, "TWNLIST.LOG");
        g_state.batch_mode = 0; // alerts wait for a key from the script
    }
    // Runs the command on the script; every script ends inside the command.
    void run(const char* script) {
        pc_headless_set_script(script);
        write_list_command();
    }
};

bool is_report(const std::string& text) {
    return text.find(" GEMINATOR - V3.11s ") != std::string::npos &&
           text.find("NO DUPLICATE FILES IN LIST") != std::string::npos;
}

} // namespace

TEST_F(DialogTest, NewNameIsCreatedInTheStartDirectory) {
    run("\"NEW.LOG\" Enter");
    EXPECT_STREQ(g_report.list_name, "NEW.LOG");
    EXPECT_TRUE(is_report(slurp(g_report_root / "c" / "new.log")));
}

TEST_F(DialogTest, EscLeavesWithoutWriting) {
    run("\"OTHER.LOG\" Esc");
    EXPECT_FALSE(fs::exists(g_report_root / "c" / "other.log"));
    EXPECT_FALSE(fs::exists(g_report_root / "c" / "twnlist.log"));
}

TEST_F(DialogTest, WildcardsAndEmptyNamesAreEditedAgain) {
    // "*.LOG" is refused; the next edit replaces it with "OK.LOG".
    run("\"*.LOG\" Enter \"OK.LOG\" Enter");
    EXPECT_TRUE(is_report(slurp(g_report_root / "c" / "ok.log")));
    EXPECT_EQ(std::distance(fs::directory_iterator(g_report_root / "c"), fs::directory_iterator()),
              1);
}

TEST_F(DialogTest, DirectoryAndReadOnlyNamesAreRefused) {
    fs::create_directories(g_report_root / "c" / "dir");
    std::ofstream(g_report_root / "c" / "ro.log") << "keep";
    ASSERT_EQ(dos_set_attr("C:\\RO.LOG", DOS_ATTR_READONLY), 0);
    // Each refusal shows an alert (one key), then the field again.
    run("\"DIR\" Enter Space \"RO.LOG\" Enter Space Esc");
    EXPECT_EQ(slurp(g_report_root / "c" / "ro.log"), "keep");
    EXPECT_STREQ(g_report.list_name, "RO.LOG");
}

TEST_F(DialogTest, ExistingFileAppendWriteOverOrReEnter) {
    std::ofstream(g_report_root / "c" / "old.log") << "old text";
    // An unknown answer blips; R goes back to the field, then Esc.
    run("\"OLD.LOG\" Enter x R Esc");
    EXPECT_EQ(slurp(g_report_root / "c" / "old.log"), "old text");
    run("\"OLD.LOG\" Enter a");
    const std::string appended = slurp(g_report_root / "c" / "old.log");
    ASSERT_GT(appended.size(), 9u);
    EXPECT_EQ(appended.substr(0, 9), "old text\f");
    EXPECT_TRUE(is_report(appended.substr(9)));
    run("\"OLD.LOG\" Enter W");
    const std::string over = slurp(g_report_root / "c" / "old.log");
    EXPECT_EQ(over.find("old text"), std::string::npos);
    EXPECT_TRUE(is_report(over));
}

TEST_F(DialogTest, UnopenablePathIsReportedAndEditedAgain) {
    run("\"NODIR\\X.LOG\" Enter Space \"GOOD.LOG\" Enter");
    EXPECT_TRUE(fs::exists(g_report_root / "c" / "good.log"));
    EXPECT_FALSE(fs::exists(g_report_root / "c" / "nodir"));
}
