// FastAlias and FullAlias: grouping files of equal length by their
// contents, on the size-ordered index. Cheap evidence comes first: CRCs
// already known reject unequal pairs at once, and a CRC of the first 1024
// bytes is computed before anything more expensive. Every CRC computed is
// kept in the file record, so a file is read at most once per kind of CRC
// for the rest of the scan's life.
#include "twn/analysis/analysis.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/archive/archive.h"
#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

uint8_t known_crc_set(const FileRecord& base, const FileRecord& candidate) {
    uint8_t set = 0;
    if (candidate.head_crc_valid()) set |= KNOWN_CAND_HEAD;
    if (candidate.full_crc_valid()) set |= KNOWN_CAND_FULL;
    if (base.head_crc_valid()) set |= KNOWN_BASE_HEAD;
    if (base.full_crc_valid()) set |= KNOWN_BASE_FULL;
    return set;
}

bool crcs_reject(const FileRecord& base, const FileRecord& candidate) {
    if (base.full_crc_valid() && candidate.full_crc_valid() && base.full_crc != candidate.full_crc)
        return true;
    if (base.head_crc_valid() && candidate.head_crc_valid() && base.head_crc != candidate.head_crc)
        return true;
    return base.listed_crc_valid() && candidate.listed_crc_valid() &&
           base.archive_def() == candidate.archive_def() && base.listed_crc != candidate.listed_crc;
}

namespace {

// A path longer than a DOS path cannot be opened; cut short it could name
// another file, so it is given as no path at all (which opens nothing).
void copy_path(char out[DOS_PATH_FIELD], const std::string& path) {
    if (path.size() > 67) {
        out[0] = 0;
        return;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
}

} // namespace

int locate_contents(const FileRecord& record, const char* temp_dir, char path[DOS_PATH_FIELD],
                    bool* extracted) {
    *extracted = false;
    if (!record.is_member()) {
        copy_path(path, dir_path(record.parent) + record.name);
        return 0;
    }
    // An encrypted member is never extracted: no path, so nothing opens.
    path[0] = 0;
    if (record.sealed()) return 0;
    // The member's name inside its archive, and the archive's own path (a
    // directory path with its closing backslash, which the extractor drops).
    // The extractor gets the name exactly as the archive stores it (its
    // own case, its directory part); only a record without a host record
    // falls back to the DOS form.
    std::string member = host_record_name(record.host);
    uint32_t archive_record = record.parent;
    if (record.has_arc_path()) {
        if (member.empty()) member = join_path(dir_name(record.parent), record.name);
        const LongDirRecord* arc_path = map_long_dir(record.parent);
        archive_record = arc_path != nullptr ? arc_path->parent : 0;
    }
    if (member.empty()) member = record.name;
    const std::string archive = dir_path(archive_record);
    path[0] = 0;
    run_extractor(RunMode::CAPTURE, record.archive_def(), archive.c_str(), member.c_str(), temp_dir,
                  path, record.size);
    *extracted = true;
    return 0;
}

namespace {

// The two block buffers of the byte comparison, made on first use and kept.
constexpr uint32_t COMPARE_BLOCK = 64 * 1024;
std::unique_ptr<unsigned char[]> g_compare_a;
std::unique_ptr<unsigned char[]> g_compare_b;

// The byte comparison of two files, each read on from where it stands by
// read(side, buffer, count, &done): 512 bytes first, then blocks of
// `block` bytes. Unequal counts or bytes mean different; a read error
// reads as the end of its file; stop() ends a long comparison as
// different.
template <class Read, class Stop>
bool blocks_equal(Read read, Stop stop, unsigned char* buf_a, unsigned char* buf_b,
                  uint32_t block) {
    constexpr uint32_t FIRST_BLOCK = 512;
    uint32_t na = 0;
    uint32_t nb = 0;
    read(0, buf_a, FIRST_BLOCK, &na);
    read(1, buf_b, FIRST_BLOCK, &nb);
    if (na != nb || std::memcmp(buf_a, buf_b, na) != 0) return false;
    if (na < FIRST_BLOCK) return true;
    for (;;) {
        if (stop()) return false;
        na = nb = 0;
        if (read(0, buf_a, block, &na) != 0) na = 0;
        if (read(1, buf_b, block, &nb) != 0) nb = 0;
        if (na != nb) return false;
        if (na == 0) return true;
        if (std::memcmp(buf_a, buf_b, na) != 0) return false;
        if (na < block) return true; // both ended
    }
}

} // namespace

bool handles_equal(int a, int b) {
    if (!g_compare_a) g_compare_a.reset(new (std::nothrow) unsigned char[COMPARE_BLOCK]);
    if (!g_compare_b) g_compare_b.reset(new (std::nothrow) unsigned char[COMPARE_BLOCK]);
    unsigned char* buf_a = g_compare_a.get();
    unsigned char* buf_b = g_compare_b.get();
    if (buf_a == nullptr || buf_b == nullptr) return false;
    const int handles[2] = {a, b};
    return blocks_equal([&](int side, unsigned char* buf, uint32_t count,
                            uint32_t* done) { return dos_read(handles[side], buf, count, done); },
                        [] {
                            dos_check_signal(); // long files must not hold off SIGTERM
                            return false;
                        },
                        buf_a, buf_b, COMPARE_BLOCK);
}

bool files_equal(const char* path_a, const char* path_b) {
    DosHandle a;
    DosHandle b;
    if (dos_open(path_a, DOS_OPEN_READ, a.out()) != 0) return false;
    if (dos_open(path_b, DOS_OPEN_READ, b.out()) != 0) return false;
    return handles_equal(a.get(), b.get());
}

namespace {

// handles_equal on two readers, for the workers: the blocks on the
// caller's stack, nothing shared.
bool readers_equal(DosReader* a, DosReader* b) {
    // Smaller blocks than the program's own: every worker's stack holds two.
    constexpr uint32_t BLOCK = 32 * 1024;
    unsigned char buf_a[BLOCK];
    unsigned char buf_b[BLOCK];
    DosReader* readers[2] = {a, b};
    uint64_t at[2] = {0, 0};
    return blocks_equal(
        [&](int side, unsigned char* buf, uint32_t count, uint32_t* done) {
            const int rc = dos_reader_read_at(readers[side], at[side], buf, count, done);
            at[side] += *done;
            return rc;
        },
        [] { return dos_pending_signal() != 0; }, // the program is about to end
        buf_a, buf_b, BLOCK);
}

// What the pass knows of one file of a size class. The record itself stays
// in the file store; CRCs computed here are written back to it at once.
struct Item {
    uint32_t address = 0;
    uint32_t head = 0;
    uint32_t full = 0;
    // In FullAlias, the CRC of the last bytes of a file whose head others
    // share: files that differ there are different, whatever else they
    // hold. Kept for the pass only (the record has no field for it).
    uint32_t tail = 0;
    bool head_valid = false;
    bool full_valid = false;
    bool tail_valid = false;
    bool unreadable = false; // its contents could not be opened
    bool member = false;
    bool consumed = false; // marked by a pass cut short: never a base
};

void load_item(Item& item, const FileRecord& record) {
    item.head = record.head_crc;
    item.full = record.full_crc;
    item.head_valid = record.head_crc_valid();
    item.full_valid = record.full_crc_valid();
    item.member = record.is_member();
}

// The contents of one file, opened for reading: a file on disk through the
// host path its scan found (no DOS path to walk again, and no limit of 67
// characters), an archive member through its extracted copy, which is
// removed again when the contents are closed.
struct Contents {
    char path[DOS_PATH_FIELD] = "";
    bool extracted = false;
    DosHandle handle;
    const char* temp_dir = "";

