// The paged store: placement, paging through few resident pages, LRU
// write-back, reset, swap file names.
#include <cstring>
#include <random>

#include "twn/store/tests/store_fixture.h"
#include "tests/support/cases.h"

using store_test::DriveFixture;

namespace {

class VmTest : public DriveFixture {};

uint32_t read_u32(int store, uint32_t address) {
    uint32_t v = 0;
    std::memcpy(&v, vm_map(store, address), 4);
    return v;
}

TEST_F(VmTest, RecordsNeverStraddleAPage) {
    int s = vm_create(16, 4096, 0xFFFFF000u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (uint32_t k = 0; k < 99; ++k) {
        ASSERT_NE(vm_alloc(s, 41, &address), nullptr);
        EXPECT_EQ(address, k * 41);
    }
    // The 100th record would cross 4096: it starts the next page.
    ASSERT_NE(vm_alloc(s, 41, &address), nullptr);
    EXPECT_EQ(address, 4096u);
    EXPECT_EQ(vm_end(s), 4096u + 41);
    ASSERT_NE(vm_alloc(s, 41, &address), nullptr);
    EXPECT_EQ(address, 4096u + 41);
}

TEST_F(VmTest, OversizedAllocationAndMapPastEnd) {
    int s = vm_create(5, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 77;
    ASSERT_NE(vm_alloc(s, 100, &address), nullptr);
    EXPECT_EQ(vm_alloc(s, 1025, &address), nullptr);
    EXPECT_EQ(vm_end(s), 100u);
    EXPECT_NE(vm_map(s, 100), nullptr); // the end itself is accepted
    EXPECT_EQ(vm_map(s, 101), nullptr);
    // A record of exactly one page fits a fresh page.
    ASSERT_NE(vm_alloc(s, 1024, &address), nullptr);
    EXPECT_EQ(address, 1024u);
}

TEST_F(VmTest, AllocatedMemoryIsZeroAfterReuse) {
    int s = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (int i = 0; i < 600; ++i) {
        auto* p = static_cast<uint8_t*>(vm_alloc(s, 4, &address));
        ASSERT_NE(p, nullptr);
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ(p[b], 0) << "allocation " << i;
        std::memset(p, 0xAB, 4);
        vm_mark_changed(s, address);
    }
    vm_reset(s);
    auto* p = static_cast<uint8_t*>(vm_alloc(s, 1024, &address));
    ASSERT_NE(p, nullptr);
    for (int b = 0; b < 1024; ++b)
        ASSERT_EQ(p[b], 0);
}

TEST_F(VmTest, SeventeenthPageFlushesAllChangedPagesAndReadsBack) {
    int s = vm_create(16, 4096, 0xFFFFF000u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (uint32_t page = 0; page < 16; ++page) {
        for (int k = 0; k < 1024; ++k) {
            auto* p = vm_alloc(s, 4, &address);
            ASSERT_NE(p, nullptr);
            uint32_t value = address ^ 0x5A5A0000u;
            std::memcpy(p, &value, 4);
            vm_mark_changed(s, address);
        }
    }
    EXPECT_EQ(swap_size(s), 0u); // nothing written while every page fits
    ASSERT_NE(vm_alloc(s, 4, &address), nullptr);
    EXPECT_EQ(address, 16u * 4096);
    EXPECT_EQ(swap_size(s), 16u * 4096); // all sixteen written at once
    // Page 0 was the victim; reading it back gives what was written.
    EXPECT_EQ(read_u32(s, 0), 0x5A5A0000u);
    EXPECT_EQ(read_u32(s, 4092), 4092u ^ 0x5A5A0000u);
    EXPECT_EQ(read_u32(s, 15u * 4096 + 8), (15u * 4096 + 8) ^ 0x5A5A0000u);
}

// Random reads and rewrites through few resident pages, and through a
// store that may grow by a quarter of its pages (at most to 20).
TEST_F(VmTest, ManyPagesThroughFewResidentOnes) {
    for (const bool growing : {false, true}) {
        SCOPED_TRACE(growing ? "growing" : "fixed");
        int s = vm_create(5, 1024, 0xFFFFFC00u);
        ASSERT_GE(s, 0);
        if (growing) vm_set_growth(s, 4, 20);
        constexpr uint32_t count = 20000; // 79 pages of 4-byte entries
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t address = 0;
            void* p = vm_alloc(s, 4, &address);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(address, 4 * k);
            uint32_t value = k * 2654435761u;
            std::memcpy(p, &value, 4);
            vm_mark_changed(s, address);
        }
        // Random reads and rewrites: every eviction of a changed page must reach
        // the file, every miss must read the latest contents.
        std::mt19937 rng(7);
        std::vector<uint32_t> expected(count);
        for (uint32_t k = 0; k < count; ++k)
            expected[k] = k * 2654435761u;
        for (int i = 0; i < 5000; ++i) {
            uint32_t k = rng() % count;
            ASSERT_EQ(read_u32(s, 4 * k), expected[k]) << "entry " << k;
            if (i % 3 == 0) {
                expected[k] = ~expected[k];
                std::memcpy(vm_map(s, 4 * k), &expected[k], 4);
                vm_mark_changed(s, 4 * k);
            }
        }
        for (uint32_t k = count; k-- > 0;)
            ASSERT_EQ(read_u32(s, 4 * k), expected[k]) << "entry " << k;
        EXPECT_EQ(vm_resident_pages(s), growing ? 20u : 5u);
        vm_destroy(s);
    }
}

// Two growing stores share one budget of pages beyond their first ones:
// together they never keep more, and their contents survive the paging
// that the budget forces on both, written and read in turns.
TEST_F(VmTest, GrowingStoresShareOneBudget) {
    vm_set_growth_budget(6 * 1024);
    const int a = vm_create(5, 1024, 0xFFFFFC00u);
    const int b = vm_create(5, 1024, 0xFFFFFC00u);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    vm_set_growth(a, 2, 100);
    vm_set_growth(b, 2, 100);
    constexpr uint32_t count = 20000;
    auto value = [](int store, uint32_t k) { return k * 2654435761u ^ uint32_t(store); };
    for (uint32_t k = 0; k < count; ++k) {
        for (const int s : {a, b}) {
            uint32_t address = 0;
            void* p = vm_alloc(s, 4, &address);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(address, 4 * k);
            const uint32_t v = value(s, k);
            std::memcpy(p, &v, 4);
            vm_mark_changed(s, address);
        }
    }
    EXPECT_EQ(vm_resident_pages(a) + vm_resident_pages(b), 16u);
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t k = rng() % count;
        const int s = i % 2 ? a : b;
        ASSERT_EQ(read_u32(s, 4 * k), value(s, k)) << "store " << s << " entry " << k;
    }
    // A destroyed store gives its pages back to the budget.
    vm_destroy(a);
    const int c = vm_create(5, 1024, 0xFFFFFC00u);
    ASSERT_GE(c, 0);
    vm_set_growth(c, 1, 100);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t address = 0;
        ASSERT_NE(vm_alloc(c, 4, &address), nullptr);
    }
    EXPECT_EQ(vm_resident_pages(b) + vm_resident_pages(c), 16u);
    vm_destroy(b);
    vm_destroy(c);
    vm_set_growth_budget(UINT64_MAX);
}

TEST_F(VmTest, TwoRecordsOfOneStoreStayMapped) {
    // Asked for one page, a store still keeps two, so two records of
    // different pages can be held at once.
    int s = vm_create(1, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t a = 0, b = 0, c = 0;
    std::memset(vm_alloc(s, 1000, &a), 1, 1000);
    vm_mark_changed(s, a);
    std::memset(vm_alloc(s, 1000, &b), 2, 1000);
    vm_mark_changed(s, b);
    std::memset(vm_alloc(s, 1000, &c), 3, 1000);
    vm_mark_changed(s, c);
    auto* pa = static_cast<uint8_t*>(vm_map(s, a));
    auto* pb = static_cast<uint8_t*>(vm_map(s, b));
    EXPECT_EQ(pa[999], 1);
    EXPECT_EQ(pb[999], 2);
}

TEST_F(VmTest, ResetStartsAtZeroWithoutWriting) {
    int s = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (int i = 0; i < 3; ++i) {
        vm_alloc(s, 1024, &address);
        vm_mark_changed(s, address);
    }
    const auto written = swap_size(s);
    EXPECT_GT(written, 0u);
    vm_reset(s);
    EXPECT_EQ(vm_end(s), 0u);
    ASSERT_NE(vm_alloc(s, 16, &address), nullptr);
    EXPECT_EQ(address, 0u);
    vm_mark_changed(s, address);
    ASSERT_NE(vm_alloc(s, 1024, &address), nullptr);
    EXPECT_EQ(address, 1024u);
    EXPECT_EQ(swap_size(s), written); // changed pages were discarded, not written
}

TEST_F(VmTest, MappingTheEndOnAPageBoundaryNeedsNoRead) {
    int s = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        std::memset(vm_alloc(s, 1024, &address), i + 1, 1024);
        vm_mark_changed(s, address);
    }
    // The end (4096) starts a page that was never made.
    EXPECT_NE(vm_map(s, 4096), nullptr);
    ASSERT_NE(vm_alloc(s, 8, &address), nullptr);
    EXPECT_EQ(address, 4096u);
    EXPECT_EQ(static_cast<uint8_t*>(vm_map(s, 0))[5], 1);
    EXPECT_EQ(static_cast<uint8_t*>(vm_map(s, 3072))[5], 4);
}

TEST_F(VmTest, SwapFilesAreNumberedAndDeleted) {
    int a = vm_create(2, 1024, 0xFFFFFC00u);
    int b = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_STREQ(vm_swap_path(a), "C:\\VIRT0.TWN");
    EXPECT_STREQ(vm_swap_path(b), "C:\\VIRT1.TWN");
    EXPECT_TRUE(c_drive.exists("virt0.twn"));
    vm_destroy(a);
    EXPECT_FALSE(c_drive.exists("virt0.twn"));
    EXPECT_FALSE(vm_exists(a));
    EXPECT_EQ(vm_map(a, 0), nullptr);
}

TEST_F(VmTest, CreationLimitsAndGeometry) {
    EXPECT_EQ(vm_create(2, 1000, ~uint32_t(999)), VM_E_BAD_GEOMETRY);
    EXPECT_EQ(vm_create(2, 1024, 0xFFFFF000u), VM_E_BAD_GEOMETRY);
    for (int i = 0; i < VM_MAX_STORES; ++i)
        EXPECT_GE(vm_create(2, 1024, 0xFFFFFC00u), 0);
    EXPECT_EQ(vm_create(2, 1024, 0xFFFFFC00u), VM_E_TOO_MANY);
}

TEST_F(VmTest, CreateFailsWhenTheDirectoryIsGone) {
    dos_mkdir("C:\\GONE");
    dos_chdir("C:\\GONE");
    std::filesystem::remove_all(c_drive.path / "gone");
    EXPECT_EQ(vm_create(2, 1024, 0xFFFFFC00u), VM_E_CREATE_FILE);
}

TEST_F(VmTest, SwapFileClosedAndReopenedKeepsItsPages) {
    int s = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        std::memset(vm_alloc(s, 1024, &address), i + 1, 1024);
        vm_mark_changed(s, address);
    }
    uint32_t position = 0;
    ASSERT_EQ(vm_close_file(s, &position), 0);
    EXPECT_EQ(position, 2048u); // after the last page written
    EXPECT_NE(vm_close_file(s, &position), 0);
    ASSERT_EQ(vm_reopen_file(s, 2048), 0);
    EXPECT_EQ(static_cast<uint8_t*>(vm_map(s, 0))[10], 1);
    EXPECT_EQ(static_cast<uint8_t*>(vm_map(s, 1024))[10], 2);
    EXPECT_EQ(static_cast<uint8_t*>(vm_map(s, 3072))[10], 4);
    // A file left closed and protected is still removed with its store.
    ASSERT_EQ(vm_close_file(s, &position), 0);
    dos_set_attr(vm_swap_path(s), DOS_ATTR_HIDDEN | DOS_ATTR_READONLY);
    vm_destroy(s);
    EXPECT_FALSE(c_drive.exists("virt0.twn"));
}

