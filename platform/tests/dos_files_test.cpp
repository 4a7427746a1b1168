// Handles, devices, find-first/next, attributes, time stamps, free space and
// errors of the DOS view.
#include "platform/dos/dos_internal.h"
#include "platform/tests/dos_fixture.h"
#include "tests/support/cases.h"

#include <cerrno>
#include <filesystem>
#include <ctime>

namespace {

// Exercises the DOS calls against a real host directory tree and checks both what they return and
// what they leave on the host. Every test starts the layer with init_cd(), which sets TWNDRIVES,
// moves into c/ and runs dos_init(); relative DOS names therefore resolve in the root of C:. Files
// are laid out with write_host() or made through the layer, then examined with stat() or
// read_host(). Several tests change state of the whole process, such as descriptor 1, TZ, PATH or
// the registered critical flag, and must put it back or rely on TearDown() to do so.
TEST_F(DosTest, FindFirstMaskDecidesOnHiddenSystemAndDirectories) {
    mkdir(host("c/sub").c_str(), 0755);
    write_host("c/sub/in.txt", "i");
    write_host("c/.hid", "h");
    write_host("c/a.txt", "a");
    write_host("c/noext", "n");
    write_host("c/ro.txt", "r", 0444);
    init_cd();
    EXPECT_EQ(list("*.*", 0), (std::vector<std::string>{"A.TXT", "NOEXT", "RO.TXT"}));
    // The mask adds kinds of entries to the ordinary files instead of selecting only that kind.
    // HID~1 comes first because the order follows the host name, and the "." of ".hid" sorts below
    // every letter.
    EXPECT_EQ(list("*.*", DOS_ATTR_HIDDEN),
              (std::vector<std::string>{"HID~1", "A.TXT", "NOEXT", "RO.TXT"}));
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{"A.TXT", "NOEXT", "RO.TXT", "SUB"}));
    // The volume bit is the exception to adding: it leaves out even the ordinary files.
    EXPECT_TRUE(list("*.*", DOS_ATTR_VOLUME).empty());
    // DOS matching: "*" only matches names without extension, "?" a blank.
    EXPECT_EQ(list("*", 0), std::vector<std::string>{"NOEXT"});
    EXPECT_EQ(list("*.", 0), std::vector<std::string>{"NOEXT"});
    // A trailing period means an empty extension, so this opens the host file "noext".
    EXPECT_EQ(read_dos("NOEXT."), "n");
    EXPECT_EQ(list("A?.T*", 0), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(list("*.TXT", 0), (std::vector<std::string>{"A.TXT", "RO.TXT"}));
    // Below the root "." and ".." come first, as in DOS.
    EXPECT_EQ(list("SUB\\*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "IN.TXT"}));
    // "." and ".." count as directories, so they disappear as well when the mask lacks that bit.
    EXPECT_EQ(list("SUB\\*.*", 0), std::vector<std::string>{"IN.TXT"});
    DosFind f;
    ASSERT_EQ(dos_find_first("RO.TXT", 0, &f), 0);
    // The found block is packed and EXPECT_EQ takes its arguments by reference, so the cast makes
    // an aligned copy first. Host mode 0444 gives the read-only bit, and the archive bit is
    // reported for a plain file.
    EXPECT_EQ(uint32_t(f.found.attrib), DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    EXPECT_EQ(uint32_t(f.found.size), 1u);
    // Three failures are kept apart: a plain name that is absent or excluded by the mask is "file
    // not found", a wildcard without a match is "no more files", and a missing directory is "path
    // not found".
    EXPECT_EQ(dos_find_first("SUB", 0, &f), DOS_E_FILE_NOT_FOUND);
    ASSERT_EQ(dos_find_first("SUB", DOS_ATTR_DIRECTORY, &f), 0);
    EXPECT_EQ(uint32_t(f.found.attrib), DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_find_first("*.XYZ", 0, &f), DOS_E_NO_MORE_FILES);
    EXPECT_EQ(dos_find_first("NOSUCH\\*.*", 0, &f), DOS_E_PATH_NOT_FOUND);
}

TEST_F(DosTest, ListingsFollowBytewiseHostOrder) {
    for (const char* n : {"b", "_x", "a", "B1", "Zed", "10", "9"})
        write_host(std::string("c/") + n, "");
    init_cd();
    // "10" "9" "B1" "Zed" "_x" "a" "b"
    EXPECT_EQ(list("*.*", 0), (std::vector<std::string>{"10", "9", "B1", "ZED", "_X", "A", "B"}));
    // A search left early frees its slot with dos_find_close; a new
    // search on the same block replaces the old one.
    DosFind f;
    ASSERT_EQ(dos_find_first("*.*", 0, &f), 0);
    ASSERT_EQ(dos_find_first("*.*", 0, &f), 0);
    // The second dos_find_first() started again at "10", so one step leads to "9". Had it carried
    // on from the first search, this step would give "B1".
    ASSERT_EQ(dos_find_next(&f), 0);
    EXPECT_STREQ(f.found.name, "9");
    dos_find_close(&f);
    // A closed block can still be passed to dos_find_next(): it reports the end and does not go on
    // to "B1".
    EXPECT_EQ(dos_find_next(&f), DOS_E_NO_MORE_FILES);
}

// A directory large enough that its entries are looked at in batches and
// on several threads lists exactly what a small one would: every file with
// its own size and host name, in order, and no link, FIFO or dangling link;
// a pattern picks its entries from every batch.
TEST_F(DosTest, LargeListingsShowEachEntryOnce) {
    constexpr int kFiles = 5000;
    mkdir(host("c/big").c_str(), 0755);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        // The zero-padded number makes bytewise order equal numeric order, so the loop below can
        // predict each name by counting. Every seventh file is a .txt, the rest are .dat.
        snprintf(name, sizeof name, "c/big/f%05d.%s", i, i % 7 == 0 ? "txt" : "dat");
        // Sizes cycle through 0 to 12, so neighbouring files differ and a size attached to the
        // wrong entry shows up.
        write_host(name, std::string(size_t(i % 13), 'x'));
        // This adds 20 links and 20 FIFOs among the files. Links at multiples of 500 point to a
        // real file, the other ten dangle; both kinds have to stay out of the listing.
        if (i % 250 == 0) {
            snprintf(name, sizeof name, "c/big/l%05d", i);
            ASSERT_EQ(symlink(i % 500 == 0 ? "f00000.txt" : "nowhere", host(name).c_str()), 0);
            snprintf(name, sizeof name, "c/big/p%05d", i);
            ASSERT_EQ(mkfifo(host(name).c_str(), 0644), 0);
        }
    }
    init_cd();
    for (const char* pattern : {"C:\\BIG\\*.*", "C:\\BIG\\*.TXT"}) {
        // Index 7 is the first character after "C:\BIG\" and index 9 the first of the extension,
        // which is "*" in one pattern and "T" in the other.
        const bool all = pattern[7] == '*' && pattern[9] == '*';
        DosFind f;
        int i = 0, rc = dos_find_first(pattern, 0, &f);
        // i is the number of the file expected next: it moves by 1 for all files and by 7 for the
        // .txt ones. It also moves after the call that finds nothing more, so it ends one step
        // past the last match.
        for (; rc == 0; rc = dos_find_next(&f), i += all ? 1 : 7) {
            char want[16];
            snprintf(want, sizeof want, "f%05d.%s", i, i % 7 == 0 ? "txt" : "dat");
            ASSERT_EQ(f.host_name, want);
            const uint32_t size = f.found.size; // a packed field: read by value
            ASSERT_EQ(size, uint32_t(i % 13)) << want;
        }
        EXPECT_EQ(rc, DOS_E_NO_MORE_FILES);
        // For *.TXT the last match is 4998, so i ends at 5005, which is 5000 rounded up to a
        // multiple of 7: 5006 / 7 = 715, times 7. A listing that stops early leaves i smaller.
        EXPECT_EQ(i, all ? kFiles : (kFiles + 6) / 7 * 7) << pattern;
    }
    // The workers that looked at the entries hold no descriptor afterwards
    // (each has a table of its own, listed under its task).
    const std::string self = "/proc/self/task/" + std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The test's own thread is left out, since the directory iterators here hold descriptors
        // open in its table.
        if (task.path() == self) continue;
        // A thread may end between being listed and being opened. With the error code the iterator
        // then becomes an end iterator and the inner loop runs zero times instead of throwing.
        std::error_code ec;
        // The entries are named by descriptor number, so anything below 3 is a standard stream.
        for (const auto& fd : std::filesystem::directory_iterator(task.path() / "fd", ec))
            EXPECT_LT(std::stoi(fd.path().filename().string()), 3) << task.path();
    }
}

// Every entry of a search carries the block, host name and host identity
// of what it names, "." and ".." included: the snapshot keeps them in a
// form of its own.
TEST_F(DosTest, SearchEntriesCarryTheirBlocksNamesAndHostIdentities) {
    mkdir(host("c/sub").c_str(), 0755);
    mkdir(host("c/sub/inner").c_str(), 0755);
    write_host("c/sub/Long file name.text", "twelve bytes");
    write_host("c/sub/plain.txt", "abc");
    init_cd();
    struct Want {
        const char* dos;
        const char* host; // relative to the temporary directory
        const char* host_name;
    };
    // Listed in the order the search must return them: the two dot entries, then bytewise by host
    // name, where the capital "L" sorts before "i" and "p".
    const Want want[] = {{".", "c/sub", "."},
                         {"..", "c", ".."},
                         {"LONGFI~1.TEX", "c/sub/Long file name.text", "Long file name.text"},
                         {"INNER", "c/sub/inner", "inner"},
                         {"PLAIN.TXT", "c/sub/plain.txt", "plain.txt"}};
    DosFind f;
    int rc = dos_find_first("SUB\\*.*", DOS_ATTR_DIRECTORY, &f);
    for (const Want& w : want) {
        ASSERT_EQ(rc, 0) << w.dos;
        EXPECT_STREQ(f.found.name, w.dos);
        EXPECT_EQ(f.host_name, w.host_name);
        struct stat st;
        ASSERT_EQ(stat(host(w.host).c_str(), &st), 0);
        // For ".." the identity is that of c itself, so the dot entries must be resolved to the
        // directories they stand for.
        EXPECT_EQ(f.id, (DosHostId{uint64_t(st.st_dev), uint64_t(st.st_ino)})) << w.dos;
        const uint32_t size = f.found.size;
        // Directories report size 0, whatever size the host gives for them.
        EXPECT_EQ(size, S_ISDIR(st.st_mode) ? 0u : uint32_t(st.st_size)) << w.dos;
        EXPECT_EQ(f.found.attrib & DOS_ATTR_DIRECTORY,
                  S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : 0);
        // The result is checked at the top of the next round. After the fifth entry it falls
        // through to the check below, which proves that nothing follows.
        rc = dos_find_next(&f);
    }
    EXPECT_EQ(rc, DOS_E_NO_MORE_FILES);
}

TEST_F(DosTest, ReadOnlyAttributeMapsToTheWriteBits) {
    write_host("c/f.txt", "data");
    init_cd();
    uint8_t a = 0;
    ASSERT_EQ(dos_get_attr("F.TXT", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attr("F.TXT", DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), 0);
    struct stat st;
    ASSERT_EQ(stat(host("c/f.txt").c_str(), &st), 0);
    // Read-only clears the write bits of owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(dos_get_attr("F.TXT", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE); // hidden and system are not kept
    int h = -1;
    EXPECT_EQ(dos_open("F.TXT", DOS_OPEN_WRITE, &h), DOS_E_ACCESS_DENIED);
    EXPECT_EQ(dos_create("F.TXT", 0, &h), DOS_E_ACCESS_DENIED);
    // The host would allow this removal, because unlinking depends on the directory's mode and not
    // the file's. The refusal has to come from the DOS layer.
    EXPECT_EQ(dos_delete("F.TXT"), DOS_E_ACCESS_DENIED);
    // The refused dos_create() must not have truncated the file on its way to failing.
    EXPECT_EQ(read_host("c/f.txt"), "data");
    ASSERT_EQ(dos_set_attr("F.TXT", 0), 0);
    ASSERT_EQ(stat(host("c/f.txt").c_str(), &st), 0);
    // Clearing the attribute turns 0444 into 0644: only the owner gets the write bit back.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(dos_set_attr("F.TXT", DOS_ATTR_DIRECTORY), DOS_E_ACCESS_DENIED);
    ASSERT_EQ(dos_mkdir("D"), 0);
    ASSERT_EQ(dos_get_attr("D", &a), 0);
    EXPECT_EQ(a, DOS_ATTR_DIRECTORY);
    // The directory bit is refused on a file but accepted on a directory, so attributes that were
    // read can be written back unchanged.
    EXPECT_EQ(dos_set_attr("D", a), 0);
    EXPECT_EQ(dos_delete("F.TXT"), 0);
}

TEST_F(DosTest, HandlesReadWriteSeekTruncateAndDuplicate) {
    init_cd();
    int h = -1;
    ASSERT_EQ(dos_create("F.BIN", 0, &h), 0);
    uint32_t n = 0, pos = 0;
    ASSERT_EQ(dos_write(h, "hello world", 11, &n), 0);
    EXPECT_EQ(n, 11u);
    ASSERT_EQ(dos_seek(h, 5, DOS_SEEK_SET, &pos), 0);
    ASSERT_EQ(dos_write(h, "", 0, &n), 0); // a write of nothing cuts the file here
    uint32_t size = 0;
    ASSERT_EQ(dos_file_size(h, &size), 0);
    EXPECT_EQ(size, 5u);
    // The cut left 5 bytes, so two back from the end is position 3 and the read below gets "lo".
    ASSERT_EQ(dos_seek(h, -2, DOS_SEEK_END, &pos), 0);
    EXPECT_EQ(pos, 3u);
    int d = -1;
    ASSERT_EQ(dos_dup(h, &d), 0);
    char buf[8] = {};
    ASSERT_EQ(dos_read(d, buf, sizeof buf, &n), 0); // the duplicate shares the position
    EXPECT_EQ(std::string(buf, n), "lo");
    // Moving by 0 only reports the position. It is 5 because the read through the duplicate moved
    // it for this handle too.
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), 0);
    EXPECT_EQ(pos, 5u);
    ASSERT_EQ(dos_close(d), 0);
    EXPECT_EQ(dos_close(d), DOS_E_INVALID_HANDLE);
    // Redirecting the standard output through a forced duplicate.
    int save = -1;
    ASSERT_EQ(dos_dup(DOS_STDOUT, &save), 0);
    ASSERT_EQ(dos_force_dup(h, DOS_STDOUT), 0);
    // A direct host write to descriptor 1 shows that the redirection reaches the host's own
    // standard output. It lands at the shared position 5, which turns "hello" into "hello!".
    ASSERT_EQ(write(1, "!", 1), 1);
    // The saved handle must be put back before it is closed, as it is the way back to the original
    // output.
    ASSERT_EQ(dos_force_dup(save, DOS_STDOUT), 0);
    dos_close(save);
    dos_close(h);
    EXPECT_EQ(read_host("c/f.bin"), "hello!");
    // F.BIN exists, so this failure is about the access code and not the file.
    EXPECT_EQ(dos_open("F.BIN", 0x07, &h), DOS_E_INVALID_ACCESS);
    EXPECT_EQ(dos_read(77, buf, 1, &n), DOS_E_INVALID_HANDLE);
}

