// The external sort of the file index and the grouping into the duplicate
// list. Only one run of SORT_RUN_LENGTH keys is in memory at a time; a run
// is ordered through a permutation and its records are then written back in
// key order into the run's own places in the file store, so the index
// entries of the run, read in order, afterwards yield its records in key
// order. The runs are merged by taking the smallest head each time, kept in
// a heap so that a merge step costs a few comparisons whatever the number
// of runs.
#include "twn/analysis/analysis.h"

#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

uint32_t sort_work(uint32_t n) {
    if (n <= 2) return 1;
    uint32_t sum = 0;
    for (uint32_t d = 2; n / d > 0; d *= 2) {
        uint32_t part = n - n / d;
        sum += part * part;
    }
    return sum / 2;
}

void exchange_sort(uint16_t* a, uint16_t n, ExchangeCompare compare, const void* context) {
    if (n < 2) return;
    for (uint32_t d = 2; n / d != 0; d *= 2) {
        const uint32_t gap = n / d;
        uint32_t limit = n;
        bool swapped;
        do {
            swapped = false;
            for (uint32_t i = 0; i + gap < limit; ++i) {
                if (compare(context, a[i], a[i + gap]) > 0) {
                    const uint16_t t = a[i];
                    a[i] = a[i + gap];
                    a[i + gap] = t;
                    swapped = true;
                }
            }
            --limit;
        } while (swapped);
        const uint32_t part = n - gap;
        g_progress_done += part * part / 2;
        update_progress();
    }
}

bool rearrange_run(uint16_t* perm, uint16_t count, RunSwap swap, void* context) {
    // perm[k] names the slot that currently holds the k-th smallest record.
    // Slot j receives its record from slot c; whatever slot j held moves to
    // slot c, so the rank that pointed at j now points at c.
    for (uint32_t j = 0; j < count; ++j) {
        const uint16_t c = perm[j];
        if (c == j) continue;
        for (uint32_t k = j + 1; k < count; ++k) {
            if (perm[k] == j) {
                if (!swap(context, c, static_cast<uint16_t>(j))) return false;
                perm[k] = c;
                break;
            }
        }
    }
    return true;
}

namespace {

enum class SortKind { NAME, LENGTH, CONTENTS };

// One entry of a run as the merge reads it ahead.
struct Ahead {
    uint32_t address; // record address
    uint64_t size;
    uint32_t key_at;     // name modes: offset of the key in the run's key bytes
    uint16_t key_length; // name modes
    uint8_t drive;
    DosHostId id; // host identity (name and length sorts); 0, 0 when unknown
};

// A run in the merge. Its next entries are read ahead a window at a time,
// so that their host records are visited in address order, each page of the
// name store once per window, instead of one page read per entry (a run's
// records, once in key order, have their host records all over the run's
// part of the name store).
struct RunDescriptor {
    uint32_t position;  // index entry number of the next entry to read ahead
    uint16_t remaining; // entries not yet read ahead
    uint16_t next;      // window entry of the head
    uint16_t count;     // entries in the window
    Ahead* window;
    char* keys; // key bytes of the window's entries
};

// Working state of one sort, alive for its duration. The keys of one run
// are packed one after the other in key_bytes.
struct SortWork {
    SortKind kind = SortKind::NAME;
    int mode = MODE_NAME;
    std::unique_ptr<char[]> key_bytes;      // name modes
    std::unique_ptr<uint32_t[]> key_at;     // name modes: offset of entry j's key
    std::unique_ptr<uint16_t[]> key_length; // name modes
    std::unique_ptr<uint64_t[]> key_prefix; // name modes: the first 8 bytes, as key_prefix_of
    std::unique_ptr<FileRecord[]> records;  // the run's records as read
    std::unique_ptr<uint32_t[]> addresses;  // record addresses noted per entry
    std::unique_ptr<uint16_t[]> perm;       // permutation of the run
    std::unique_ptr<uint64_t[]> words;      // rank or size, and entry number
    std::unique_ptr<RunDescriptor[]> runs;  // one per run
    std::unique_ptr<Ahead[]> windows;       // merge: window_length entries per run
    std::unique_ptr<char[]> window_keys;    // merge: window_key_room bytes per run
    uint32_t window_length = 0;
    uint32_t window_key_room = 0;
    std::unique_ptr<uint32_t[]> heap; // runs with entries left, smallest head first
    uint32_t run_count = 0;
    uint32_t step = 1; // progress added per swap (name) or per position (length)

