/*
 * Sets up one world of drives and windows for the whole test program and brings it back to a fresh
 * main screen before each test. UiWorld runs once around all tests, and UiTest::SetUp rebuilds the
 * windows and clears the scan data every time. Tests then fill the duplicate list through add_dup
 * and add_separator, which keep the global counters in step with the stored entries. They read the
 * result from video memory or from the captures that the key script writes to a file.
 */
#include "ui_fixture.h"
#include "platform/headless/headless.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

std::filesystem::path UiWorld::root;
std::filesystem::path UiWorld::screen_file;
DosWorld UiWorld::world;

void UiWorld::SetUp() {
    world.make_root("twn_ui", "CW");
    root = world.root;
    screen_file = root / "screens.txt";
    setenv("TWN_SCREEN", screen_file.c_str(), 1);
    world.start('W');
    pc_init();
    ASSERT_EQ(build_windows(), 0);
    world.keep_state();
}

void UiWorld::TearDown() {
    destroy_windows();
    world.finish();
}

namespace {
// The comma expression registers the environment during static initialisation, before the tests
// run. GoogleTest takes ownership of the object, so it isn't deleted here.
const bool registered = (::testing::AddGlobalTestEnvironment(new UiWorld), true);
}

void UiTest::SetUp() {
    (void)registered;
    UiWorld::world.begin_test();
    g_dup_view = DupView{};
    g_menu = MenuState{};
    g_tagged_count = 0;
    pc_headless_set_script("");
    dos_set_drive('W' - 'A');
    dos_chdir("W:\\");
    // Whatever a test left shown goes, then the main screen is built afresh.
    destroy_windows();
    ASSERT_EQ(build_windows(), 0);
    reset_scan_data();
    setup_main_screen();
    root_dir = 0;
    dirs.clear();
    std::error_code ec;
    // Removes captures left by earlier tests, so screens() returns only those of the current one.
    std::filesystem::remove(UiWorld::screen_file, ec);
}

// Returns the record of a directory and creates missing levels on the way, so files of one
// directory share a record. For "ONE\SUB" it finds or makes "ONE", then "ONE\SUB" below it.
// Address 0 means "none yet". A trailing backslash would add a level with an empty name.
uint32_t UiTest::dir_record(const std::string& dir) {
    if (root_dir == 0) root_dir = new_dir_record(0, "C:");
    if (dir.empty()) return root_dir;
    for (const auto& d : dirs)
        if (d.first == dir) return d.second;
    // One level per backslash-separated part.
    uint32_t parent = root_dir;
    std::string so_far;
    size_t start = 0;
    while (start <= dir.size()) {
        size_t end = dir.find('\\', start);
        if (end == std::string::npos) end = dir.size();
        const std::string part = dir.substr(start, end - start);
        // The key is the path so far, not the part alone, so equal names under different parents
        // get separate records.
        so_far += (so_far.empty() ? "" : "\\") + part;
        uint32_t found = 0;
        for (const auto& d : dirs)
            if (d.first == so_far) found = d.second;
        if (!found) {
            found = new_dir_record(parent, part.c_str());
            dirs.emplace_back(so_far, found);
        }
        parent = found;
        start = end + 1;
    }
    return parent;
}

uint32_t UiTest::add_dup(const char* name, uint32_t size, const std::string& dir) {
    DosFindBlock found{};
    found.attrib = DOS_ATTR_ARCHIVE;
    // DOS packed form: 10:30 here, and 7 March 2005 in the date below, the same for every file.
    found.time = (10 << 11) | (30 << 5);
    found.date = ((2005 - 1980) << 9) | (3 << 5) | 7;
    found.size = size;
    std::strncpy(found.name, name, 12);
    // Drives count from A: as 0, so 2 is C:, the index its bytes are added under below.
    g_scan_drive = 2;
    const uint32_t address = new_file_record(dir_record(dir), found);
    append_entry(g_dup_store, address);
    ++g_dup_entry_count;
    ++g_dup_file_count;
    g_dup_bytes += size;
    g_dup_bytes_by_drive[2] += size;
    return address;
}

// A separator is an entry with address 0. It counts as an entry but not as a file.
void UiTest::add_separator() {
    append_entry(g_dup_store, 0);
    ++g_dup_entry_count;
}

void UiTest::fill_list(int entries) {
    int in_group = 0, n = 0;
    for (int i = 0; i < entries; ++i) {
        // Six entries give two files, a separator and three files; five end evenly with a group of
        // two.
        if (in_group == 2 && i != entries - 1) { // no separator after the last group
            add_separator();
            in_group = 0;
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "A%04d.TXT", ++n % 10000);
        add_dup(name, 100, "");
        ++in_group;
    }
}

std::string UiTest::row(int r) {
    std::string all;
    pc_headless_screen_text(&all);
    size_t start = 0;
    for (int i = 0; i < r; ++i)
        start = all.find('\n', start) + 1;
    const size_t end = all.find('\n', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Each cell is two bytes, the character and then its attribute, with 80 cells to a row.
std::string UiTest::text(int r, int col, int n) {
    std::string out;
    const uint8_t* v = pc_video();
    for (int c = col; c < col + n; ++c)
        out += char(v[(r * 80 + c) * 2]);
    return out;
}

// Column comes first here and in ch(), whereas text() takes the row first.
uint8_t UiTest::attr(int col, int r) {
    return pc_video()[(r * 80 + col) * 2 + 1];
}
uint8_t UiTest::ch(int col, int r) {
    return pc_video()[(r * 80 + col) * 2];
}

std::vector<std::vector<std::string>> UiTest::screens() {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(UiWorld::screen_file);
    std::string line;
    std::vector<std::string> current;
    while (std::getline(in, line)) {
        // This line closes a screen; lines after the last one are not returned. A missing file
        // gives an empty result.
        if (line == "----") {
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return out;
}

void UiTest::keys(const char* script) {
    pc_headless_set_script(script);
}
