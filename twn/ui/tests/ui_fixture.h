// A small world for the main-screen tests: drive C: and a working drive W:
// on temporary host directories, the paged stores, the headless screen with
// every window of the main screen, and helpers that build a duplicate list
// and read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "tests/support/dos_world.h"
#include "twn/startup/startup.h"
#include "twn/store/store.h"
#include "twn/ui/ui.h"
#include "winlib/winlib.h"

namespace ui_test {

inline std::string rep(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A row of blanks with pieces of UTF-8 text at given columns (each piece's
// characters counted as cells).
struct RowBuilder {
    std::vector<std::string> cells = std::vector<std::string>(80, " ");
    RowBuilder& at(int col, const std::string& utf8) {
        for (size_t i = 0; i < utf8.size();) {
            size_t n = 1;
            const unsigned char c = utf8[i];
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            if (col >= 0 && col < 80) cells[col] = utf8.substr(i, n);
            ++col;
            i += n;
        }
        return *this;
    }
    std::string str() const {
        std::string out;
        for (const auto& c : cells)
            out += c;
        return out;
    }
};

// One attribute of a screen written by "@attr" (25 rows of 80 hex pairs).
inline uint8_t attr_of(const std::vector<std::string>& shot, int col, int row) {
    return uint8_t(std::stoi(shot[row].substr(col * 2, 2), nullptr, 16));
}

} // namespace ui_test
using namespace ui_test;

class UiWorld : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
    static std::filesystem::path root;
    static std::filesystem::path screen_file;
    static DosWorld world;
};

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // A file record in directory dir (a path under C:, "" for the root),
    // appended to the duplicate list.
    uint32_t add_dup(const char* name, uint32_t size, const std::string& dir = "");
    // A group separator in the duplicate list.
    void add_separator();
    // `entries` entries: files in groups of two (A0001.TXT, A0002.TXT,
    // separator, ...), the last group taking a third file rather than
    // ending the list with a separator.
    void fill_list(int entries);

    // Screen row r as UTF-8 text (80 characters).
    static std::string row(int r);
    // Characters [col, col + n) of screen row r.
    static std::string text(int r, int col, int n);
    static uint8_t attr(int col, int r);
    static uint8_t ch(int col, int r);
    // The screens written by "@screen" tokens so far, each 25 rows.
    static std::vector<std::vector<std::string>> screens();
    // Replaces the rest of the key script.
    static void keys(const char* script);

  private:
    uint32_t dir_record(const std::string& dir);
    uint32_t root_dir = 0;
    std::vector<std::pair<std::string, uint32_t>> dirs;
};
