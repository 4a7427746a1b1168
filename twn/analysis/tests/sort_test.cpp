// The orderings, the external sort and the grouping of the name and length
// modes.
#include "fixture.h"

#include "twn/analysis/analysis.h"
#include "platform/headless/headless.h"
#include "platform/pc/pc.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include "tests/support/cases.h"

using Groups = std::vector<std::vector<std::string>>;

TEST(SortWork, MatchesTheMeasure) {
    EXPECT_EQ(sort_work(0), 1u);
    EXPECT_EQ(sort_work(2), 1u);
    // n = 3: d = 2 gives (3 - 1)^2 = 4; halved 2.
    EXPECT_EQ(sort_work(3), 2u);
    // n = 10: (10-5)^2 + (10-2)^2 + (10-1)^2 = 25 + 64 + 81 = 170; halved 85.
    EXPECT_EQ(sort_work(10), 85u);
    uint32_t sum = 0;
    for (uint32_t d = 2; 2000 / d > 0; d *= 2)
        sum += (2000 - 2000 / d) * (2000 - 2000 / d);
    EXPECT_EQ(sort_work(2000), sum / 2);
}

namespace {
int compare_ints(const void* context, uint16_t a, uint16_t b) {
    const int* keys = static_cast<const int*>(context);
    return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0);
}
} // namespace

TEST(ExchangeSort, SortsEveryLengthAndKeepsAPermutation) {
    std::mt19937 rng(7);
    for (uint16_t n : {0, 1, 2, 3, 7, 64, 100, 1999, 2000}) {
        std::vector<int> keys(n);
        for (int& k : keys)
            k = static_cast<int>(rng() % 50); // many equal keys
        std::vector<uint16_t> perm(n);
        for (uint16_t i = 0; i < n; ++i)
            perm[i] = i;
        exchange_sort(perm.data(), n, compare_ints, keys.data());
        for (uint16_t i = 1; i < n; ++i)
            ASSERT_LE(keys[perm[i - 1]], keys[perm[i]]) << n;
        std::vector<uint16_t> sorted = perm;
        std::sort(sorted.begin(), sorted.end());
        for (uint16_t i = 0; i < n; ++i)
            ASSERT_EQ(sorted[i], i);
    }
}

namespace {
struct Slots {
    std::vector<int> slot; // slot j holds the record of this key
    int swaps = 0;
};
bool swap_slots(void* context, uint16_t c, uint16_t j) {
    auto* s = static_cast<Slots*>(context);
    std::swap(s->slot[c], s->slot[j]);
    ++s->swaps;
    return true;
}
} // namespace

TEST(RearrangeRun, PutsTheRecordsInKeyOrderWithSwapsOnly) {
    std::mt19937 rng(11);
    for (uint16_t n : {1, 2, 5, 300, 2000}) {
        std::vector<int> keys(n);
        for (int& k : keys)
            k = static_cast<int>(rng() % 1000);
        std::vector<uint16_t> perm(n);
        for (uint16_t i = 0; i < n; ++i)
            perm[i] = i;
        exchange_sort(perm.data(), n, compare_ints, keys.data());
        Slots s{keys};
        ASSERT_TRUE(rearrange_run(perm.data(), n, swap_slots, &s));
        std::vector<int> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(s.slot, expected);
        EXPECT_LT(s.swaps, n);
    }
}

