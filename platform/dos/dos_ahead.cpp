// Directory listings read ahead of a walk, on the worker threads.
//
// A program that walks a tree (list a directory, enter each subdirectory
// in turn, list it) waits for one host call after another: the names of a
// directory, then one lstat per entry. Directories of a few dozen entries
// are too small to spread their own stats over threads, so the layer reads
// the next directories of the walk together instead: when a directory is
// listed with its subdirectories, the subdirectories it will be asked for
// next are read on the workers, a batch at a time, names and lstat results.
//
// The walk is followed as a stack of levels, one for each directory listed
// on the way down, each with its subdirectories in the order the listing
// gave them. A search of a subdirectory of a level moves the walk there
// (the levels above are done); a search of any other directory ends the
// walk and forgets what was read ahead. When the next directory of the
// walk has not been read, a batch is: the next subdirectories of the
// deepest levels, then the subdirectories those hold, level by level
// below them, up to a number of directories and entries.
//
// A listing read ahead is used only while it is still what a fresh read
// would give: the directory is the same host object, its modification and
// change times are those it had when it was read, that time was at least
// two seconds old then (a change within the same clock tick could not move
// it), the listing is at most two seconds old, and the layer has changed
// no name since. Sizes and dates are those of that moment, as if the
// directory had been read a moment earlier.
#include "platform/dos/dos_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <unordered_map>
#include <unistd.h>