    bool open(uint32_t address) {
        const FileRecord* record = map_file(address);
        if (record == nullptr) return false;
        critical_flag_clear();
        if (!record->is_member()) {
            const std::string host = host_path(address);
            return !host.empty() && dos_open_host_sequential(host.c_str(), handle.out()) == 0;
        }
        FileRecord copy;
        std::memcpy(&copy, record, sizeof copy);
        locate_contents(copy, temp_dir, path, &extracted);
        return dos_open(path, DOS_OPEN_READ, handle.out()) == 0;
    }
    ~Contents() {
        handle.close();
        if (extracted) remove_extracted(path);
    }
};

// Writes the CRC fields of an item back to its record.
void store_crcs(const Item& item) {
    FileRecord* record = map_file(item.address);
    if (record == nullptr) return;
    record->full_crc = item.full;
    record->head_crc = item.head;
    record->set_full_crc_valid(item.full_valid);
    record->set_head_crc_valid(item.head_valid);
    vm_mark_changed(g_file_store, item.address);
}

// What a CRC tells of its item, written back to the record at once.
void take_crc(Item& item, bool head_only, uint64_t size, uint32_t crc) {
    if (head_only) {
        item.head = crc;
        item.head_valid = true;
        // A file that fits in the head is read whole: its head CRC is its CRC.
        if (size <= HEAD_CRC_BYTES) {
            item.full = crc;
            item.full_valid = true;
        }
    } else {
        item.full = crc;
        item.full_valid = true;
    }
    store_crcs(item);
}

// A file whose contents cannot be opened gets no CRC: its CRC would be 0
// like that of every other unreadable file of its size, and two files never
// read must not be reported as equal. It is tried again by the next pass.
void compute_crc(Item& item, bool head_only, uint64_t size, const char* temp_dir) {
    if (item.unreadable) return;
    Contents contents;
    contents.temp_dir = temp_dir;
    if (!contents.open(item.address)) {
        item.unreadable = true;
        return;
    }
    take_crc(item, head_only, size, handle_crc(contents.handle.get(), head_only));
}

// The records of two items, as crcs_reject needs them (listed CRCs and
// archive definitions are read from the store, as they are rarely used).
bool items_reject(const Item& a, const Item& b) {
    if (a.full_valid && b.full_valid && a.full != b.full) return true;
    if (a.head_valid && b.head_valid && a.head != b.head) return true;
    if (a.tail_valid && b.tail_valid && a.tail != b.tail) return true;
    if (!a.member || !b.member) return false;
    const FileRecord* ra = map_file(a.address);
    if (ra == nullptr || !ra->listed_crc_valid()) return false;
    const int def = ra->archive_def();
    const uint32_t listed = ra->listed_crc;
    const FileRecord* rb = map_file(b.address);
    return rb != nullptr && rb->listed_crc_valid() && rb->archive_def() == def &&
           rb->listed_crc != listed;
}

// Byte comparisons done before the grouping, on the workers: the result
// for a pair of item positions (the base first).
using Compared = std::unordered_map<uint64_t, bool>;
uint64_t pair_key(uint32_t a, uint32_t b) {
    return uint64_t(a) << 32 | b;
}

bool items_equal(int16_t mode, const std::vector<Item>& items, uint32_t ka, uint32_t kb,
                 const Compared& known, const char* temp_a, const char* temp_b) {
    const Item& a = items[ka];
    const Item& b = items[kb];
    if (items_reject(a, b)) return false;
    if (mode == MODE_FULL_ALIAS) {
        if (auto it = known.find(pair_key(ka, kb)); it != known.end()) return it->second;
        Contents ca;
        Contents cb;
        ca.temp_dir = temp_a;
        cb.temp_dir = temp_b;
        return ca.open(a.address) && cb.open(b.address) &&
               handles_equal(ca.handle.get(), cb.handle.get());
    }
    return a.full_valid && b.full_valid && a.full == b.full;
}

void append_dup(uint32_t value) {
    append_entry(g_dup_store, value);
    ++g_dup_entry_count;
}

void count_group_file(uint32_t address) {
    const FileRecord* record = map_file(address);
    if (record == nullptr) return;
    g_dup_bytes += record->size;
    g_dup_bytes_by_drive[record->drive() % 26] += record->size;
    ++g_dup_file_count;
}

// One group, as positions in the class (base first, then in index order).
using Group = std::vector<uint32_t>;

// The groups of one block: files of the class that nothing known tells
// apart, in index order. Each base not yet placed takes every later file
// of the block equal to it (also one placed already, which only happens
// when equality is not transitive), as the base-and-candidates walk does.
// A file marked by a pass cut short is no base but can still be taken.
void group_block(int16_t mode, const std::vector<Item>& items, const std::vector<uint32_t>& block,
                 const Compared& known, std::vector<Group>* groups, const char* temp_a,
                 const char* temp_b) {
    std::vector<bool> placed(block.size(), false);
    for (size_t b = 0; b < block.size(); ++b)
        placed[b] = items[block[b]].consumed;
    for (size_t b = 0; b < block.size(); ++b) {
        if (placed[b]) continue;
        Group group;
        for (size_t c = b + 1; c < block.size(); ++c) {
            if (!items_equal(mode, items, block[b], block[c], known, temp_a, temp_b)) continue;
            if (group.empty()) group.push_back(block[b]);
            group.push_back(block[c]);
            placed[c] = true;
        }
        if (!group.empty()) groups->push_back(std::move(group));
        update_progress();
        if (g_state.abort_requested) return;
    }
}

// One size class of two or more files within a chunk of the pass.
struct SizeClass {
    uint32_t begin = 0; // its items: begin .. end - 1, in index order
    uint32_t end = 0;
    uint64_t size = 0;
};

// A CRC to compute: the item, and the record address that orders the work.
struct CrcTask {
    uint32_t address;
    uint32_t item;
    uint64_t size;
    bool head_only;
    bool tail = false; // the last TAIL_BYTES instead (files on disk only)
};

// The last bytes read for a tail CRC: a page.
constexpr uint32_t TAIL_BYTES = 4096;
uint64_t tail_offset(uint64_t size) {
    return size > TAIL_BYTES ? size - TAIL_BYTES : 0;
}

// A CRC of a file on disk, computed by a worker from its host path: the
// head, the whole file, or both at once (with_head: crc is the whole
// file's, head its head's).
struct ReadJob {
    std::string path;
    uint32_t task = 0;
    uint64_t offset = 0;
    uint64_t count = 0; // bytes from offset (files of any size are read whole)
    uint32_t crc = 0;
    uint32_t head = 0;
    bool with_head = false;
    bool opened = false;
};

void read_job(void* context, size_t index) {
    ReadJob& job = (*static_cast<std::vector<ReadJob>*>(context))[index];
    DosReaderOwner file;
    job.opened = dos_reader_open(job.path.c_str(), &file.reader) == 0;
    if (!job.opened) return;
    if (job.with_head)
        job.crc = reader_crc_with_head(&file.reader, job.count, &job.head);
    else
        job.crc = reader_crc(&file.reader, job.offset, job.count);
}

// Host paths of files on disk for the workers. The work of a pass meets
// the files of a directory again and again, so the paths of the
// directories met are kept (a bounded number of them), and a directory's
// path is its parent's kept path and its own host name.
struct PathMaker {
    static constexpr size_t MAX_DIRS = 1024;
    std::unordered_map<uint32_t, std::string> dirs;