TEST(NameKeys, CompareByMode) {
    struct Case {
        int mode;
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {MODE_NAME, "A.TXT", "A.TXT", 0},
        {MODE_NAME, "A.TXT", "A.TXX", -1},
        {MODE_NAME, "\x81.TXT", "Z.TXT", 1}, // unsigned bytes
        {MODE_NAME_1, "ABC.EXE", "AXY.COM", 0},
        {MODE_NAME_1, "ABC.EXE", "B.TXT", -1},
        {MODE_NAME_1 + 8, "README.TXT", "README.TXX", 0}, // Name 9
        {MODE_NAME_1 + 8, "README.TXT", "README.DOC", 1},
        {MODE_NAME_1 + 9, "README.TXT", "README.TXX", -1}, // Name 10
        {MODE_NAME_11, "AB.C", "AB.C", 0},
        {MODE_NAME_11, "AB", "AB.C", -1},
        {MODE_DOS_PATH, "FOO.EXE", "FOO.BAT", 0},
        {MODE_DOS_PATH, "FOO.EXE", "FOOD.EXE", -1},
        {MODE_DOS_PATH, "FOO", "FOO.COM", 0},
        // Host names: letter case never counts, the whole name does.
        {MODE_NAME, "notes.txt", "NOTES.txt", 0},
        {MODE_NAME, "Notes.TXT", "notes.txt", 0},
        {MODE_NAME, "Holiday photo.jpg", "Holiday budget.jpg", 1},
        {MODE_NAME, "a_b", "AZB", 1}, // the order of the upper-case DOS names
        {MODE_NAME_1 + 2, "Holiday photo.jpg", "HOLLOW.TXT", 0}, // Name 3
        {MODE_NAME_1 + 3, "Holiday photo.jpg", "HOLLOW.TXT", -1},
        {MODE_NAME_1 + 1, "\xc3\xa9ta", "\xc3\xa9tb", 0}, // Name 2: characters, not bytes
        {MODE_NAME_1 + 1, "\xc3\xa9ta", "\xc3\xa9ua", -1},
        // Three-byte characters (the euro sign, CJK) count once too.
        {MODE_NAME_1 + 1, "\u20acax", "\u20acay", 0},
        {MODE_NAME_1 + 1, "\u20aca", "\u20acb", -1},
        {MODE_NAME_1, "\u65e5\u672c", "\u65e5\u7c73", 0},
        {MODE_NAME_1 + 1, "\u65e5\u672c", "\u65e5\u7c73", -1},
        {MODE_DOS_PATH, "dpkg-parsechangelog", "dpkg-preconfigure", -1},
        {MODE_DOS_PATH, "Tool", "TOOL.EXE", 0},
        {MODE_DOS_PATH, ".profile", ".bashrc", 1}, // a leading dot is no extension
    };
    for_each_case(
        cases, [](const Case& c) { return std::string(c.a) + " / " + c.b; },
        [&](const Case& c) {
            const std::string a = name_sort_key(c.mode, c.a), b = name_sort_key(c.mode, c.b);
            const int r = compare_name_keys(a.c_str(), b.c_str());
            EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.mode << " " << c.a << " " << c.b;
        });
    EXPECT_EQ(name_sort_key(MODE_NAME, std::string(300, 'x')).size(), NAME_KEY_MAX);
    EXPECT_LT(compare_size_keys(0, 1), 0);
    EXPECT_EQ(compare_size_keys(7, 7), 0);
    EXPECT_GT(compare_size_keys(0x7FFFFFFF, 0), 0);
}

TEST(ScanModes, LabelsTitlesHeadings) {
    for (int m = 0; m < SCAN_MODE_COUNT; ++m)
        EXPECT_EQ(std::strlen(scan_mode_label(m)), 12u);
    EXPECT_STREQ(scan_mode_label(14), "NAME 10     ");
    EXPECT_STREQ(scan_mode_title(5), " 1st Name letter");
    EXPECT_STREQ(scan_mode_title(15), " 1st 11 Name letters");
    EXPECT_EQ(scan_mode_heading(7),
              "Duplicates found by comparison of first 3 letter(s) in the NAME.");
    EXPECT_EQ(scan_mode_heading(MODE_DOS_PATH), "Path was searched for duplicate executables.");
}

TEST_F(AnalysisTest, NoFilesGiveAnEmptyList) {
    analyse(MODE_NAME);
    EXPECT_EQ(g_dup_entry_count, 0);
    analyse(MODE_FAST_ALIAS);
    EXPECT_EQ(g_dup_entry_count, 0);
}

