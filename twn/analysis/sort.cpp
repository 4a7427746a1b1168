// The external sort of the file index and the grouping into the duplicate
// list. Only one run of SORT_RUN_LENGTH keys is in memory at a time; a run
// is ordered through a permutation and then written back by swapping whole
// file records in the file store, so the index entries of the run, read in
// order, afterwards yield its records in key order. The runs are merged by
// taking the smallest head each time.
#include "twn/analysis/analysis.h"

#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

#include <cstring>
#include <memory>
#include <new>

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
        progress_done += part * part / 2;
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

// A name key as the sort holds it: NUL-terminated, at most NAME_KEY_MAX bytes.
using NameKey = char[NAME_KEY_MAX + 1];

struct RunDescriptor {
    uint32_t position;  // index_store address of the next unmerged entry
    uint16_t remaining; // entries not yet merged
    uint32_t head_size;
    uint8_t head_drive;
    NameKey head_name; // name modes: the key of the head record
};

// Working state of one sort, alive for its duration.
struct SortWork {
    SortKind kind = SortKind::NAME;
    int mode = MODE_NAME;
    std::unique_ptr<NameKey[]> names;      // name modes
    std::unique_ptr<uint32_t[]> sizes;     // length modes
    std::unique_ptr<uint16_t[]> perm;      // permutation of the run
    std::unique_ptr<uint32_t[]> addresses; // record addresses noted per entry
    std::unique_ptr<RunDescriptor[]> runs; // one per run
    uint32_t run_count = 0;
    uint32_t step = 1; // progress added per swap (name) or per position (length)
};

int compare_noted_names(const void* context, uint16_t a, uint16_t b) {
    auto* work = static_cast<const SortWork*>(context);
    return compare_name_keys(work->names[a], work->names[b]);
}

int compare_noted_sizes(const void* context, uint16_t a, uint16_t b) {
    auto* work = static_cast<const SortWork*>(context);
    return compare_size_keys(work->sizes[a], work->sizes[b]);
}

// Swaps the two 41-byte records through copies: each record is mapped,
// written and marked changed on its own, so no pointer outlives a lookup.
void swap_file_records(uint32_t a, uint32_t b) {
    FileRecord ra;
    FileRecord rb;
    std::memcpy(&ra, vm_map(file_store, a), sizeof ra);
    std::memcpy(&rb, vm_map(file_store, b), sizeof rb);
    std::memcpy(vm_map(file_store, a), &rb, sizeof rb);
    vm_mark_changed(file_store, a);
    std::memcpy(vm_map(file_store, b), &ra, sizeof ra);
    vm_mark_changed(file_store, b);
}

bool swap_noted(void* context, uint16_t c, uint16_t j) {
    auto* work = static_cast<SortWork*>(context);
    swap_file_records(work->addresses[c], work->addresses[j]);
    if (work->kind == SortKind::NAME) progress_done += work->step;
    update_progress();
    return !g_state.abort_requested;
}

// The name key of a record under the mode, from the records' host names
// in the paged stores (only the keys of one run are ever in memory).
void note_name_key(int mode, uint32_t address, NameKey out) {
    const std::string key = name_sort_key(mode, name_key_of(address));
    std::memcpy(out, key.c_str(), key.size() + 1);
}

uint16_t run_length(uint32_t r) {
    const uint32_t first = r * SORT_RUN_LENGTH;
    if (first >= file_count) return 0;
    const uint32_t left = file_count - first;
    return static_cast<uint16_t>(left < SORT_RUN_LENGTH ? left : SORT_RUN_LENGTH);
}

void load_head(const SortWork& work, RunDescriptor& run) {
    const uint32_t address = entry_at(index_store, run.position / 4);
    const FileRecord* record = map_file(address);
    run.head_size = record->size;
    run.head_drive = static_cast<uint8_t>(record->drive());
    if (work.kind == SortKind::NAME) note_name_key(work.mode, address, run.head_name);
}