    std::string dir(uint32_t address, int depth = 0) {
        if (auto it = dirs.find(address); it != dirs.end()) return it->second;
        const DirRecord* record = map_dir(address);
        if (record == nullptr) return std::string();
        const uint32_t parent = record->parent;
        const uint32_t host = record->host;
        std::string path;
        if (parent == 0 || parent == address || depth >= 64) {
            path = dir_host_path(address); // a top record holds its whole host path
        } else {
            path = dir(parent, depth + 1);
            const std::string name = host != 0 ? host_record_name(host) : std::string();
            path = path.empty() || name.empty() ? std::string() : path + name + '/';
        }
        if (dirs.size() >= MAX_DIRS) dirs.clear();
        dirs.emplace(address, path);
        return path;
    }

    std::string of(uint32_t address) {
        const FileRecord* record = map_file(address);
        if (record == nullptr) return std::string();
        const uint32_t parent = record->parent;
        const uint32_t host = record->host;
        const std::string name = host != 0 ? host_record_name(host) : std::string();
        const std::string path = dir(parent);
        if (path.empty() || name.empty()) return host_path(address);
        return path + name;
    }
};

// Files read by the workers at once: up to this many, and up to about this
// many bytes, so that Esc is seen between batches; but a batch of large
// files holds one for every worker, or they would be read one or two at
// a time.
constexpr size_t BATCH_FILES = 1024;
constexpr uint64_t BATCH_BYTES = 256u << 20;
bool batch_full(size_t jobs, uint64_t bytes) {
    return jobs >= BATCH_FILES || (bytes >= BATCH_BYTES && jobs >= size_t(dos_worker_count()));
}
// Files of a megabyte and more on average are each worth a thread.
size_t items_per_thread(size_t jobs, uint64_t bytes) {
    return bytes >= uint64_t(jobs) << 20 ? 1 : 4;
}

// Computes the CRCs of the tasks in the order of their records in the file
// store: the records of one sort run, and their host names, lie together,
// so the stores keep what the work needs resident and the files are read
// about in the order they were found. Files on disk are read in batches on
// the worker threads, by the host paths gathered here; archive members are
// extracted and read here, one at a time.
void run_tasks(std::vector<CrcTask>& tasks, std::vector<Item>& items, PathMaker& paths) {
    auto by_address = [](const CrcTask& a, const CrcTask& b) { return a.address < b.address; };
    // The early reading of heads hands them over in order already.
    if (!std::is_sorted(tasks.begin(), tasks.end(), by_address))
        std::sort(tasks.begin(), tasks.end(), by_address);
    std::vector<ReadJob> jobs;
    uint64_t batch_bytes = 0;
    auto flush = [&]() {
        dos_parallel_for(jobs.size(), read_job, &jobs, items_per_thread(jobs.size(), batch_bytes));
        dos_check_signal();
        for (const ReadJob& job : jobs) {
            const CrcTask& task = tasks[job.task];
            Item& item = items[task.item];
            if (!job.opened) {
                item.unreadable = true;
            } else if (task.tail) {
                item.tail = job.crc;
                item.tail_valid = true;
            } else if (job.with_head) {
                item.head = job.head;
                item.head_valid = true;
                take_crc(item, false, task.size, job.crc);
            } else {
                take_crc(item, task.head_only, task.size, job.crc);
            }
            update_progress();
            if (g_state.abort_requested) break;
        }
        jobs.clear();
        batch_bytes = 0;
    };
    for (size_t t = 0; t < tasks.size() && !g_state.abort_requested; ++t) {
        const CrcTask& task = tasks[t];
        Item& item = items[task.item];
        if (item.unreadable) continue;
        if (!item.member) {
            ReadJob job;
            job.path = paths.of(item.address);
            if (job.path.empty()) {
                item.unreadable = true;
                continue;
            }
            job.task = uint32_t(t);
            job.offset = task.tail ? tail_offset(task.size) : 0;
            job.with_head = task.head_only && !task.tail && task.size > HEAD_CRC_BYTES &&
                            task.size <= WHOLE_WITH_HEAD;
            job.count = task.tail                          ? TAIL_BYTES
                        : task.head_only && !job.with_head ? HEAD_CRC_BYTES
                                                           : UINT64_MAX;
            jobs.push_back(std::move(job));
            batch_bytes += std::min(jobs.back().count, task.size);
            if (batch_full(jobs.size(), batch_bytes)) flush();
            continue;
        }
        if (!jobs.empty()) flush();
        if (g_state.abort_requested) break;
        compute_crc(item, task.head_only, task.size, g_state.temp_dir_1);
        update_progress();
    }
    if (!jobs.empty() && !g_state.abort_requested) flush();
    tasks.clear();
}

// Whether the files with no CRC yet of a class of `files` files, of which
// `full_only` know only their full CRC, are first given their head CRCs:
// unless every other file knows only its full CRC, for then a full CRC is
// what makes them comparable.
bool heads_first(uint32_t files, uint32_t full_only) {
    return full_only + 1 < files;
}

// First CRCs of a class: a file with no CRC yet gets its head CRC, or its
// full CRC where heads_first says so.
void plan_first_crcs(const SizeClass& c, const std::vector<Item>& items,
                     std::vector<CrcTask>* tasks) {
    uint32_t full_only = 0;
    for (uint32_t k = c.begin; k < c.end; ++k)
        if (items[k].full_valid && !items[k].head_valid) ++full_only;
    const bool heads = heads_first(c.end - c.begin, full_only);
    for (uint32_t k = c.begin; k < c.end; ++k) {
        const Item& item = items[k];
        if (item.head_valid || item.full_valid) continue;
        tasks->push_back({item.address, k, c.size, heads});
    }
}

// Tail CRCs of a class in FullAlias: three or more files on disk sharing a
// head, none known by more than its head, are told apart by their last
// bytes before any is read whole (two alone are compared byte by byte at
// once). Files that fit in the head are known whole already.
void plan_tail_crcs(const SizeClass& c, const std::vector<Item>& items,
                    std::vector<CrcTask>* tasks) {
    if (c.size <= HEAD_CRC_BYTES) return;
    std::vector<uint32_t> order;
    for (uint32_t k = c.begin; k < c.end; ++k)
        if (!items[k].unreadable && items[k].head_valid) order.push_back(k);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return items[a].head != items[b].head ? items[a].head < items[b].head : a < b;
    });
    for (size_t s = 0; s < order.size();) {
        size_t e = s + 1;
        while (e < order.size() && items[order[e]].head == items[order[s]].head)
            ++e;
        bool plain = e - s >= 3;
        for (size_t k = s; k < e && plain; ++k) {
            const Item& item = items[order[k]];
            plain = !item.member && !item.full_valid && !item.tail_valid;
        }
        if (plain)
            for (size_t k = s; k < e; ++k)
                tasks->push_back({items[order[k]].address, order[k], c.size, false, true});
        s = e;
    }
}