TEST_F(AnalysisTest, NameModeGroupsAcrossDrivesWithCounters) {
    const uint32_t x = subdir(drive_root('D'), "X");
    add_record(drive_root('C'), "A.TXT", 100, 'C');
    add_record(drive_root('C'), "B.TXT", 5, 'C');
    add_record(x, "A.TXT", 250, 'D');
    analyse(MODE_NAME);
    EXPECT_EQ(groups(), (Groups{{"A.TXT", "A.TXT"}}));
    EXPECT_EQ(g_dup_entry_count, 2);
    EXPECT_EQ(g_dup_file_count, 2);
    EXPECT_EQ(g_dup_bytes, 350u);
    EXPECT_EQ(g_dup_bytes_by_drive[2], 100u);
    EXPECT_EQ(g_dup_bytes_by_drive[3], 250u);
}

TEST_F(AnalysisTest, GroupingPerMode) {
    struct Case {
        int mode;
        std::vector<std::pair<const char*, uint32_t>> files;
        Groups expected;
    };
    const Case cases[] = {
        {MODE_NAME_1, {{"ABC.EXE", 1}, {"B.TXT", 2}, {"AXY.COM", 3}}, {{"ABC.EXE", "AXY.COM"}}},
        {MODE_NAME_1 + 8,
         {{"README.TXT", 1}, {"README.DOC", 2}, {"README.TXX", 3}},
         {{"README.TXT", "README.TXX"}}},
        {MODE_NAME_1 + 9, {{"README.TXT", 1}, {"README.DOC", 2}, {"README.TXX", 3}}, {}},
        {MODE_DOS_PATH,
         {{"FOO.EXE", 1}, {"FOOD.EXE", 2}, {"FOO.BAT", 3}},
         {{"FOO.BAT", "FOO.EXE"}}},
        {MODE_LENGTH,
         {{"E1", 0}, {"S1", 7}, {"E2", 0}, {"S2", 8}, {"E3", 0}},
         {{"E1", "E2", "E3"}}},
        {MODE_NAME,
         {{"C", 1}, {"A", 1}, {"B", 1}, {"A", 1}, {"C", 1}, {"B", 1}, {"B", 1}},
         {{"A", "A"}, {"B", "B", "B"}, {"C", "C"}}},
    };
    for_each_case(cases, &Case::mode, [&](const Case& c) {
        reset_scan_data();
        root_c = 0;
        for (const auto& [name, size] : c.files)
            add_record(drive_root('C'), name, size);
        analyse(static_cast<int16_t>(c.mode));
        Groups got = groups();
        // Inside a group the order of equal keys is the sort's; compare sets.
        for (auto& g : got)
            std::sort(g.begin(), g.end());
        EXPECT_EQ(got, c.expected) << "mode " << c.mode;
        if (c.expected.size() == 3) {
            EXPECT_EQ(g_dup_entry_count, 9); // g1, 0, g2, 0, g3
            EXPECT_EQ(g_dup_file_count, 7);
        }
    });
}

TEST_F(AnalysisTest, RunsAreSortedInPlaceAndMergedAcrossRuns) {
    // 3001 files: two runs (2000 + 1001); every name occurs twice, once in
    // each half of the scan order, so most pairs are split between runs.
    std::vector<std::string> names;
    for (int i = 0; i < 3001; ++i) {
        char name[13];
        std::snprintf(name, sizeof name, "F%04d.TXT", (i * 7919) % 1500);
        names.push_back(name);
    }
    for (const std::string& n : names)
        add_record(drive_root('C'), n.c_str(), 1);
    analyse(MODE_NAME);
    const Groups got = groups();
    ASSERT_EQ(got.size(), 1500u);
    for (const auto& g : got) {
        EXPECT_EQ(g[0], g.back());
        EXPECT_GE(g.size(), 2u);
    }
    EXPECT_EQ(g_dup_file_count, 3001);
    // Reading each run's index entries in order yields its records in key order.
    for (uint32_t k = 1; k < 3001; ++k) {
        if (k == 2000) continue;
        const FileRecord a = record(entry_at(g_index_store, k - 1));
        const FileRecord b = record(entry_at(g_index_store, k));
        ASSERT_LE(std::strcmp(a.name, b.name), 0) << k;
    }
}

