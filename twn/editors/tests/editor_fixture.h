// The editors on the headless screen: the archive test world (C: fixtures,
// W: working disk, Z: the host root, so that the real programs on the
// PATH have DOS names) with the main program's windows, the help and the
// editors' windows made, the settings file on W:, and key scripts whose
// @screen and @attr dumps are read back as screens.
#pragma once

#include <string>
#include <vector>

#include "twn/archive/tests/fixture.h"

namespace editor_test {

// One dump: 25 rows of 80 characters (ASCII, '?' for any other character)
// or of 80 attributes.
struct Dump {
    std::vector<std::string> text;      // @screen
    std::vector<std::vector<int>> attr; // @attr
    bool is_attr() const { return !attr.empty(); }
    char at(int row, int col) const { return text[size_t(row)][size_t(col)]; }
    int attr_at(int row, int col) const { return attr[size_t(row)][size_t(col)]; }
    // Columns [col, col + count) of a row.
    std::string cut(int row, int col, int count) const {
        return text[size_t(row)].substr(size_t(col), size_t(count));
    }
    // Whether the text appears anywhere on the screen.
    bool shows(const std::string& s) const;
};

class EditorTest : public archive_test::ArchiveTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    static void TearDownTestSuite();
    // The dumps written since the last call, in order.
    std::vector<Dump> dumps();
    // The host file of a DOS path on C: or W: (by its lower-case name).
    static std::string host_c(const std::string& name);
    // Names left in the host directory dir that start with FILE or TEST
    // (any case).
    static std::vector<std::string> leftovers(const std::string& dir);
    // The full DOS path of a program found as the program fields find it
    // ("" when it is not there).
    static std::string program(const char* name);
    // Writes an executable shell script under C:.
    static void write_script(const std::string& name, const std::string& body);
    std::string dump_path_;
};

// The key bar the editors write: the two strings interleaved.
std::string key_bar(const char* keys, const char* texts);

} // namespace editor_test