// Sorts every run in memory and rearranges its records. False when the
// phase was aborted.
bool sort_runs(SortWork& work) {
    for (uint32_t r = 0; r < work.run_count; ++r) {
        const uint16_t n = run_length(r);
        if (n == 0) {
            work.run_count = r; // an empty run ends the run phase
            break;
        }
        const uint32_t first = r * SORT_RUN_LENGTH;
        for (uint16_t j = 0; j < n; ++j) {
            const uint32_t address = entry_at(index_store, first + j);
            work.addresses[j] = address;
            work.perm[j] = j;
            if (work.kind == SortKind::NAME)
                note_name_key(work.mode, address, work.names[j]);
            else
                work.sizes[j] = map_file(address)->size;
        }
        exchange_sort(work.perm.get(), n,
                      work.kind == SortKind::NAME ? compare_noted_names : compare_noted_sizes,
                      &work);

        RunDescriptor& run = work.runs[r];
        run.position = first * 4;
        run.remaining = n;
        {
            // The head is the record the first permutation entry names; the
            // rearrangement below moves it to the run's first position.
            const FileRecord* head = map_file(work.addresses[work.perm[0]]);
            run.head_size = head->size;
            run.head_drive = static_cast<uint8_t>(head->drive());
            if (work.kind == SortKind::NAME)
                std::memcpy(run.head_name, work.names[work.perm[0]], sizeof run.head_name);
        }

        if (work.kind == SortKind::NAME) {
            if (!rearrange_run(work.perm.get(), n, swap_noted, &work)) return false;
        } else {
            // The length sorts advance the measure once for every position.
            for (uint32_t j = 0; j < n; ++j) {
                const uint16_t c = work.perm[j];
                if (c != j) {
                    for (uint32_t k = j + 1; k < n; ++k) {
                        if (work.perm[k] == j) {
                            if (!swap_noted(&work, c, static_cast<uint16_t>(j))) return false;
                            work.perm[k] = c;
                            break;
                        }
                    }
                }
                progress_done += work.step;
            }
        }
        if (g_state.abort_requested) return false;
    }
    return true;
}

int compare_heads(const SortWork& work, const RunDescriptor& a, const RunDescriptor& b) {
    if (work.kind == SortKind::NAME) return compare_name_keys(a.head_name, b.head_name);
    return compare_size_keys(a.head_size, b.head_size);
}

void count_group_file(uint32_t size, int drive) {
    ++dup_file_count;
    dup_bytes += size;
    dup_bytes_by_drive[drive % 26] += size;
    if (dup_file_count % 8 == 0) {
        show_dup_files();
        refresh_dup_totals();
    }
}

void append_dup(uint32_t value) {
    append_entry(dup_store, value);
    ++dup_entry_count;
}

// Merges the runs. For the name and length sorts every run of two or more
// equal keys becomes a group; for the content modes every record is copied
// to dup_store in order. False when aborted.
bool merge_runs(SortWork& work) {
    end_progress();
    show_message("Building duplicate list");
    start_progress();
    progress_total = file_count;
    progress_done = 0;

    bool have_previous = false;
    bool in_group = false;
    RunDescriptor previous{};
    uint32_t previous_address = 0;

    for (;;) {
        RunDescriptor* best = nullptr;
        for (uint32_t r = 0; r < work.run_count; ++r) {
            RunDescriptor& run = work.runs[r];
            if (run.remaining == 0) continue;
            if (best == nullptr || compare_heads(work, run, *best) < 0) best = &run;
        }
        if (best == nullptr) break;

        const uint32_t address = entry_at(index_store, best->position / 4);
        if (work.kind == SortKind::CONTENTS) {
            append_entry(dup_store, address);
        } else {
            if (!have_previous || compare_heads(work, *best, previous) != 0) {
                previous = *best;
                previous_address = address;
                have_previous = true;
                in_group = false;
            } else {
                if (!in_group) {
                    if (dup_entry_count != 0) append_dup(0);
                    append_dup(previous_address);
                    count_group_file(previous.head_size, previous.head_drive);
                    in_group = true;
                }
                append_dup(address);
                count_group_file(best->head_size, best->head_drive);
            }
        }

        best->position += 4;
        --best->remaining;
        if (best->remaining != 0) load_head(work, *best);

        ++progress_done;
        update_progress();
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
    if (file_count == 0) return true;

    SortWork work;
    work.kind = kind;
    work.mode = mode;
    const uint32_t by_runs = file_count / SORT_RUN_LENGTH + 1;
    work.run_count = by_runs < file_count ? by_runs : file_count;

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
    work.step = static_cast<uint32_t>(total / file_count + 1);
    progress_total = static_cast<uint32_t>(total * 2);
    progress_done = 0;

    bool completed = false;
    if (kind == SortKind::NAME)
        work.names = try_alloc<NameKey>(SORT_RUN_LENGTH);
    else
        work.sizes = try_alloc<uint32_t>(SORT_RUN_LENGTH);
    work.perm = try_alloc<uint16_t>(SORT_RUN_LENGTH);
    work.addresses = try_alloc<uint32_t>(SORT_RUN_LENGTH);
    work.runs = try_alloc<RunDescriptor>(work.run_count);
    if ((kind == SortKind::NAME ? !work.names : !work.sizes) || !work.perm || !work.addresses ||
        !work.runs) {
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
    if (run_sort(SortKind::CONTENTS, MODE_LENGTH) && file_count != 0) swap_dup_index_stores();
}

void analyse(int16_t mode) {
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
    drop_same_host_files();
    show_dup_files();
    refresh_dup_totals();
}