TEST_F(AnalysisTest, ExactlyOneFullRunLeavesTheSecondEmpty) {
    for (int i = 0; i < 2000; ++i) {
        char name[13];
        std::snprintf(name, sizeof name, "G%04d", (1999 - i) / 2);
        add_record(drive_root('C'), name, static_cast<uint32_t>(i));
    }
    analyse(MODE_NAME);
    EXPECT_EQ(groups().size(), 1000u);
    EXPECT_EQ(g_dup_file_count, 2000);
    EXPECT_EQ(g_dup_entry_count, 2999);
}

TEST_F(AnalysisTest, ListHoldsEveryGroupBeyondSixteenBits) {
    // 35000 pairs of equal lengths: 70000 duplicate files, 104999 entries.
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < 35000; ++i)
        sizes.insert(sizes.end(), {i + 1, i + 1});
    std::shuffle(sizes.begin(), sizes.end(), std::mt19937(3));
    for (uint32_t s : sizes)
        add_record(drive_root('C'), "P", s);
    analyse(MODE_LENGTH);
    EXPECT_EQ(g_dup_entry_count, 3u * 35000 - 1);
    EXPECT_EQ(g_dup_file_count, 70000u);
    EXPECT_NE(entry_at(g_dup_store, g_dup_entry_count - 1), 0u);
    uint64_t expected_bytes = 0;
    for (uint32_t i = 0; i < 35000; ++i)
        expected_bytes += 2 * (i + 1);
    EXPECT_EQ(g_dup_bytes, uint32_t(expected_bytes));
    // The last group is the longest size, both of its files listed.
    EXPECT_EQ(+map_file(entry_at(g_dup_store, g_dup_entry_count - 1))->size, 35000u);
    EXPECT_EQ(+map_file(entry_at(g_dup_store, g_dup_entry_count - 2))->size, 35000u);
}

TEST_F(AnalysisTest, LengthSortForContentsReplacesTheIndex) {
    const int old_index = g_index_store;
    for (uint32_t s : {5u, 3u, 9u, 3u, 1u})
        add_record(drive_root('C'), "F", s);
    sort_for_contents();
    EXPECT_NE(g_index_store, old_index);
    EXPECT_EQ(g_dup_store, old_index);
    std::vector<uint32_t> got;
    for (uint32_t k = 0; k < g_file_count; ++k)
        got.push_back(uint32_t(record(entry_at(g_index_store, k)).size));
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 3, 3, 5, 9}));
    EXPECT_EQ(g_dup_entry_count, 0);
}

TEST_F(AnalysisTest, EscDuringTheSortDiscardsTheList) {
    for (int16_t mode : {MODE_NAME, MODE_LENGTH, MODE_FAST_ALIAS}) {
        reset_scan_data();
        root_c = 0;
        for (int i = 0; i < 50; ++i)
            add_record(drive_root('C'), i % 2 ? "A" : "B", 0);
        g_state.batch_mode = 1;
        pc_headless_set_script("!Esc"); // waiting at the first poll, in the run phase
        analyse(mode);
        EXPECT_EQ(g_dup_entry_count, 0) << mode;
        EXPECT_EQ(g_dup_file_count, 0);
        EXPECT_EQ(g_state.abort_requested, 0);
        EXPECT_EQ(g_state.batch_mode, 0); // Esc returns to interactive use
        // The same records sort and group again afterwards.
        analyse(mode);
        EXPECT_GT(g_dup_entry_count, 0) << mode;
    }
    g_state.batch_mode = 1;
}