TEST_F(VmTest, PagesMoveWhereverTheFilePositionIs) {
    // Page moves name their place in the file themselves: a handle
    // reopened at another position (the start, or past the end) still
    // reads and writes every page at its own address.
    int s = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (int i = 0; i < 6; ++i) {
        std::memset(vm_alloc(s, 1024, &address), i + 1, 1024);
        vm_mark_changed(s, address);
    }
    for (uint32_t reopen_at : {0u, 100000u}) {
        uint32_t position = 0;
        ASSERT_EQ(vm_close_file(s, &position), 0);
        ASSERT_EQ(vm_reopen_file(s, reopen_at), 0);
        for (int i : {0, 5, 2, 3, 1, 4}) {
            auto* p = static_cast<uint8_t*>(vm_map(s, uint32_t(i) * 1024));
            EXPECT_EQ(p[0], i + 1);
            EXPECT_EQ(p[1023], i + 1);
        }
    }
    EXPECT_EQ(swap_size(s), 6u * 1024);
}

TEST_F(VmTest, SwapFileFailureIsFatal) {
    // With its file closed, the first eviction of a changed page cannot be
    // written: the program ends with the DOS error number.
    g_state.batch_mode = 1; // the alerts do not wait
    int s = vm_create(2, 1024, 0xFFFFFC00u);
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    for (int i = 0; i < 2; ++i) {
        vm_alloc(s, 1024, &address);
        vm_mark_changed(s, address);
    }
    uint32_t position = 0;
    ASSERT_EQ(vm_close_file(s, &position), 0);
    EXPECT_EXIT(vm_alloc(s, 1024, &address), ::testing::ExitedWithCode(DOS_E_INVALID_HANDLE), "");
    // A page that must be read back fails the same way.
    ASSERT_EQ(vm_reopen_file(s, position), 0);
    vm_alloc(s, 1024, &address);
    vm_mark_changed(s, address);
    ASSERT_EQ(vm_close_file(s, &position), 0);
    EXPECT_EXIT(vm_map(s, 0), ::testing::ExitedWithCode(DOS_E_INVALID_HANDLE), "");
    ASSERT_EQ(vm_reopen_file(s, position), 0);
    EXPECT_EQ(static_cast<uint8_t*>(vm_map(s, 0))[0], 0);
}