TEST_F(DosTest, ShareModesAreEnforcedWithinTheProcess) {
    write_host("c/s.txt", "s");
    init_cd();
    int a = -1, b = -1;
    ASSERT_EQ(dos_open("S.TXT", DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, &a), 0);
    // The check works in both directions. Here an open reader that denies writing blocks a new
    // writer; further down an open writer blocks a new reader that asks to deny writing.
    EXPECT_EQ(dos_open("S.TXT", DOS_OPEN_WRITE, &b), DOS_E_SHARING);
    ASSERT_EQ(dos_open("S.TXT", DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &b), 0);
    dos_close(b);
    dos_close(a);
    ASSERT_EQ(dos_open("S.TXT", DOS_OPEN_READWRITE, &a), 0);
    EXPECT_EQ(dos_open("S.TXT", DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, &b), DOS_E_SHARING);
    dos_close(a);
}

TEST_F(DosTest, DevicesNulAndThePrinter) {
    setenv("TWNPRN", host("printed.txt").c_str(), 1);
    init_cd();
    int h = -1;
    uint32_t n = 0;
    ASSERT_EQ(dos_open("NUL", DOS_OPEN_READWRITE, &h), 0);
    EXPECT_TRUE(dos_is_device(h));
    ASSERT_EQ(dos_write(h, "x", 1, &n), 0);
    char c;
    // Reading NUL succeeds with zero bytes, which is how end of file looks to the caller.
    ASSERT_EQ(dos_read(h, &c, 1, &n), 0);
    EXPECT_EQ(n, 0u);
    dos_close(h);
    ASSERT_EQ(dos_create("C:\\NUL.TXT", 0, &h), 0); // a device in any directory, any extension
    dos_close(h);
    EXPECT_FALSE(host_exists("c/nul.txt"));
    // Device names match in either case. Each round writes the first three letters of the name it
    // opened, and the joined text below shows that a later open appends to the file instead of
    // replacing it.
    for (const char* dev : {"PRN", "LPT1", "lpt3"}) {
        ASSERT_EQ(dos_open(dev, DOS_OPEN_WRITE, &h), 0) << dev;
        ASSERT_EQ(dos_write(h, dev, 3, &n), 0);
        dos_close(h);
    }
    EXPECT_EQ(read_host("printed.txt"), "PRNLPTlpt");
    // Without TWNPRN and without an lpr on the PATH the printer cannot be had.
    unsetenv("TWNPRN");
    // PATH now holds only the empty directory d, so no lpr of the host can be found. The script
    // written there later calls /bin/cat by its full path for the same reason, and TearDown()
    // restores PATH.
    setenv("PATH", host("d").c_str(), 1);
    EXPECT_NE(dos_open("PRN", DOS_OPEN_WRITE, &h), 0);
    // With an lpr, output is piped into it.
    write_host("d/lpr", "#!/bin/sh\nexec /bin/cat > \"" + host("lpr.out") + "\"\n", 0755);
    ASSERT_EQ(dos_open("LPT2", DOS_OPEN_WRITE, &h), 0);
    ASSERT_EQ(dos_write(h, "page", 4, &n), 0);
    ASSERT_EQ(dos_close(h), 0); // waits for lpr
    EXPECT_EQ(read_host("lpr.out"), "page");
}