namespace {

// The list the sort must give, by the procedure it stands for: each run of
// 2000 index entries ordered by exchange_sort on its keys, the runs merged
// by taking the smallest head (the lower run on equal heads), and every
// stretch of two or more equal keys a group, less each file that is the
// same host file as an earlier one of its group (a group left with one
// file is none). keys[k] is the key of index entry k, ids[k] what
// identifies its record, hosts[k] its host file; the result lists the ids
// of the groups with 0 between groups.
template <typename Key, typename Compare>
std::vector<uint32_t> reference_list(const std::vector<Key>& keys, const std::vector<uint32_t>& ids,
                                     const std::vector<uint32_t>& hosts, Compare compare) {
    struct Context {
        const Key* keys;
        Compare compare;
    };
    std::vector<std::vector<uint32_t>> runs; // entry numbers of each run in order
    for (size_t first = 0; first < keys.size(); first += SORT_RUN_LENGTH) {
        const auto n =
            static_cast<uint16_t>(std::min<size_t>(SORT_RUN_LENGTH, keys.size() - first));
        std::vector<uint16_t> perm(n);
        for (uint16_t j = 0; j < n; ++j)
            perm[j] = j;
        Context context{keys.data() + first, compare};
        exchange_sort(
            perm.data(), n,
            [](const void* c, uint16_t a, uint16_t b) {
                auto* x = static_cast<const Context*>(c);
                return x->compare(x->keys[a], x->keys[b]);
            },
            &context);
        runs.emplace_back();
        for (uint16_t p : perm)
            runs.back().push_back(static_cast<uint32_t>(first + p));
    }
    std::vector<size_t> at(runs.size(), 0);
    std::vector<uint32_t> merged;
    for (;;) {
        int best = -1;
        for (size_t r = 0; r < runs.size(); ++r)
            if (at[r] < runs[r].size() &&
                (best < 0 || compare(keys[runs[r][at[r]]], keys[runs[best][at[best]]]) < 0))
                best = static_cast<int>(r);
        if (best < 0) break;
        merged.push_back(runs[best][at[best]++]);
    }
    std::vector<uint32_t> list;
    for (size_t i = 0; i < merged.size();) {
        size_t end = i + 1;
        while (end < merged.size() && compare(keys[merged[i]], keys[merged[end]]) == 0)
            ++end;
        std::vector<uint32_t> group;
        std::set<uint32_t> seen;
        for (size_t k = i; k < end; ++k)
            if (seen.insert(hosts[merged[k]]).second) group.push_back(ids[merged[k]]);
        if (group.size() >= 2) {
            if (!list.empty()) list.push_back(0);
            list.insert(list.end(), group.begin(), group.end());
        }
        i = end;
    }
    return list;
}

} // namespace

TEST_F(AnalysisTest, EqualKeysEndInTheOrderOfTheExchangeSort) {
    // 4500 files over three runs with many equal keys (names that differ
    // only in letter case, seven lengths), in an order that is neither
    // sorted nor reversed; the DOS name "N<i>" tells the records apart.
    // Some are hard links of others. A second sort of the same records
    // starts from the order the first left.
    const char* stems[] = {"Notes", "NOTES", "notes", "Photo", "a", "A", "Zeta", "photo"};
    std::mt19937 rng(5);
    std::vector<std::string> host_names;
    std::vector<uint32_t> inodes;
    for (uint32_t i = 0; i < 4500; ++i) {
        std::string name = stems[rng() % 8];
        name += "." + std::to_string(rng() % 3) + (rng() % 2 ? "x" : "X");
        host_names.push_back(name);
        DosFind found;
        found.found.size = rng() % 7;
        std::snprintf(found.found.name, sizeof found.found.name, "N%u", i);
        found.host_name = name;
        // Every tenth file is another name of an earlier one (a hard link).
        inodes.push_back(i % 10 == 9 ? inodes[rng() % i] : i + 1);
        found.id = DosHostId{1, inodes.back()};
        g_scan_drive = 2;
        new_file_record(drive_root('C'), found);
    }
    auto id_of = [this](uint32_t address) {
        return static_cast<uint32_t>(std::atoi(record(address).name + 1)) + 1;
    };
    struct Case {
        int16_t mode;
    };
    const Case cases[] = {{MODE_NAME}, {MODE_NAME_1 + 2}, {MODE_DOS_PATH}, {MODE_LENGTH}};
    for_each_case(cases, &Case::mode, [&](const Case& c) {
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint32_t> ids;
            std::vector<std::string> names;
            std::vector<uint32_t> sizes;
            std::vector<uint32_t> hosts;
            for (uint32_t k = 0; k < g_file_count; ++k) {
                const uint32_t address = entry_at(g_index_store, k);
                ids.push_back(id_of(address));
                names.push_back(name_sort_key(c.mode, host_names[ids.back() - 1]));
                hosts.push_back(inodes[ids.back() - 1]);
                sizes.push_back(uint32_t(record(address).size)); // a copy: the field is packed
            }
            const std::vector<uint32_t> expected =
                c.mode == MODE_LENGTH
                    ? reference_list(sizes, ids, hosts, compare_size_keys)
                    : reference_list(names, ids, hosts,
                                     [](const std::string& a, const std::string& b) {
                                         return compare_name_keys(a.c_str(), b.c_str());
                                     });
            analyse(c.mode);
            std::vector<uint32_t> got;
            for (uint32_t k = 0; k < g_dup_entry_count; ++k) {
                const uint32_t address = entry_at(g_dup_store, k);
                got.push_back(address == 0 ? 0 : id_of(address));
            }
            ASSERT_EQ(got, expected) << "mode " << c.mode << " pass " << pass;
        }
    });
}