// Full CRCs of a class: where a head is shared (in FullAlias two files
// alone with a head and no full CRC are compared byte by byte at once, one
// reading of each instead of two), and for files known by their head only
// when some file is known by its full CRC only.
void plan_full_crcs(int16_t mode, const SizeClass& c, const std::vector<Item>& items,
                    std::vector<CrcTask>* tasks) {
    std::vector<bool> wanted(c.end - c.begin, false);
    bool full_only = false;
    for (uint32_t k = c.begin; k < c.end; ++k)
        if (items[k].full_valid && !items[k].head_valid) full_only = true;
    std::vector<uint32_t> order;
    for (uint32_t k = c.begin; k < c.end; ++k)
        if (!items[k].unreadable && items[k].head_valid) order.push_back(k);
    // Files known by head and tail share what both tell.
    auto key = [&](uint32_t k) {
        return uint64_t(items[k].head) << 32 | (items[k].tail_valid ? items[k].tail : 0);
    };
    auto same = [&](uint32_t a, uint32_t b) {
        return key(a) == key(b) && items[a].tail_valid == items[b].tail_valid;
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (key(a) != key(b)) return key(a) < key(b);
        if (items[a].tail_valid != items[b].tail_valid) return items[b].tail_valid;
        return a < b;
    });
    for (size_t s = 0; s < order.size();) {
        size_t e = s + 1;
        while (e < order.size() && same(order[e], order[s]))
            ++e;
        const bool pair_unread = mode == MODE_FULL_ALIAS && e - s == 2 &&
                                 !items[order[s]].full_valid && !items[order[s + 1]].full_valid;
        if (e - s >= 2 && !pair_unread) {
            for (size_t k = s; k < e; ++k)
                wanted[order[k] - c.begin] = true;
        }
        s = e;
    }
    for (uint32_t k = c.begin; k < c.end; ++k) {
        const Item& item = items[k];
        if (item.unreadable || item.full_valid) continue;
        if (full_only || wanted[k - c.begin]) tasks->push_back({item.address, k, c.size, false});
    }
}