TEST_F(DosTest, TimeStampsAreLocalAndClampedTo1980) {
    setenv("TZ", "UTC", 1);
    tzset();
    // Both start at 1 so that a call which leaves them alone cannot pass for the expected zero
    // time.
    uint16_t t = 1, d = 1;
    dos_pack_time(0, &t, &d);
    EXPECT_EQ(t, 0);
    // Time 0 lies in 1970, before the first year the format can hold, and becomes 1980-01-01
    // 00:00: year offset 0, month 1, day 1.
    EXPECT_EQ(d, (1 << 5) | 1);
    dos_pack_time(946782247, &t, &d); // 2000-01-02 03:04:07
    EXPECT_EQ(d, (20 << 9) | (1 << 5) | 2);
    // Seconds are stored in units of two, so 7 becomes 3. The year above is stored as 2000 - 1980
    // = 20.
    EXPECT_EQ(t, (3 << 11) | (4 << 5) | 3);
    init_cd();
    write_host("c/t.txt", "t");
    int h = -1;
    ASSERT_EQ(dos_open("T.TXT", DOS_OPEN_READWRITE, &h), 0);
    ASSERT_EQ(dos_set_ftime(h, t, d), 0);
    dos_close(h);
    struct stat st;
    ASSERT_EQ(stat(host("c/t.txt").c_str(), &st), 0);
    // The stored 3 comes back as 6 seconds, so the host time is one second earlier than the value
    // packed above.
    EXPECT_EQ(st.st_mtime, 946782246);
    DosFind f;
    ASSERT_EQ(dos_find_first("T.TXT", 0, &f), 0);
    EXPECT_EQ(uint32_t(f.found.time), t);
    EXPECT_EQ(uint32_t(f.found.date), d);
    DosDateTime now = dos_now();
    EXPECT_GE(now.year, 2024);
    // TearDown() does not touch TZ, so it is removed here, and tzset() makes the C library notice.
    unsetenv("TZ");
    tzset();
}

