/*
 * Sets up one DOS world for the whole test program and brings it back to the same start before
 * each test. The environment's SetUp runs once, ahead of the first test, and saves the state it
 * has built; begin_report_test() returns to that state. slurp() reads the written files from the
 * host side.
 */
#include "world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "tests/support/dos_world.h"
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
    DosWorld world;

    void SetUp() override {
        world.make_root("twn_report", "CDW");
        g_report_root = world.root;
        // Sends printer output to a host file that the tests can read.
        setenv("TWNPRN", (g_report_root / "printer.out").c_str(), 1);
        world.start('W');
        pc_init();
        build_drive_table();
        ASSERT_EQ(build_windows(), 0);
        reset_scan_data();
        g_state.batch_mode = 1;
        // Must stay last: what is set after it is not part of the saved state.
        world.keep_state();
    }
    void TearDown() override { world.finish(); }
};

ReportWorld* const g_world = new ReportWorld;
// Registers during static initialization, before the tests run. Google Test takes ownership of the
// environment and deletes it, so nothing here may.
const bool registered = (::testing::AddGlobalTestEnvironment(g_world), true);

} // namespace

void begin_report_test() {
    (void)registered;
    g_world->world.begin_test();
    reset_archive_definitions();
}