TEST_F(AnalysisTest, SameHostFilesLeaveContentGroupsAcrossLongLists) {
    // 30,000 listed files in groups of two to ten, in an order unlike
    // that of their records, as a content pass lists them; some are other
    // names of one host file. The list is far larger than the pages the
    // stores keep, and what is left out moves every later group.
    std::mt19937 rng(11);
    std::vector<uint32_t> addresses, inodes;
    for (uint32_t i = 0; i < 30000; ++i) {
        DosFind found;
        found.found.size = 100;
        std::snprintf(found.found.name, sizeof found.found.name, "N%u", i);
        found.host_name = found.found.name;
        inodes.push_back(i % 4 == 3 ? inodes[rng() % i] : i + 1);
        found.id = DosHostId{1, inodes.back()};
        g_scan_drive = 2;
        addresses.push_back(new_file_record(drive_root('C'), found));
    }
    std::vector<uint32_t> order(addresses.size());
    for (uint32_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::shuffle(order.begin(), order.end(), rng);

    // The list, and what leaving out same-host files must make of it: the
    // first file of each identity in a group, and no group of one.
    clear_duplicate_list();
    std::vector<uint32_t> expected;
    uint32_t expected_files = 0;
    for (size_t at = 0; at < order.size();) {
        size_t end = at + 2 + rng() % 9;
        if (end + 2 > order.size()) end = order.size(); // no group of one at the end
        if (g_dup_entry_count != 0) append_entry(g_dup_store, 0), ++g_dup_entry_count;
        std::vector<uint32_t> kept, seen;
        for (size_t k = at; k < end; ++k) {
            append_entry(g_dup_store, addresses[order[k]]);
            ++g_dup_entry_count;
            if (std::find(seen.begin(), seen.end(), inodes[order[k]]) == seen.end()) {
                seen.push_back(inodes[order[k]]);
                kept.push_back(addresses[order[k]]);
            }
        }
        if (kept.size() >= 2) {
            if (!expected.empty()) expected.push_back(0);
            expected.insert(expected.end(), kept.begin(), kept.end());
            expected_files += uint32_t(kept.size());
        }
        at = end;
    }
    drop_same_host_files();
    std::vector<uint32_t> got;
    for (uint32_t k = 0; k < g_dup_entry_count; ++k)
        got.push_back(entry_at(g_dup_store, k));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], expected[k]) << "entry " << k;
    EXPECT_EQ(g_dup_file_count, expected_files);
    EXPECT_EQ(g_dup_bytes, 100u * expected_files);
}