namespace dosi {

namespace {

constexpr size_t kAheadDirs = 64;         // directories of the walk looked ahead at
constexpr size_t kBatchEntries = 8192;    // entries one round may hold
constexpr size_t kHeldEntries = 16384;    // entries held before no more is read
constexpr int64_t kMaxAgeNs = 2000000000; // a listing older than this is dropped

bool same_times(const struct stat& a, const struct stat& b) {
    return same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

struct Level {
    HostKey dir;
    std::vector<AheadChild> children;
    size_t visit = 0; // children before this one were asked for or passed over
};

std::vector<Level> g_levels; // the walk, its deepest directory last
// What was read ahead and not yet asked for; an empty listing marks a
// directory that was tried and is read when it is asked for.
std::unordered_map<HostKey, std::unique_ptr<AheadListing>, HostKeyHash> g_held;
size_t g_held_entries = 0;
size_t g_taken = 0; // listings taken by searches in this run

void drop(const HostKey& k) {
    auto it = g_held.find(k);
    if (it == g_held.end()) return;
    if (it->second) g_held_entries -= it->second->at.size();
    g_held.erase(it);
}

// The deepest level ends, and what was read ahead for it is dropped.
void pop_level() {
    for (const AheadChild& c : g_levels.back().children)
        drop(c.key);
    g_levels.pop_back();
}

void pop_above(size_t level) {
    while (g_levels.size() > level + 1)
        pop_level();
}

// The work of one round: each directory is read by one worker.
struct Round {
    std::vector<AheadChild> dirs;
    std::vector<std::unique_ptr<AheadListing>> got;
    std::atomic<size_t> entries{0}; // taken by the listings of this round
    std::vector<char> no_room;      // set for a listing left out for want of room
};

bool read_ahead(const AheadChild& c, AheadListing* out, Round* round, char* no_room) {
    const int fd = open(c.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fstat(fd, &out->dir_st) == 0 && HostKey::of(out->dir_st) == c.key &&
              settled(out->dir_st.st_mtim);
    // A directory no round could hold is read when it is asked for.
    bool whole = true;
    ok = ok && for_each_entry(fd, [&](const char* n, size_t length) {
             out->at.push_back(uint32_t(out->text.size()));
             out->text.insert(out->text.end(), n, n + length + 1);
             return whole = out->at.size() <= kBatchEntries;
         });
    ok = ok && whole;
    if (ok) {
        // The round's other listings may have taken the room: tried again
        // in a later round.
        const size_t before = round->entries.fetch_add(out->at.size(), std::memory_order_relaxed);
        ok = before + out->at.size() <= kBatchEntries;
        if (!ok) *no_room = 1;
    }
    if (ok) {
        // strcmp orders bytes as unsigned, as the listings do.
        const char* text = out->text.data();
        std::sort(out->at.begin(), out->at.end(),
                  [text](uint32_t a, uint32_t b) { return strcmp(text + a, text + b) < 0; });
    }
    // A larger directory gets its names read ahead but not its stats: its
    // own listing spreads them over the workers.
    if (ok && out->at.size() < kParallelStats) {
        out->stated = true;
        out->stats.resize(out->at.size());
        for (size_t i = 0; i < out->at.size(); ++i) {
            struct stat st;
            AheadStat& s = out->stats[i];
            s.rc = fstatat(fd, out->text.data() + out->at[i], &st, AT_SYMLINK_NOFOLLOW);
            if (s.rc != 0) continue;
            s.mode = uint32_t(st.st_mode);
            s.size = int64_t(st.st_size);
            s.mtime = int64_t(st.st_mtime);
            s.stamp = stamp_of(st);
            s.dev = uint64_t(st.st_dev);
            s.ino = uint64_t(st.st_ino);
        }
    }
    close(fd);
    return ok;
}

void read_one(void* context, size_t i) {
    Round& r = *static_cast<Round*>(context);
    auto l = std::make_unique<AheadListing>();
    if (read_ahead(r.dirs[i], l.get(), &r, &r.no_room[i])) r.got[i] = std::move(l);
}

// The round the workers are reading while the walk goes on (one at a
// time); its listings join the held ones when it has landed.
struct Flight {
    Round round;
    int64_t taken = 0;
    bool active = false;
};
Flight& g_flight = *new Flight; // never destroyed: workers may still read it at exit
size_t g_consumed = 0;          // listings taken since the last round began

void land() {
    if (!g_flight.active) return;
    parallel_finish();
    Round& round = g_flight.round;
    for (size_t i = 0; i < round.dirs.size(); ++i) {
        std::unique_ptr<AheadListing>& got = round.got[i];
        if (got) {
            got->taken_ns = g_flight.taken;
            g_held_entries += got->at.size();
        }
        // A directory the round had no room for is tried again later.
        if (!round.no_room[i]) g_held[round.dirs[i].key] = std::move(got);
    }
    round.dirs.clear();
    round.got.clear();
    round.no_room.clear();
    round.entries.store(0);
    g_flight.active = false;
}

bool in_flight(const HostKey& k) {
    if (!g_flight.active) return false;
    for (const AheadChild& c : g_flight.round.dirs)
        if (c.key == k) return true;
    return false;
}

// Listings older than a listing may be are dropped (a directory passed
// over by the walk leaves its subdirectories' listings behind).
void drop_old(int64_t now) {
    for (auto it = g_held.begin(); it != g_held.end();) {
        if (it->second && now - it->second->taken_ns <= kMaxAgeNs) {
            ++it;
            continue;
        }
        if (it->second) g_held_entries -= it->second->at.size();
        it = g_held.erase(it);
    }
}

// The walk's next directories as far as the listings held tell them:
// each directory, then (when its listing is held) its subdirectories, in
// the order a listing gives them. The first kAheadDirs of them are looked
// at; those not held yet make the next round.
struct Prediction {
    std::vector<AheadChild>* unread;
    size_t seen = 0;      // directories looked at
    size_t estimated = 0; // entries the unread directories are taken to hold
    void visit(const AheadChild& c) {
        if (seen >= kAheadDirs) return;
        ++seen;
        auto it = g_held.find(c.key);
        if (it == g_held.end()) {
            // A directory takes at least 32 bytes an entry on the usual
            // file systems (a small one a block): its size gives a bound.
            const size_t guess = size_t(std::max<int64_t>(c.size, 0) / 32);
            if (!unread->empty() && estimated + guess > kBatchEntries) {
                seen = kAheadDirs; // the round is full
                return;
            }
            estimated += guess;
            unread->push_back(c);
            return;
        }
        const AheadListing* got = it->second.get();
        if (!got || !got->stated) return; // its subdirectories are not known
        for (size_t k = 0; k < got->at.size() && seen < kAheadDirs; ++k) {
            const AheadStat& st = got->stats[k];
            if (st.rc != 0 || !S_ISDIR(st.mode)) continue;
            AheadChild sub;
            sub.host_path = host_join(c.host_path, got->name(got->at[k]));
            sub.key = HostKey{st.dev, st.ino};
            sub.size = st.size;
            if (pseudo_fs(dev_t(st.dev), sub.host_path)) continue;
            visit(sub);
        }
    }
};

} // namespace

std::string_view AheadListing::name(uint32_t offset) const {
    return std::string_view(text.data() + offset);
}

void AheadStat::to(struct stat* st) const {
    *st = {};
    st->st_mode = mode_t(mode);
    st->st_size = off_t(size);
    st->st_mtime = time_t(mtime);
    st->st_mtim = timespec_of(stamp.mtime_ns);
    st->st_ctim = timespec_of(stamp.ctime_ns);
    st->st_dev = dev_t(dev);
    st->st_ino = ino_t(ino);
}

std::unique_ptr<AheadListing> ahead_enter(const struct stat& dir_st) {
    const HostKey key = HostKey::of(dir_st);
    if (in_flight(key) || (g_flight.active && parallel_done())) land();
    for (size_t l = g_levels.size(); l-- > 0;) {
        Level& level = g_levels[l];
        if (level.dir == key) {
            pop_above(l);
            return nullptr;
        }
        for (size_t i = level.visit; i < level.children.size(); ++i) {
            const AheadChild& c = level.children[i];
            if (c.key != key) continue;
            for (size_t k = level.visit; k < i; ++k)
                drop(level.children[k].key);
            level.visit = i + 1;
            pop_above(l);
            auto it = g_held.find(key);
            if (it == g_held.end()) return nullptr;
            std::unique_ptr<AheadListing> got = std::move(it->second);
            g_held.erase(it);
            if (!got) return nullptr;
            g_held_entries -= got->at.size();
            if (!same_times(got->dir_st, dir_st) || monotonic_ns() - got->taken_ns > kMaxAgeNs)
                return nullptr;
            ++g_taken;
            ++g_consumed;
            return got;
        }
    }
    ahead_end_walk();
    return nullptr;
}

void ahead_push(const struct stat& dir_st, std::vector<AheadChild>&& children) {
    const HostKey key = HostKey::of(dir_st);
    if (!g_levels.empty() && g_levels.back().dir == key) pop_level();
    if (children.empty()) return;
    g_levels.push_back(Level{key, std::move(children), 0});
}

void ahead_fill() {
    // On the program's thread alone a round would only read now what the
    // walk reads when it gets there, and maybe in vain.
    if (dos_worker_count() <= 1) return;
    if (g_flight.active) {
        if (!parallel_done()) return; // the round in flight is still ahead
        land();
    }
    // The next directory the walk will ask for: the first child not yet
    // visited of the deepest level that has one. While it is held and the
    // walk has not taken half of a round since the last began, the
    // listings read before are still ahead of it.
    size_t l = g_levels.size();
    while (l > 0 && g_levels[l - 1].visit >= g_levels[l - 1].children.size())
        --l;
    if (l == 0) return;
    {
        const AheadChild& next = g_levels[l - 1].children[g_levels[l - 1].visit];
        if (g_held.count(next.key) != 0 && g_consumed < kAheadDirs / 2) return;
    }
    const int64_t taken = monotonic_ns();
    drop_old(taken);
    if (g_held_entries >= kHeldEntries) return;
    Round& round = g_flight.round;
    Prediction p{&round.dirs};
    for (size_t k = l; k-- > 0 && p.seen < kAheadDirs;) {
        const Level& level = g_levels[k];
        for (size_t i = level.visit; i < level.children.size() && p.seen < kAheadDirs; ++i)
            p.visit(level.children[i]);
    }
    if (round.dirs.size() < 2) { // one directory is read as it is asked for
        round.dirs.clear();
        return;
    }
    round.got.resize(round.dirs.size());
    round.no_room.assign(round.dirs.size(), 0);
    g_flight.taken = taken;
    g_flight.active = true;
    g_consumed = 0;
    parallel_start(round.dirs.size(), read_one, &round);
}

size_t ahead_taken() {
    return g_taken;
}

void ahead_forget() {
    land(); // the workers may still be reading for it
    g_held.clear();
    g_held_entries = 0;
}

void ahead_end_walk() {
    ahead_forget();
    g_levels.clear();
}

} // namespace dosi