TEST_F(DosTest, FreeSpaceProductsFitIn32Bits) {
    init_cd();
    DosFreeSpace fs{};
    ASSERT_EQ(dos_free_space(2, &fs), 0);
    // Widened to 64 bits before multiplying, so a product too large for 32 bits is seen below
    // instead of wrapping round to a small one.
    uint64_t cluster = uint64_t(fs.sectors_per_cluster) * fs.bytes_per_sector;
    EXPECT_LE(cluster * fs.total_clusters, 0xFFFFFFFFull);
    EXPECT_LE(fs.free_clusters, fs.total_clusters);
    EXPECT_GT(fs.total_clusters, 0);
    // init_cd() maps only C: and D:, and a drive without a mapping is an error, not an empty
    // result.
    EXPECT_EQ(dos_free_space(5, &fs), DOS_E_INVALID_DRIVE);
}

TEST_F(DosTest, CriticalHostErrorsSetTheFlagOthersOnlyFail) {
    init_cd();
    int16_t flag = 0;
    dos_set_critical_flag(&flag);
    struct Case {
        int host;
        int dos;
        bool critical;
    } cases[] = {{EIO, DOS_E_GENERAL_FAILURE, true},    {ENXIO, DOS_E_GENERAL_FAILURE, true},
                 {ENODEV, DOS_E_GENERAL_FAILURE, true}, {ENOMEDIUM, DOS_E_GENERAL_FAILURE, true},
                 {EROFS, DOS_E_WRITE_PROTECT, true},    {ENOENT, DOS_E_FILE_NOT_FOUND, false},
                 {EACCES, DOS_E_ACCESS_DENIED, false},  {EMFILE, DOS_E_TOO_MANY_OPEN, false}};
    for_each_case(cases, &Case::host, [&](const Case& c) {
        // Cleared for each case, or the flag set by one critical error would still stand when the
        // next case is checked.
        flag = 0;
        EXPECT_EQ(dosi::fail_errno(c.host), c.dos) << c.host;
        EXPECT_EQ(flag != 0, c.critical) << c.host;
        EXPECT_EQ(dos_last_error(), c.dos);
        // Four host errors share the general failure code, yet each gives its own text, so the
        // text follows the latest host error and not the code alone.
        EXPECT_STREQ(dos_error_text(c.dos), strerror(c.host));
    });
    flag = 0;
    int h = -1;
    EXPECT_EQ(dos_open("NOSUCH.TXT", DOS_OPEN_READ, &h), DOS_E_FILE_NOT_FOUND);
    EXPECT_EQ(flag, 0);
    // The latest failure was a missing file, so there is no host message for this code and the
    // layer's own wording is used.
    EXPECT_STREQ(dos_error_text(DOS_E_SHARING), "Sharing violation");
    // The layer was given the address of a local variable, so it must be withdrawn before the test
    // returns.
    dos_set_critical_flag(nullptr);
}

TEST_F(DosTest, DirectoriesAreMadeAndRemoved) {
    init_cd();
    ASSERT_EQ(dos_mkdir("NEW"), 0);
    // An existing directory gives the same code as a refused one; there is no separate "already
    // exists" result.
    EXPECT_EQ(dos_mkdir("NEW"), DOS_E_ACCESS_DENIED);
    int h = -1;
    ASSERT_EQ(dos_create("NEW\\F", 0, &h), 0);
    dos_close(h);
    EXPECT_EQ(dos_rmdir("NEW"), DOS_E_ACCESS_DENIED); // not empty
    ASSERT_EQ(dos_delete("NEW\\F"), 0);
    ASSERT_EQ(dos_rmdir("NEW"), 0);
    // The host name is lower case because names made through the layer are stored that way, as
    // with F.BIN and f.bin above.
    EXPECT_FALSE(host_exists("c/new"));
    EXPECT_EQ(dos_chdir("NEW"), DOS_E_PATH_NOT_FOUND);
}

} // namespace
