#include "world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/startup/startup.h"
#include "twn/store/store.h"
#include "twn/ui/ui.h"

std::filesystem::path g_report_root;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

class ReportWorld : public ::testing::Environment {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/twn_report_XXXXXX";
        g_report_root = mkdtemp(pattern);
        for (const char* d : {"c", "d", "w"})
            std::filesystem::create_directories(g_report_root / d);
        const std::string drives = "C=" + (g_report_root / "c").string() +
                                   ";D=" + (g_report_root / "d").string() +
                                   ";W=" + (g_report_root / "w").string();
        setenv("TWNDRIVES", drives.c_str(), 1);
        setenv("TWN_HEADLESS", "1", 1);
        setenv("TWNPRN", (g_report_root / "printer.out").c_str(), 1);
        dos_init();
        pc_init();
        dos_set_critical_flag(&g_state.critical_error);
        build_drive_table();
        ASSERT_EQ(build_windows(), 0);
        dos_set_drive('W' - 'A');
        dos_chdir("W:\\");
        ASSERT_EQ(create_record_stores(), 0);
        reset_scan_data();
        for (ArchiveDefinition& def : archive_definitions)
            def.enabled = 0;
        g_state.batch_mode = 1;
    }
    void TearDown() override {
        destroy_record_stores();
        std::error_code ec;
        std::filesystem::remove_all(g_report_root, ec);
    }
};

const bool registered = (::testing::AddGlobalTestEnvironment(new ReportWorld), true);

} // namespace