TEST(JoinPath, Table) {
    struct Case {
        const char* dir;
        const char* name;
        const char* path;
    } cases[] = {
        {"", "A.TXT", "A.TXT"},
        {"C:\\", "A.TXT", "C:\\A.TXT"},
        {"C:\\DOS", "A.TXT", "C:\\DOS\\A.TXT"},
        {"SRC/", "X.C", "SRC/X.C"},
        {"C:", "A.TXT", "C:\\A.TXT"},
    };
    for_each_case(
        cases, [](const Case& c) { return std::string(c.dir) + " + " + c.name; },
        [&](const Case& c) {
            EXPECT_EQ(join_path(c.dir, c.name), c.path) << c.dir << " + " << c.name;
        });
}

class UniqueNameTest : public store_test::TwoDriveFixture {};

TEST_F(UniqueNameTest, SkipsNamesTakenOnAnyDrive) {
    // VIRT0.TWN exists only on D:, VIRT1.TWN is a directory on C:.
    d_drive.mkdir("work");
    d_drive.write("work/virt0.twn", "x");
    c_drive.mkdir("work/virt1.twn");
    ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
    EXPECT_EQ(make_unique_name("VIRT%d.TWN"), "C:\\WORK\\VIRT2.TWN");
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    EXPECT_EQ(make_unique_name("VIRT%d.TWN"), "C:\\VIRT0.TWN");
}

} // namespace
