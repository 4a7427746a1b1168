/*
 * Builds the world the analysis tests run in: one environment starts the DOS layer and its swap
 * drive once, and each test then starts with empty C: and D: trees and empty scan data. Helpers
 * create directory and file records, optionally with real bytes on the host, and turn the flat
 * duplicate list into groups of names.
 */
#include "fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/pc/pc.h"

std::filesystem::path AnalysisWorld::root;
DosWorld AnalysisWorld::world;

void AnalysisWorld::SetUp() {
    world.make_root("twn_analysis", "CDW");
    root = world.root;
    setenv("TWNPRN", (root / "printer.out").c_str(), 1);
    // The swap files live on their own drive, out of the way of the trees.
    world.start('W', ";U=/usr/bin");
    pc_init();
    std::filesystem::create_directories(root / "w" / "t1");
    std::filesystem::create_directories(root / "w" / "t2");
    std::strcpy(g_state.temp_dir_1, "W:\\T1");
    std::strcpy(g_state.temp_dir_2, "W:\\T2");
    std::strcpy(g_state.capture_path, "W:\\REDIR0.TWN");
    ASSERT_EQ(dos_create(g_state.capture_path, 0, &g_state.capture_handle), 0);
    g_state.batch_mode = 1;
    world.keep_state();
}

void AnalysisWorld::TearDown() {
    dos_close(g_state.capture_handle);
    world.finish();
}

namespace {
// The comma expression registers the environment during static initialisation, before the tests
// run, and yields true.
const bool registered = (::testing::AddGlobalTestEnvironment(new AnalysisWorld), true);
}

void AnalysisTest::SetUp() {
    (void)registered;
    std::error_code ec;
    for (const char* d : {"c", "d"}) {
        for (const auto& entry : std::filesystem::directory_iterator(AnalysisWorld::root / d))
            std::filesystem::remove_all(entry.path(), ec);
    }
    // (dos_init is not run again: it would close the swap files.)
    dos_set_drive('W' - 'A');
    dos_chdir("W:\\");
    AnalysisWorld::world.begin_test();
    reset_scan_data();
    root_c = root_d = 0;
}

uint32_t AnalysisTest::drive_root(char letter) {
    // Zero means the root has no record yet, so a test that calls reset_scan_data itself must also
    // zero this field. Letters other than D share root_c.
    uint32_t& root = letter == 'D' ? root_d : root_c;
    if (root == 0) {
        const char name[3] = {letter, ':', 0};
        root = new_dir_record(0, name);
    }
    return root;
}

uint32_t AnalysisTest::subdir(uint32_t parent, const char* name) {
    return new_dir_record(parent, name);
}

uint32_t AnalysisTest::add_record(uint32_t dir, const char* name, uint32_t size, char drive) {
    DosFindBlock found{};
    found.attrib = DOS_ATTR_ARCHIVE;
    // Packed DOS stamps: 10:30:00 gives 20480 + 960 = 21440, and 7 March 2005 gives 12800 + 96 + 7
    // = 12903.
    found.time = (10 << 11) | (30 << 5);
    found.date = ((2005 - 1980) << 9) | (3 << 5) | 7;
    found.size = size;
    std::strncpy(found.name, name, 12);
    // The drive reaches new_file_record through this global, so it must be set before the call.
    g_scan_drive = drive - 'A';
    return new_file_record(dir, found);
}

uint32_t AnalysisTest::add_file(uint32_t dir, const std::string& host_dir, const char* name,
                                const std::string& contents, char drive) {
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // host_dir must name the same directory as dir; nothing here checks that they agree.
    const auto folder = AnalysisWorld::root / (drive == 'D' ? "d" : "c") / host_dir;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / lower, std::ios::binary) << contents;
    return add_record(dir, name, static_cast<uint32_t>(contents.size()), drive);
}

std::vector<std::vector<std::string>> AnalysisTest::groups() const {
    std::vector<std::vector<std::string>> result;
    // Zero entries separate groups: a, b, 0, c, d gives {a, b} and {c, d}, while an empty list
    // gives no group at all.
    if (g_dup_entry_count > 0) result.emplace_back();
    for (uint32_t k = 0; k < g_dup_entry_count; ++k) {
        const uint32_t address = entry_at(g_dup_store, k);
        if (address == 0) {
            result.emplace_back();
        } else {
            result.back().push_back(map_file(address)->name);
        }
    }
    return result;
}

FileRecord AnalysisTest::record(uint32_t address) const {
    FileRecord r;
    std::memcpy(&r, map_file(address), sizeof r);
    return r;
}
