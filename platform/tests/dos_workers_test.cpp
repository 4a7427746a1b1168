// The handle-free readers and the worker threads that use them.
#include "platform/tests/dos_fixture.h"

#include <atomic>

namespace {

// One counter per index, atomic because calls may come from several threads at once. The vector
// gets its full size in the constructor, since atomics can be neither copied nor moved when a
// vector grows.
struct Counts {
    std::vector<std::atomic<int>> calls;
    explicit Counts(size_t n) : calls(n) {}
};

// The context must be a live Counts with more than index counters, as nothing here checks the
// range.
void count_call(void* context, size_t index) {
    static_cast<Counts*>(context)->calls[index].fetch_add(1);
}

} // namespace

TEST_F(DosTest, ReadersReadRegularFilesOnlyAndRecordNothing) {
    write_host("c/data.bin", "0123456789");
    mkdir(host("c/dir").c_str(), 0755);
    mkfifo(host("c/fifo").c_str(), 0644);
    ASSERT_EQ(symlink("data.bin", host("c/link").c_str()), 0);
    init_cd();
    DosReaderOwner r;
    ASSERT_EQ(dos_reader_open(host("c/data.bin").c_str(), &r.reader), DOS_OK);
    EXPECT_EQ(r.reader.size, 10u);
    char buf[16] = {};
    uint32_t done = 0;
    // Asking for 16 bytes at offset 6 of a 10-byte file gives the 4 that remain, and still
    // succeeds.
    ASSERT_EQ(dos_reader_read_at(&r.reader, 6, buf, 16, &done), DOS_OK);
    EXPECT_EQ(std::string(buf, done), "6789");
    // A start past the end is no error either: only the count of 0 tells the caller that nothing
    // was read.
    ASSERT_EQ(dos_reader_read_at(&r.reader, 20, buf, 4, &done), DOS_OK);
    EXPECT_EQ(done, 0u);
    // A link reads as its target, as a host path open does.
    DosReaderOwner l;
    EXPECT_EQ(dos_reader_open(host("c/link").c_str(), &l.reader), DOS_OK);
    const int before = dos_last_error();
    const struct {
        const char* rel;
        int error;
    } refused[] = {{"c/dir", DOS_E_ACCESS_DENIED},
                   {"c/fifo", DOS_E_FILE_NOT_FOUND},
                   {"c/none", DOS_E_FILE_NOT_FOUND}};
    for (const auto& c : refused) {
        DosReaderOwner x;
        EXPECT_EQ(dos_reader_open(host(c.rel).c_str(), &x.reader), c.error) << c.rel;
        EXPECT_EQ(x.reader.fd, -1) << c.rel;
    }
    EXPECT_EQ(dos_reader_open("relative/path", &l.reader), DOS_E_PATH_NOT_FOUND);
    EXPECT_EQ(dos_last_error(), before); // results are returned, never kept
}

TEST_F(DosTest, ReadersHonourHandlesThatDenyReading) {
    write_host("c/s.txt", "s");
    init_cd();
    int h = -1;
    // The denial binds this process too: while the handle is open, its own readers are refused.
    ASSERT_EQ(dos_open("S.TXT", DOS_OPEN_READWRITE | DOS_SHARE_DENY_READ, &h), 0);
    DosReaderOwner r;
    EXPECT_EQ(dos_reader_open(host("c/s.txt").c_str(), &r.reader), DOS_E_SHARING);
    // The same on the workers, which see the handles as noted before they start.
    struct Job {
        std::string path;
        int result = -1;
    };
    // Each job has its own slot, so workers store results without a lock; an index never called
    // would keep -1.
    std::vector<Job> jobs(64, Job{host("c/s.txt")});
    dos_parallel_for(
        jobs.size(),
        [](void* context, size_t i) {
            Job& job = (*static_cast<std::vector<Job>*>(context))[i];
            DosReaderOwner w;
            job.result = dos_reader_open(job.path.c_str(), &w.reader);
        },
        &jobs);
    for (const Job& job : jobs)
        EXPECT_EQ(job.result, DOS_E_SHARING);
    dos_close(h);
    // The denial ends with the handle, so the same path now opens.
    EXPECT_EQ(dos_reader_open(host("c/s.txt").c_str(), &r.reader), DOS_OK);
}

TEST_F(DosTest, ParallelForCallsEveryIndexOnce) {
    init_cd();
    EXPECT_GE(dos_worker_count(), 1);
    for (size_t per_thread : {size_t(1), size_t(4)}) {
        // With 0 items there are no counters, so the callback must not run at all.
        for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(7), size_t(1000), size_t(20011)}) {
            Counts counts(n);
            dos_parallel_for(n, count_call, &counts, per_thread);
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i)
                if (counts.calls[i].load() != 1) ++wrong;
            // A skipped index holds 0 and a repeated one 2 or more; both count as wrong, reported
            // once per size.
            EXPECT_EQ(wrong, 0u) << n << " items, " << per_thread << " a thread";
        }
    }
}