// The blocks of a class whose CRCs are in: files that nothing known tells
// apart (one full CRC, or one head CRC without a full CRC), in index order
// within a block.
using Block = std::vector<uint32_t>;
std::vector<Block> class_blocks(const SizeClass& c, const std::vector<Item>& items) {
    std::vector<Block> blocks;
    std::vector<uint32_t> keyed;
    for (uint32_t k = c.begin; k < c.end; ++k)
        if (!items[k].unreadable && (items[k].full_valid || items[k].head_valid))
            keyed.push_back(k);
    auto key = [&](uint32_t k) {
        return items[k].full_valid ? (uint64_t(1) << 32) | items[k].full : uint64_t(items[k].head);
    };
    std::sort(keyed.begin(), keyed.end(), [&](uint32_t a, uint32_t b) {
        const uint64_t ka = key(a);
        const uint64_t kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    for (size_t s = 0; s < keyed.size();) {
        size_t e = s + 1;
        while (e < keyed.size() && key(keyed[e]) == key(keyed[s]))
            ++e;
        if (e - s >= 2) blocks.emplace_back(keyed.begin() + long(s), keyed.begin() + long(e));
        s = e;
    }
    return blocks;
}

// The groups of a class, in the order of their bases: each block grouped
// as the walk would.
std::vector<Group> group_class(int16_t mode, const std::vector<Block>& blocks,
                               const std::vector<Item>& items, const Compared& known) {
    std::vector<Group> groups;
    for (const Block& block : blocks) {
        group_block(mode, items, block, known, &groups, g_state.temp_dir_1, g_state.temp_dir_2);
        if (g_state.abort_requested) break;
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.front() < b.front(); });
    return groups;
}

// A byte comparison of two files on disk, done by a worker.
struct CompareJob {
    std::string path_a;
    std::string path_b;
    uint32_t a = 0; // item positions
    uint32_t b = 0;
    bool equal = false;
};

void compare_job(void* context, size_t index) {
    CompareJob& job = (*static_cast<std::vector<CompareJob>*>(context))[index];
    DosReaderOwner a;
    DosReaderOwner b;
    job.equal = dos_reader_open(job.path_a.c_str(), &a.reader) == 0 &&
                dos_reader_open(job.path_b.c_str(), &b.reader) == 0 &&
                readers_equal(&a.reader, &b.reader);
}

// In FullAlias, the comparisons the grouping will ask for first: the first
// base of each block against every later file of the block that nothing
// known tells apart from it, both on disk. They run on the workers in
// batches; a comparison the grouping asks for beyond these (a file that
// was not equal to its block's first base) is done when asked.
void compare_ahead(const std::vector<SizeClass>& classes,
                   const std::vector<std::vector<Block>>& blocks, const std::vector<Item>& items,
                   PathMaker& paths, Compared* known) {
    std::vector<CompareJob> jobs;
    uint64_t batch_bytes = 0;
    auto flush = [&]() {
        dos_parallel_for(jobs.size(), compare_job, &jobs,
                         items_per_thread(jobs.size(), batch_bytes));
        dos_check_signal();
        for (const CompareJob& job : jobs)
            (*known)[pair_key(job.a, job.b)] = job.equal;
        jobs.clear();
        batch_bytes = 0;
        update_progress();
    };
    for (size_t k = 0; k < classes.size(); ++k) {
        const uint64_t pair_bytes = 2 * uint64_t(classes[k].size);
        for (const Block& block : blocks[k]) {
            size_t first = 0;
            while (first < block.size() && items[block[first]].consumed)
                ++first;
            if (first >= block.size() || items[block[first]].member) continue;
            const uint32_t base = block[first];
            std::string base_path;
            for (size_t c = first + 1; c < block.size(); ++c) {
                const Item& item = items[block[c]];
                if (item.member || items_reject(items[base], item)) continue;
                if (base_path.empty()) base_path = paths.of(items[base].address);
                CompareJob job;
                job.path_a = base_path;
                job.path_b = paths.of(item.address);
                if (job.path_a.empty() || job.path_b.empty()) continue;
                job.a = base;
                job.b = block[c];
                jobs.push_back(std::move(job));
                batch_bytes += pair_bytes;
                if (batch_full(jobs.size(), batch_bytes)) flush();
                if (g_state.abort_requested) return;
            }
        }
    }
    if (!jobs.empty()) flush();
}

void emit_group(const std::vector<Item>& items, const Group& group) {
    if (g_dup_entry_count != 0) append_dup(0);
    for (uint32_t k : group) {
        append_dup(items[k].address);
        count_group_file(items[k].address);
    }
    show_dup_files();
    refresh_dup_totals();
}

// The groups of empty files: equal unread; the first that may be a base
// takes all that follow it.
void group_empty(const SizeClass& c, const std::vector<Item>& items) {
    uint32_t first = c.begin;
    while (first < c.end && items[first].consumed)
        ++first;
    if (c.end - first < 2) return;
    Group all;
    for (uint32_t k = first; k < c.end; ++k)
        all.push_back(k);
    emit_group(items, all);
}

// Works one chunk of whole size classes: first CRCs, full CRCs, then the
// groups of each class in index order.
void work_chunk(int16_t mode, std::vector<Item>& items, const std::vector<SizeClass>& classes,
                PathMaker& paths) {
    std::vector<CrcTask> tasks;
    for (const SizeClass& c : classes)
        if (c.size != 0) plan_first_crcs(c, items, &tasks);
    run_tasks(tasks, items, paths);
    if (g_state.abort_requested) return;
    if (mode == MODE_FULL_ALIAS) {
        for (const SizeClass& c : classes)
            if (c.size != 0) plan_tail_crcs(c, items, &tasks);
        run_tasks(tasks, items, paths);
        if (g_state.abort_requested) return;
    }
    for (const SizeClass& c : classes)
        if (c.size != 0) plan_full_crcs(mode, c, items, &tasks);
    run_tasks(tasks, items, paths);
    if (g_state.abort_requested) return;
    std::vector<std::vector<Block>> blocks(classes.size());
    for (size_t k = 0; k < classes.size(); ++k)
        if (classes[k].size != 0) blocks[k] = class_blocks(classes[k], items);
    Compared known;
    if (mode == MODE_FULL_ALIAS) compare_ahead(classes, blocks, items, paths, &known);
    if (g_state.abort_requested) return;
    for (size_t k = 0; k < classes.size(); ++k) {
        const SizeClass& c = classes[k];
        progress_message("Comparing %s byte files...", format_count(c.size).c_str());
        if (c.size == 0) {
            group_empty(c, items);
            continue;
        }
        for (const Group& group : group_class(mode, blocks[k], items, known))
            emit_group(items, group);
        update_progress();
        if (g_state.abort_requested) return;
    }
}

// Files of a chunk: whole size classes up to about this many files.
constexpr uint32_t CHUNK_FILES = 4096;

// The head CRCs every pass starts with, read before it in the order of the
// records in the file store. The pass meets the files in size order, and
// their host names, kept in the order the scan found the files, would then
// be read from all over the name store: on a large tree nearly one page of
// it for every file. In store order, the records of one sort run and their
// host names lie together. The files taken are those the pass would give a
// head CRC first (files on disk with no CRC, in size classes where
// plan_first_crcs asks for heads); they are gathered in windows of at most
// HEAD_WINDOW addresses, each worked in address order. A file that cannot
// be opened here is tried again by the pass.
constexpr size_t HEAD_WINDOW = 256 * 1024;
constexpr size_t HEAD_BATCH = 4096;

void read_heads(std::vector<uint32_t>& window, PathMaker& paths) {
    std::sort(window.begin(), window.end());
    std::vector<Item> items;
    std::vector<CrcTask> tasks;
    for (size_t at = 0; at < window.size() && !g_state.abort_requested; at += HEAD_BATCH) {
        const size_t end = std::min(window.size(), at + HEAD_BATCH);
        items.clear();
        for (size_t k = at; k < end; ++k) {
            const FileRecord* record = map_file(window[k]);
            if (record == nullptr) continue;
            Item item;
            item.address = window[k];
            load_item(item, *record);
            tasks.push_back({item.address, uint32_t(items.size()), record->size, true});
            items.push_back(item);
        }
        run_tasks(tasks, items, paths);
    }
    window.clear();
}

void read_heads_in_store_order(PathMaker& paths) {
    std::vector<uint32_t> window;
    window.reserve(std::min<size_t>(g_file_count, HEAD_WINDOW));
    size_t class_start = 0;
    uint64_t size = 0;
    uint32_t count = 0, full_only = 0;
    // A class of two or more files whose first CRCs are heads keeps its
    // files in the window; any other gives them back.
    auto close_class = [&]() {
        if (size == 0 || !heads_first(count, full_only)) window.resize(class_start);
        if (window.size() >= HEAD_WINDOW / 4 * 3) read_heads(window, paths);
        class_start = window.size();
    };
    for (uint32_t i = 0; i < g_file_count && !g_state.abort_requested; ++i) {
        const uint32_t address = entry_at(g_index_store, i);
        const FileRecord* record = address != 0 ? map_file(address) : nullptr;
        ++g_progress_done;
        if ((i & 0xFFF) == 0) update_progress();
        if (record == nullptr) continue;
        if (count != 0 && record->size != size) {
            close_class();
            count = full_only = 0;
            // The reading paged the store: the record is mapped again.
            record = map_file(address);
            if (record == nullptr) continue;
        }
        size = record->size;
        ++count;
        if (record->full_crc_valid() && !record->head_crc_valid()) ++full_only;
        if (!record->is_member() && !record->full_crc_valid() && !record->head_crc_valid() &&
            window.size() < HEAD_WINDOW)
            window.push_back(address);
    }
    if (count != 0) close_class();
    if (!window.empty() && !g_state.abort_requested) read_heads(window, paths);
}

} // namespace

