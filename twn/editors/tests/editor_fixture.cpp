/*
 * Frames each editor test with a headless screen whose dumps go to a text file under the test
 * world's root. SetUp() names that file in TWN_SCREEN and makes the windows; the test then sets a
 * key script, runs an editor and calls dumps(), which turns the file into rows of characters or
 * attributes and deletes it. The main windows and the help are kept between tests, while the
 * settings a test could have changed are set again each time.
 */
#include "editor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "twn/archive/archive.h"
#include "twn/editors/editors.h"
#include "twn/help/help.h"
#include "twn/core/state.h"
#include "twn/ui/ui.h"

namespace editor_test {

namespace fs = std::filesystem;
using archive_test::World;

bool Dump::shows(const std::string& s) const {
    for (const std::string& row : text)
        if (row.find(s) != std::string::npos) return true;
    return false;
}

void EditorTest::SetUp() {
    ArchiveTest::SetUp();
    dump_path_ = (World::root / "screens.out").string();
    std::remove(dump_path_.c_str());
    setenv("TWN_SCREEN", dump_path_.c_str(), 1);
    pc_init();
    if (g_windows.message < 0) {
        ASSERT_EQ(build_windows(), 0);
    }
    // The help is made once per process, whereas the main windows are made again whenever their
    // handle is negative, as after TearDownTestSuite().
    static bool help_made = false;
    if (!help_made) {
        ASSERT_EQ(help_init(), 0);
        help_made = true;
    }
    ASSERT_EQ(editors_init(), 0);
    g_state.batch_mode = 0; // alerts wait for their key
    std::strcpy(g_state.settings_path, "W:\\TWN.SAV");
    // Clears what an earlier test may have typed, so that screen_save starts at 0 and the
    // parameters start empty.
    std::memset(&g_compare_definition, 0, sizeof g_compare_definition);
    std::strcpy(g_compare_definition.exe, "FC.EXE");
}

void EditorTest::TearDown() {
    // Closes a listing left open under the cross; with none open the call only answers -1.
    move_cross(nullptr, nullptr);
    g_state.batch_mode = 1;
    std::remove(dump_path_.c_str());
    ArchiveTest::TearDown();
}

void EditorTest::TearDownTestSuite() {
    // The other test programs of this folder make the main windows again.
    destroy_windows();
}

std::vector<Dump> EditorTest::dumps() {
    std::ifstream in(dump_path_);
    std::vector<Dump> out;
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        // A dump counts only once its "----" line is read; rows after the last such line are
        // dropped.
        if (line != "----") {
            rows.push_back(line);
            continue;
        }
        Dump d;
        // An attribute row is 80 bytes as two hex digits each, hence 160 digits; the first row
        // decides for the whole dump.
        bool hex = !rows.empty() && rows[0].size() == 160 &&
                   rows[0].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        for (const std::string& r : rows) {
            if (hex) {
                std::vector<int> a;
                for (size_t i = 0; i + 1 < r.size(); i += 2)
                    a.push_back(std::stoi(r.substr(i, 2), nullptr, 16));
                d.attr.push_back(a);
            } else {
                std::string t;
                for (size_t i = 0; i < r.size();) {
                    unsigned char c = static_cast<unsigned char>(r[i]);
                    // The lead byte gives the length of the UTF-8 sequence, so a three-byte box
                    // character becomes one '?' and the string index stays equal to the screen
                    // column.
                    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                    t += c < 0x80 ? static_cast<char>(c) : '?';
                    i += len;
                }
                d.text.push_back(t);
            }
        }
        out.push_back(d);
        rows.clear();
    }
    in.close();
    // Without this the next call would return these dumps again.
    std::remove(dump_path_.c_str());
    return out;
}

std::string EditorTest::host_c(const std::string& name) {
    return (World::c() / name).string();
}

std::vector<std::string> EditorTest::leftovers(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        std::string up;
        for (char c : n)
            up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // rfind with position 0 tests the prefix only. The upper-case copy serves the test; the
        // name is returned as it is on disk.
        if (up.rfind("FILE", 0) == 0 || up.rfind("TEST", 0) == 0) out.push_back(n);
    }
    return out;
}

std::string EditorTest::program(const char* name) {
    char out[DOS_PATH_FIELD] = "";
    return find_program_for_field(name, out) ? out : "";
}

void EditorTest::write_script(const std::string& name, const std::string& body) {
    fs::path p = World::c() / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable.
    std::ofstream(p, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string key_bar(const char* keys, const char* texts) {
    // Blanks let the other string through: "F1" and "  -Help" give "F1-Help". Where both have a
    // character, the one from texts wins.
    std::string out(std::max(std::strlen(keys), std::strlen(texts)), ' ');
    for (size_t i = 0; keys[i]; ++i)
        if (keys[i] != ' ') out[i] = keys[i];
    for (size_t i = 0; texts[i]; ++i)
        if (texts[i] != ' ') out[i] = texts[i];
    return out;
}

} // namespace editor_test
