// Whole-program tests of the content modes on the worker threads: files
// told apart by their heads, their last bytes or only their middles, and
// files that cannot be read, give the same list on one thread and on many.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/list_file.h"

namespace {

using list_file::Groups;

std::string filler(size_t size, int seed) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u + uint32_t(seed);
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return s;
}

TEST(ContentWorkers, OneThreadAndManyFindTheSameGroups) {
    TempTree t;
    t.mkdir("c");
    t.mkdir("w");
    Groups want;
    // Enough files of each kind for every worker to have some.
    for (int g = 0; g < 40; ++g) {
        const size_t size = 6000 + size_t(g) * 7;
        const std::string base = filler(size, g);
        std::string mid = base, end = base, head = base;
        mid[size / 2] ^= 1;
        end[size - 1] ^= 1;
        head[3] ^= 1;
        const std::string n = std::to_string(g);
        t.write("c/a/f" + n + ".bin", base);
        t.write("c/b/f" + n + ".bin", base);
        t.write("c/b/mid" + n + ".bin", mid);
        t.write("c/b/end" + n + ".bin", end);
        t.write("c/b/head" + n + ".bin", head);
        want.insert({"C:\\A\\F" + n + ".BIN", "C:\\B\\F" + n + ".BIN"});
    }
    // Copies that cannot be read are never reported equal (the owner of the
    // files reads them whatever their mode when running as root).
    t.write("c/locked/x1.bin", filler(9000, 99));
    t.write("c/locked/x2.bin", filler(9000, 99));
    if (geteuid() != 0) {
        chmod((t.path + "/c/locked/x1.bin").c_str(), 0);
        chmod((t.path + "/c/locked/x2.bin").c_str(), 0);
    } else {
        want.insert({"C:\\LOCKED\\X1.BIN", "C:\\LOCKED\\X2.BIN"});
    }
    for (const char* mode : {"/m=fastalias", "/m=fullalias"}) {
        std::string lists[2];
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(mode) + (k == 0 ? " one thread" : " eight threads"));
            TwnOptions o;
            o.args = {"/d=c", mode, "/lw=list.twn"};
            o.cwd = t.path + "/w";
            o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w", "TWNCFG=W:\\",
                     k == 0 ? "TWNTHREADS=1" : "TWNTHREADS=8"};
            TwnRun r = run_twn(o);
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
            lists[k] = t.read("w/list.twn");
            EXPECT_EQ(list_file::groups(lists[k]), want) << lists[k];
        }
        // Every row in the same order, not only the same groups.
        const auto rows = [](const std::string& s) { return s.substr(s.find("Duplicates")); };
        EXPECT_EQ(rows(lists[0]), rows(lists[1])) << mode;
    }
}

} // namespace