    std::string_view key(uint16_t j) const { return {key_bytes.get() + key_at[j], key_length[j]}; }
};

// The first 8 bytes of a key as a big-endian number, short keys padded with
// zero bytes. A key holds no NUL, so prefixes order as their keys do, and
// only keys with equal prefixes need to be compared further.
uint64_t key_prefix_of(std::string_view key) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

// compare_name_keys of entries a and b of the run.
int compare_entries(const SortWork& work, uint16_t a, uint16_t b) {
    const uint64_t pa = work.key_prefix[a];
    const uint64_t pb = work.key_prefix[b];
    if (pa != pb) return pa < pb ? -1 : 1;
    return compare_name_keys(work.key(a), work.key(b));
}

struct IdHash {
    size_t operator()(const DosHostId& id) const {
        return std::hash<uint64_t>()(id.dev * 0x9E3779B97F4A7C15ull ^ id.ino);
    }
};

bool known(const DosHostId& id) {
    return id.dev != 0 || id.ino != 0;
}

// The record at an address, zeroed when there is none.
FileRecord read_record(uint32_t address) {
    FileRecord record{};
    if (const FileRecord* mapped = address != 0 ? map_file(address) : nullptr)
        std::memcpy(&record, mapped, sizeof record);
    return record;
}

// The name key of a record under the mode, from the record's host name in
// the name store; returns its length.
uint16_t name_key(int mode, const FileRecord& record, char out[NAME_KEY_MAX],
                  DosHostId* id = nullptr) {
    const size_t n = name_key_into(record, out, NAME_KEY_MAX, id);
    return static_cast<uint16_t>(name_sort_key_to(mode, std::string_view(out, n), out));
}

uint16_t run_length(uint32_t r) {
    const uint32_t first = r * SORT_RUN_LENGTH;
    if (first >= g_file_count) return 0;
    const uint32_t left = g_file_count - first;
    return static_cast<uint16_t>(left < SORT_RUN_LENGTH ? left : SORT_RUN_LENGTH);
}

// Reads the run's next entries into its window: the index entries and the
// records in order, then the host records (keys and identities) in address
// order. In the name sorts the window ends early where its key bytes might
// not hold one more key.
void fill_window(SortWork& work, RunDescriptor& run) {
    uint32_t* addresses = work.addresses.get();
    const uint32_t wanted = std::min<uint32_t>(run.remaining, work.window_length);
    const uint32_t read = read_entries(g_index_store, run.position, wanted, addresses);
    std::fill(addresses + read, addresses + wanted, 0u);
    FileRecord* records = work.records.get();
    bool ascending = true;
    for (uint32_t i = 0; i < wanted; ++i) {
        records[i] = read_record(addresses[i]);
        if (i != 0 && records[i].host < records[i - 1].host) ascending = false;
        Ahead& entry = run.window[i];
        entry.address = addresses[i];
        entry.size = records[i].size;
        entry.drive = static_cast<uint8_t>(records[i].drive());
        entry.id = DosHostId{};
    }
    uint32_t count = wanted;
    if (work.kind == SortKind::LENGTH) {
        uint16_t* order = work.perm.get();
        for (uint32_t i = 0; i < wanted; ++i)
            order[i] = static_cast<uint16_t>(i);
        if (!ascending)
            std::sort(order, order + wanted, [records](uint16_t a, uint16_t b) {
                return records[a].host < records[b].host;
            });
        for (uint32_t k = 0; k < wanted; ++k)
            run.window[order[k]].id = host_id_of(records[order[k]]);
    } else if (work.kind == SortKind::NAME) {
        uint32_t used = 0;
        auto fits = [&](uint32_t i) {
            return i == 0 || work.window_key_room - used >= NAME_KEY_MAX;
        };
        if (ascending) {
            // The keys go straight to the window's key bytes.
            for (count = 0; count < wanted && fits(count); ++count) {
                Ahead& entry = run.window[count];
                entry.key_at = used;
                entry.key_length = name_key(work.mode, records[count], run.keys + used, &entry.id);
                used += entry.key_length;
            }
        } else {
            // The keys in address order to the side, then in window order
            // to the window as far as they fit.
            uint16_t* order = work.perm.get();
            for (uint32_t i = 0; i < wanted; ++i)
                order[i] = static_cast<uint16_t>(i);
            std::sort(order, order + wanted, [records](uint16_t a, uint16_t b) {
                return records[a].host < records[b].host;
            });
            char* side = work.key_bytes.get();
            for (uint32_t k = 0; k < wanted; ++k) {
                const uint16_t i = order[k];
                work.key_length[i] =
                    name_key(work.mode, records[i], side + NAME_KEY_MAX * i, &run.window[i].id);
            }
            for (count = 0; count < wanted && fits(count); ++count) {
                Ahead& entry = run.window[count];
                entry.key_at = used;
                entry.key_length = work.key_length[count];
                std::memcpy(run.keys + used, side + NAME_KEY_MAX * count, entry.key_length);
                used += entry.key_length;
            }
        }
    }
    run.position += count;
    run.remaining = static_cast<uint16_t>(run.remaining - count);
    run.next = 0;
    run.count = static_cast<uint16_t>(count);
}

// What the passes of exchange_sort do, on words that carry the key in
// their upper 48 bits and the entry number in their lower 16. The passes at
// one gap exchange entries a gap apart whose keys are out of order, never
// two equal keys, until a pass exchanges nothing: they leave each of the
// gap's interleaved chains (entries i, i + gap, i + 2 gap, ...) in key
// order with equal keys in their earlier order, which is a stable sort of
// every chain (the limit that shrinks with each pass only leaves out
// entries already in their place). Sorting each chain by insertion gives
// that same order in far fewer steps.
void exchange_words(uint64_t* a, uint32_t n) {
    for (uint32_t d = 2; n / d != 0; d *= 2) {
        const uint32_t gap = n / d;
        for (uint32_t i = gap; i < n; ++i) {
            const uint64_t moving = a[i];
            const uint64_t key = moving >> 16;
            uint32_t j = i;
            while (j >= gap && (a[j - gap] >> 16) > key) {
                a[j] = a[j - gap];
                j -= gap;
            }
            a[j] = moving;
        }
    }
}

// Orders the run's n entries into perm exactly as exchange_sort with the
// mode's comparison would. Each key becomes an integer that orders as the
// key does (a name its rank among the run's names, a size its signed value
// made unsigned), so the passes compare integers. Passes that could not
// exchange anything are skipped: when all keys differ, there is only one
// order; when the entries are in order already (a second sort of the same
// records), no pass exchanges.
void order_run(SortWork& work, uint16_t n) {
    uint64_t* w = work.words.get();
    uint16_t* perm = work.perm.get();
    bool distinct = false;
    if (work.kind == SortKind::NAME) {
        for (uint16_t j = 0; j < n; ++j)
            perm[j] = j;
        std::sort(perm, perm + n, [&work](uint16_t a, uint16_t b) {
            const int c = compare_entries(work, a, b);
            return c < 0 || (c == 0 && a < b);
        });
        uint64_t rank = 0;
        distinct = true;
        for (uint16_t i = 0; i < n; ++i) {
            if (i != 0) {
                if (compare_entries(work, perm[i - 1], perm[i]) != 0)
                    ++rank;
                else
                    distinct = false;
            }
            w[perm[i]] = rank << 16 | perm[i];
        }
    } else {
        // The key in the upper 48 bits: the size's place in the order made
        // unsigned. Sizes of 128 TiB and more do not fit it; a run that
        // holds one is ordered by comparing the sizes themselves.
        constexpr int64_t KEY_LIMIT = int64_t{1} << 47;
        bool fits = true;
        for (uint16_t j = 0; j < n; ++j) {
            const int64_t key = size_sort_key(work.records[j].size);
            if (key >= KEY_LIMIT) {
                fits = false;
                break;
            }
            w[j] = uint64_t(key + (int64_t{1} << 31)) << 16 | j;
        }
        if (!fits) {
            for (uint16_t j = 0; j < n; ++j)
                perm[j] = j;
            std::stable_sort(perm, perm + n, [&work](uint16_t a, uint16_t b) {
                return compare_size_keys(work.records[a].size, work.records[b].size) < 0;
            });
            // Ranks in place of the keys, so the exchanges below see the order.
            uint64_t rank = 0;
            for (uint16_t i = 0; i < n; ++i) {
                if (i != 0 &&
                    compare_size_keys(work.records[perm[i - 1]].size, work.records[perm[i]].size))
                    ++rank;
                w[perm[i]] = rank << 16 | perm[i];
            }
        }
    }
    if (!distinct) {
        bool in_order = true;
        for (uint16_t i = 1; i < n && in_order; ++i)
            in_order = (w[i - 1] >> 16) <= (w[i] >> 16);
        if (!in_order) exchange_words(w, n);
        for (uint16_t j = 0; j < n; ++j)
            perm[j] = static_cast<uint16_t>(w[j] & 0xFFFF);
    }
    // The measure of exchange_sort: after each gap, (n - gap)^2 / 2.
    for (uint32_t d = 2; n / d != 0; d *= 2) {
        const uint32_t part = n - n / d;
        g_progress_done += part * part / 2;
    }
    update_progress();
}

// The exchanges rearrange_run would make for perm: one for each entry not
// in place, less one for each cycle of the permutation.
uint32_t exchanges_of(const uint16_t* perm, uint16_t n) {
    std::vector<bool> seen(n, false);
    uint32_t exchanges = 0;
    for (uint16_t j = 0; j < n; ++j) {
        if (seen[j]) continue;
        uint32_t length = 0;
        for (uint16_t k = j; !seen[k]; k = perm[k]) {
            seen[k] = true;
            ++length;
        }
        exchanges += length - 1;
    }
    return exchanges;
}

// Sorts every run in memory and rearranges its records: the record noted
// for entry j is overwritten with the j-th smallest, which leaves the file
// store as the exchanges of rearrange_run leave it. False when the phase
// was aborted.
bool sort_runs(SortWork& work) {
    for (uint32_t r = 0; r < work.run_count; ++r) {
        const uint16_t n = run_length(r);
        if (n == 0) {
            work.run_count = r; // an empty run ends the run phase
            break;
        }
        const uint32_t first = r * SORT_RUN_LENGTH;
        const uint32_t read = read_entries(g_index_store, first, n, work.addresses.get());
        std::fill(work.addresses.get() + read, work.addresses.get() + n, 0u);
        uint32_t key_end = 0;
        for (uint16_t j = 0; j < n; ++j) {
            work.records[j] = read_record(work.addresses[j]);
            if (work.kind == SortKind::NAME) {
                work.key_at[j] = key_end;
                work.key_length[j] =
                    name_key(work.mode, work.records[j], work.key_bytes.get() + key_end);
                work.key_prefix[j] = key_prefix_of(work.key(j));
                key_end += work.key_length[j];
            }
        }
        order_run(work, n);

        RunDescriptor& run = work.runs[r];
        run.position = first;
        run.remaining = n;
        run.next = run.count = 0;

        // The name sort advances the measure once for every exchange, the
        // length sorts once for every position.
        g_progress_done +=
            work.step *
            (work.kind == SortKind::NAME ? exchanges_of(work.perm.get(), n) : uint32_t(n));
        for (uint16_t j = 0; j < n; ++j) {
            const uint16_t c = work.perm[j];
            if (c == j || work.addresses[j] == 0) continue;
            if (FileRecord* target = map_file(work.addresses[j])) {
                std::memcpy(target, &work.records[c], sizeof *target);
                vm_mark_changed(g_file_store, work.addresses[j]);
            }
        }
        update_progress();
        if (g_state.abort_requested) return false;
    }
    return true;
}

const Ahead& head_of(const RunDescriptor& run) {
    return run.window[run.next];
}

std::string_view head_key(const RunDescriptor& run) {
    const Ahead& head = head_of(run);
    return {run.keys + head.key_at, head.key_length};
}

int compare_heads(const SortWork& work, const RunDescriptor& a, const RunDescriptor& b) {
    if (work.kind == SortKind::NAME) return compare_name_keys(head_key(a), head_key(b));
    return compare_size_keys(head_of(a).size, head_of(b).size);
}

// The order of the merge heap: the smaller head first, on equal heads the
// lower-numbered run, which is the run a scan over all heads would choose.
bool heap_before(const SortWork& work, uint32_t a, uint32_t b) {
    const int c = compare_heads(work, work.runs[a], work.runs[b]);
    return c < 0 || (c == 0 && a < b);
}

void sift_down(SortWork& work, uint32_t size, uint32_t at) {
    uint32_t* heap = work.heap.get();
    const uint32_t moving = heap[at];
    for (;;) {
        uint32_t child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && heap_before(work, heap[child + 1], heap[child])) ++child;
        if (!heap_before(work, heap[child], moving)) break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = moving;
}

void count_group_file(uint64_t size, int drive) {
    ++g_dup_file_count;
    g_dup_bytes += size;
    g_dup_bytes_by_drive[drive % 26] += size;
    // The status fields follow the count every few hundred files (drawing
    // them costs more than merging); analyse draws the final figures.
    if (g_dup_file_count % 256 == 0) {
        show_dup_files();
        refresh_dup_totals();
    }
}

void append_dup(uint32_t value) {
    append_entry(g_dup_store, value);
    ++g_dup_entry_count;
}

// Merges the runs. For the name and length sorts every run of two or more
// equal keys becomes a group; for the content modes every record is copied
// to g_dup_store in order. False when aborted.
bool merge_runs(SortWork& work) {
    end_progress();
    show_message("Building duplicate list");
    start_progress();
    g_progress_total = g_file_count;
    g_progress_done = 0;

    uint32_t heap_size = 0;
    for (uint32_t r = 0; r < work.run_count; ++r) {
        RunDescriptor& run = work.runs[r];
        run.window = work.windows.get() + size_t(r) * work.window_length;
        run.keys = work.window_keys.get() + size_t(r) * work.window_key_room;
        if (run.remaining != 0) {
            fill_window(work, run);
            work.heap[heap_size++] = r;
        }
    }
    for (uint32_t i = heap_size / 2; i-- > 0;)
        sift_down(work, heap_size, i);

    // The stretch of equal keys being merged: its first file, the key, and
    // whether it is in the list yet. A file that is the same host file as
    // an earlier one of its stretch is left out; a stretch becomes a group
    // once it has two files.
    bool have_previous = false;
    bool in_group = false;
    Ahead first{};
    uint64_t previous_size = 0;
    uint16_t previous_length = 0;
    char previous_name[NAME_KEY_MAX];
    std::unordered_set<DosHostId, IdHash> seen;

    while (heap_size != 0) {
        RunDescriptor& best = work.runs[work.heap[0]];
        const Ahead entry = head_of(best);
        if (work.kind == SortKind::CONTENTS) {
            append_entry(g_dup_store, entry.address);
        } else {
            const int c = !have_previous ? 1
                          : work.kind == SortKind::NAME
                              ? compare_name_keys(head_key(best),
                                                  std::string_view(previous_name, previous_length))
                              : compare_size_keys(entry.size, previous_size);
            if (c != 0) {
                first = entry;
                previous_size = entry.size;
                if (work.kind == SortKind::NAME) {
                    previous_length = entry.key_length;
                    std::memcpy(previous_name, best.keys + entry.key_at, entry.key_length);
                }
                have_previous = true;
                in_group = false;
                seen.clear();
            } else {
                // The first file's identity is noted once its stretch has a second.
                if (seen.empty() && known(first.id)) seen.insert(first.id);
                if (!known(entry.id) || seen.insert(entry.id).second) {
                    if (!in_group) {
                        if (g_dup_entry_count != 0) append_dup(0);
                        append_dup(first.address);
                        count_group_file(first.size, first.drive);
                        in_group = true;
                    }
                    append_dup(entry.address);
                    count_group_file(entry.size, entry.drive);
                }
            }
        }

        if (++best.next == best.count && best.remaining != 0) fill_window(work, best);
        if (best.next == best.count) work.heap[0] = work.heap[--heap_size];
        if (heap_size != 0) sift_down(work, heap_size, 0);

        // The window and the keyboard are looked at every few hundred files.
        if ((++g_progress_done & 0xFF) == 0 || heap_size == 0) update_progress();
        if (g_state.abort_requested) {
            // The content sort keeps the flag so that its caller discards
            // the partial copy; the groups found so far stay.
            if (work.kind != SortKind::CONTENTS) g_state.abort_requested = 0;
            return false;
        }
    }
    return true;
}

template <typename T> std::unique_ptr<T[]> try_alloc(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The whole sort; true when it ran to the end without an abort.
bool run_sort(SortKind kind, int mode) {
    if (g_file_count == 0) return true;

    SortWork work;
    work.kind = kind;
    work.mode = mode;
    const uint32_t by_runs = g_file_count / SORT_RUN_LENGTH + 1;
    work.run_count = by_runs < g_file_count ? by_runs : g_file_count;

    show_message(kind == SortKind::NAME ? "Alphabetically sorting file list"
                                        : "Sorting file list by length");
    start_progress();
    // Summed wide and saturated: beyond about 240,000 files the doubled
    // measure no longer fits 32 bits, and a wrapped total would make the
    // progress bar jump back.
    uint64_t total = 0;
    for (uint32_t r = 0; r < work.run_count; ++r)
        total += sort_work(run_length(r));
    if (total > 0x7FFFFFFFu) total = 0x7FFFFFFFu;
    work.step = static_cast<uint32_t>(total / g_file_count + 1);
    g_progress_total = static_cast<uint32_t>(total * 2);
    g_progress_done = 0;

    bool completed = false;
    bool allocated = true;
    if (kind == SortKind::NAME) {
        // Only the bytes the keys take are ever touched.
        work.key_bytes = try_alloc<char>(size_t(SORT_RUN_LENGTH) * NAME_KEY_MAX);
        work.key_at = try_alloc<uint32_t>(SORT_RUN_LENGTH);
        work.key_length = try_alloc<uint16_t>(SORT_RUN_LENGTH);
        work.key_prefix = try_alloc<uint64_t>(SORT_RUN_LENGTH);
        allocated = work.key_bytes && work.key_at && work.key_length && work.key_prefix;
    }
    work.records = try_alloc<FileRecord>(SORT_RUN_LENGTH);
    work.addresses = try_alloc<uint32_t>(SORT_RUN_LENGTH);
    work.perm = try_alloc<uint16_t>(SORT_RUN_LENGTH);
    work.words = try_alloc<uint64_t>(SORT_RUN_LENGTH);
    work.runs = try_alloc<RunDescriptor>(work.run_count);
    work.heap = try_alloc<uint32_t>(work.run_count);
    // The merge's windows take about 640 KB in all for the name sorts (key
    // bytes included), 1 MB for the others, 4 to 256 entries a run: beyond
    // some 10,000 runs (20 million files) the four entries of each run and
    // a name's room in the name sorts pass that, by about 32 bytes a
    // thousand files.
    const uint32_t entry_bytes = sizeof(Ahead) + (kind == SortKind::NAME ? 24 : 0);
    const uint32_t budget = (kind == SortKind::NAME ? 640 : 1024) * 1024;
    work.window_length = std::clamp<uint32_t>(budget / (work.run_count * entry_bytes), 4, 256);
    work.window_key_room =
        kind == SortKind::NAME ? work.window_length * 24 + uint32_t(NAME_KEY_MAX) : 0;
    work.windows = try_alloc<Ahead>(size_t(work.run_count) * work.window_length);
    work.window_keys = try_alloc<char>(size_t(work.run_count) * work.window_key_room + 1);
    if (!allocated || !work.records || !work.addresses || !work.perm || !work.words || !work.runs ||
        !work.heap || !work.windows || !work.window_keys) {
        alert("Out of memory");
        g_state.abort_requested = 1;
    } else if (sort_runs(work)) {
        completed = merge_runs(work);
    }

    // Final step, also after a failure or an abort.
    show_message();
    end_progress();
    return completed;
}

} // namespace

void sort_by_name(int16_t mode) {
    run_sort(SortKind::NAME, mode);
}

void sort_by_length() {
    run_sort(SortKind::LENGTH, MODE_LENGTH);
}

void sort_for_contents() {
    if (run_sort(SortKind::CONTENTS, MODE_LENGTH) && g_file_count != 0) swap_dup_index_stores();
}

void analyse(int16_t mode) {
    batch_status_phase(is_content_mode(mode) ? "Comparing" : "Sorting");
    clear_duplicate_list();
    if (is_content_mode(mode)) {
        sort_for_contents();
        if (!g_state.abort_requested) find_equal_contents(mode);
    } else if (mode == MODE_LENGTH) {
        sort_by_length();
    } else {
        sort_by_name(mode);
    }
    if (g_state.abort_requested) {
        g_state.abort_requested = 0;
        clear_duplicate_list();
    }
    // The name and length sorts leave same-host files out as they group.
    if (is_content_mode(mode)) drop_same_host_files();
    show_dup_files();
    refresh_dup_totals();
}
