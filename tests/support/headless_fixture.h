// A GoogleTest fixture for module tests that drive windows on the headless
// screen: a temporary drive C:, the headless backend with its screen dumps
// going to a file of the drive, and the environment and working directory
// put back afterwards, so the tests after it see what they set up.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

class HeadlessFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"TWNDRIVES", "TWN_HEADLESS", "TWN_SCREEN"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? v : "", v != nullptr});
        }
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
        char tmpl[] = "/tmp/twnheadless.XXXXXX";
        dir_ = mkdtemp(tmpl);
        dump_ = dir_ + "/screens.out";
        setenv("TWNDRIVES", ("C=" + dir_).c_str(), 1);
        setenv("TWN_HEADLESS", "1", 1);
        setenv("TWN_SCREEN", dump_.c_str(), 1);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        dos_init();
        pc_init();
    }

    void TearDown() override {
        for (const auto& e : saved_) {
            if (e.set) {
                setenv(e.name, e.value.c_str(), 1);
            } else {
                unsetenv(e.name);
            }
        }
        if (!old_cwd_.empty()) {
            ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        }
        dos_init();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Writes a file into the drive's root.
    void write(const std::string& name, const std::string& data) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
    }

    // The @screen dumps made since the last call, each as 25 lines joined
    // by '\n' (with a final '\n').
    std::vector<std::string> screens() const {
        std::ifstream in(dump_);
        std::vector<std::string> out;
        std::string line, cur;
        while (std::getline(in, line)) {
            if (line == "----") {
                out.push_back(cur);
                cur.clear();
            } else {
                cur += line + "\n";
            }
        }
        std::remove(dump_.c_str());
        return out;
    }

    // Row `row` (0-based) of a dump.
    static std::string row_of(const std::string& screen, int row) {
        size_t pos = 0;
        for (int r = 0; r < row; ++r)
            pos = screen.find('\n', pos) + 1;
        return screen.substr(pos, screen.find('\n', pos) - pos);
    }

    // Columns [from, from + count) of a UTF-8 screen row, as ASCII ('?' for
    // anything else).
    static std::string columns(const std::string& row, size_t from, size_t count) {
        std::string out;
        size_t col = 0;
        for (size_t i = 0; i < row.size(); ++col) {
            unsigned char c = static_cast<unsigned char>(row[i]);
            size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (col >= from && col < from + count) out += c < 0x80 ? static_cast<char>(c) : '?';
            i += len;
        }
        return out;
    }

    std::string dir_, dump_;

  private:
    struct SavedVar {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<SavedVar> saved_;
    std::string old_cwd_;
};
