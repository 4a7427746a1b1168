// A temporary directory tree mapped as drives, for the DOS layer's tests.
#pragma once

#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Removes one entry of a test tree; only directories get their mode
// opened up, since chmod follows a link (a test's link to /dev/null would
// change the host's /dev/null).
inline int dos_test_rm(const char* p, const struct stat*, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DP || type == FTW_DNR) chmod(p, 0700);
    remove(p);
    return 0;
}

class DosTest : public ::testing::Test {
  protected:
    std::string tmp; // canonical host path of the temporary directory
    std::string old_path;
    bool had_path = false;

    void SetUp() override {
        char templ[] = "/tmp/twn_dos_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        char buf[PATH_MAX];
        ASSERT_NE(realpath(templ, buf), nullptr);
        tmp = buf;
        mkdir((tmp + "/c").c_str(), 0755);
        mkdir((tmp + "/d").c_str(), 0755);
        if (const char* p = getenv("PATH")) {
            old_path = p;
            had_path = true;
        }
        unsetenv("TWNPRN");
        unsetenv("COMSPEC");
        unsetenv("TWNCFG");
    }
    void TearDown() override {
        if (chdir("/") != 0) {
        }
        if (had_path) setenv("PATH", old_path.c_str(), 1);
        unsetenv("TWNDRIVES");
        nftw(tmp.c_str(), dos_test_rm, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Maps C: and D: on the two subdirectories and starts a run in C:.
    void init_cd(const std::string& extra = "") {
        std::string drives = "C=" + tmp + "/c;D=" + tmp + "/d" + extra;
        setenv("TWNDRIVES", drives.c_str(), 1);
        ASSERT_EQ(chdir((tmp + "/c").c_str()), 0);
        ASSERT_EQ(dos_init(), 0);
    }

    std::string host(const std::string& rel) const { return tmp + "/" + rel; }

    void write_host(const std::string& rel, const std::string& text, mode_t mode = 0644) {
        std::ofstream(host(rel), std::ios::binary) << text;
        chmod(host(rel).c_str(), mode);
    }
    std::string read_host(const std::string& rel) const {
        std::ifstream f(host(rel), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool host_exists(const std::string& rel) const {
        struct stat st;
        return lstat(host(rel).c_str(), &st) == 0;
    }

    // Names a wildcard search returns, in order.
    static std::vector<std::string> list(const char* pattern, uint8_t mask) {
        std::vector<std::string> names;
        DosFind f;
        int rc = dos_find_first(pattern, mask, &f);
        while (rc == 0) {
            names.emplace_back(f.found.name);
            rc = dos_find_next(&f);
        }
        return names;
    }

    static std::string read_dos(const char* path) {
        int h = -1;
        if (dos_open(path, DOS_OPEN_READ, &h) != 0) return "<no file>";
        std::string r;
        char buf[256];
        uint32_t n = 0;
        while (dos_read(h, buf, sizeof buf, &n) == 0 && n > 0)
            r.append(buf, n);
        dos_close(h);
        return r;
    }
};
