// The results browser on the headless screen: lines ending with CR LF, LF
// or CR, the stop at an empty line, and moving down and up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "twn/archive/shell.h"
#include "twn/ui/ui.h"

namespace {

class Results : public ::testing::Test {
  protected:
    void SetUp() override {
        // The other tests of this program set up their own drives: keep
        // what was there and put it back afterwards.
        for (const char* name : {"TWNDRIVES", "TWN_HEADLESS", "TWN_SCREEN"}) {
            const char* v = std::getenv(name);
            // The value is copied because later setenv calls may invalidate the pointer from
            // getenv. The flag tells a variable that was unset from one that was set to an empty
            // string.
            saved_.push_back({name, v ? v : "", v != nullptr});
        }
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
        char tmpl[] = "/tmp/twnresults.XXXXXX";
        dir_ = mkdtemp(tmpl);
        // The environment is filled in before dos_init and pc_init run, so that both start with
        // this test's drive and headless settings.
        setenv("TWNDRIVES", ("C=" + dir_).c_str(), 1);
        setenv("TWN_HEADLESS", "1", 1);
        dump_ = dir_ + "/screens.out";
        setenv("TWN_SCREEN", dump_.c_str(), 1);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        dos_init();
        pc_init();
        // The static flag lets the windows be built once per process, although SetUp runs for each
        // test.
        static bool made = false;
        if (!made) {
            ASSERT_EQ(build_windows(), 0);
            made = true;
        }
    }
    void TearDown() override {
        for (const auto& e : saved_) {
            if (e.set) {
                setenv(e.name, e.value.c_str(), 1);
            } else {
                unsetenv(e.name);
            }
        }
        // The process must leave the temporary directory before it is removed below.
        if (!old_cwd_.empty()) {
            ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        }
        // Runs after the variables are restored, so the DOS layer goes back to the drives that
        // were mapped before this test.
        dos_init();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    struct SavedVar {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<SavedVar> saved_;
    std::string old_cwd_;
    void write(const std::string& name, const std::string& data) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
    }
    // The five text rows of the browser (screen rows 9..13, columns 11..68)
    // in each dump.
    std::vector<std::vector<std::string>> rows() {
        std::ifstream in(dump_);
        std::vector<std::vector<std::string>> out;
        std::vector<std::string> screen;
        std::string line;
        while (std::getline(in, line)) {
            // A line of four dashes closes one dump. The rows gathered so far are cut down to the
            // browser's text, and gathering starts again for the next dump. Each dump needs at
            // least 14 lines, since row 13 is indexed directly.
            if (line == "----") {
                std::vector<std::string> r;
                for (int i = 9; i <= 13; ++i) {
                    std::string s = columns(screen[static_cast<size_t>(i)], 11, 58);
                    // Trims the padding. For a blank row the search gives npos, and npos + 1 wraps
                    // to 0, so the whole string is erased.
                    s.erase(s.find_last_not_of(' ') + 1);
                    r.push_back(s);
                }
                out.push_back(r);
                screen.clear();
            } else {
                screen.push_back(line);
            }
        }
        // The dumps are used up by reading, so a second call does not return them again.
        std::remove(dump_.c_str());
        return out;
    }
    // Columns [from, from + count) of a UTF-8 screen row, as ASCII ('?' for
    // anything else).
    static std::string columns(const std::string& row, size_t from, size_t count) {
        std::string out;
        size_t col = 0;
        // The index i moves by bytes while col moves by characters. A three-byte box-drawing
        // character, for example, advances i by 3 but col by 1, and gives one '?' if it lies in
        // the range.
        for (size_t i = 0; i < row.size(); ++col) {
            unsigned char c = static_cast<unsigned char>(row[i]);
            // The lead byte gives the length of the UTF-8 sequence: below 0x80 is one byte, from
            // 0xF0 four, from 0xE0 three, otherwise two.
            size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (col >= from && col < from + count) out += c < 0x80 ? static_cast<char>(c) : '?';
            i += len;
        }
        return out;
    }
    std::string dir_, dump_;
};

// A null path and a missing file both give -1, while a file that exists but is empty gives -2.
TEST_F(Results, MissingAndEmptyFiles) {
    write("empty.txt", "");
    EXPECT_EQ(show_results(nullptr, "x"), -1);
    EXPECT_EQ(show_results("C:\\NONE.TXT", "x"), -1);
    EXPECT_EQ(show_results("C:\\EMPTY.TXT", "x"), -2);
}

TEST_F(Results, EveryLineEndKeepsTheNextLineWhole) {
    write("out.txt", "one\ntwo\r\nthree\rfour\nfive\nsix\nseven\n");
    // Each @screen writes one dump, so this script produces the five that are checked below.
    pc_headless_set_script(
        "@screen Down @screen Down Down Down @screen Up Up @screen Right @screen Esc");
    ASSERT_EQ(show_results("C:\\OUT.TXT", "Output from last spawned program"), 0);
    auto s = rows();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(s[1], (std::vector<std::string>{"two", "three", "four", "five", "six"}));
    // Down moves only while five lines are shown: the third Down does nothing.
    EXPECT_EQ(s[2], (std::vector<std::string>{"four", "five", "six", "seven", ""}));
    // The view started at line four, index 3. Two Ups bring it back to index 1, the same view as
    // after the first Down.
    EXPECT_EQ(s[3], s[1]);
    // Right scrolls the text by one column, so each line loses its first character.
    EXPECT_EQ(s[4], (std::vector<std::string>{"wo", "hree", "our", "ive", "ix"}));
}

TEST_F(Results, AnEmptyLineEndsWhatIsShown) {
    write("out.txt", "first\nsecond\n\nfourth\nfifth\nsixth\n");
    pc_headless_set_script("@screen Down @screen Esc");
    ASSERT_EQ(show_results("C:\\OUT.TXT", "x"), 0);
    auto s = rows();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (std::vector<std::string>{"first", "second", "", "", ""}));
    // Only two lines are shown, fewer than the five Down needs, so the view stays where it was.
    EXPECT_EQ(s[1], s[0]);
}

} // namespace