void find_equal_contents(int16_t mode) {
    g_dup_entry_count = 0;
    vm_reset(g_dup_store);
    if (g_file_count < 2) return;

    show_message("Identifying duplicates by file contents");
    start_progress();
    g_progress_total = g_file_count;
    g_progress_done = 0;
    g_state.abort_requested = 0;

    PathMaker paths;
    read_heads_in_store_order(paths);
    g_progress_done = 0;

    // The index is in size order: size classes follow one another. Classes
    // of two or more files are gathered into chunks and worked together.
    std::vector<Item> items;
    std::vector<SizeClass> classes;
    SizeClass open_class;
    bool have_class = false;
    auto close_class = [&]() {
        if (!have_class) return;
        if (open_class.end - open_class.begin >= 2)
            classes.push_back(open_class);
        else {
            items.resize(open_class.begin); // a single file of its size
            ++g_progress_done;
        }
        have_class = false;
    };
    auto work = [&]() {
        work_chunk(mode, items, classes, paths);
        g_progress_done += uint32_t(items.size());
        update_progress();
        items.clear();
        classes.clear();
    };
    for (uint32_t i = 0; i < g_file_count && !g_state.abort_requested; ++i) {
        const uint32_t address = entry_at(g_index_store, i);
        if (address == 0) continue;
        FileRecord* record = map_file(address);
        if (record == nullptr) continue;
        if (have_class && record->size != open_class.size) {
            close_class();
            if (items.size() >= CHUNK_FILES) {
                work();
                // The work paged the store: the record is mapped again.
                record = map_file(address);
                if (record == nullptr) continue;
            }
        }
        if (!have_class) {
            open_class = SizeClass{uint32_t(items.size()), uint32_t(items.size()), record->size};
            have_class = true;
        }
        Item item;
        item.address = address;
        load_item(item, *record);
        // A file marked by a pass cut short is not taken as a base; the
        // mark is cleared as the pass meets it.
        if (record->consumed()) {
            item.consumed = true;
            record->set_consumed(false);
            vm_mark_changed(g_file_store, address);
        }
        items.push_back(item);
        ++open_class.end;
        if (items.size() % 4096 == 0) update_progress();
    }
    close_class();
    if (!g_state.abort_requested) work();

    g_state.abort_requested = 0;
    end_progress();
    show_message();
}
