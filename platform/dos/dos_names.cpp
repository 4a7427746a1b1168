// 8.3 names, aliases and the per-directory name caches.
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_name_pack.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <cstdio>
#include <ctime>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dosi {

namespace {

// Characters DOS allows in a name besides letters and digits.
constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";

bool allowed_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    return kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_part(std::string_view s, size_t max, bool wild) {
    if (s.empty() || s.size() > max) return false;
    for (unsigned char c : s) {
        if (c >= 'a' && c <= 'z') return false; // callers pass upper case
        if (wild && (c == '*' || c == '?')) continue;
        if (!allowed_char(c)) return false;
    }
    return true;
}

bool valid_name(std::string_view name, bool wild) {
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return valid_part(name, 8, wild);
    return valid_part(name.substr(0, dot), 8, wild) && valid_part(name.substr(dot + 1), 3, wild);
}

constexpr uint32_t kRetired = 0xFFFFFFFFu; // host of a DOS name that names nothing

} // namespace

// The names of one directory: the bulk of a large table packed (packed,
// written once when the table is built) and the rest in one block of text:
// every name follows its length in two bytes, ends with a NUL and is
// referred to by the offset of that length, and two sorted tables of
// offset pairs find a binding by its DOS name or by its host name. A name
// of the packed part is referred to by its entry with kPackedRef set.
// Every DOS name and every host name holding one is in one part only; a
// packed binding the table gives up is marked gone there (what replaces
// it goes to the text).
struct NameTable {
    struct Bind {
        uint32_t host; // kRetired: the DOS name names nothing
        uint32_t dos;
    };
    static constexpr uint32_t kPackedRef = 1u << 30;
    std::string text;
    std::vector<Bind> by_dos;  // every DOS name given, sorted by DOS name
    std::vector<Bind> by_host; // the host names holding a DOS name, sorted by host name
    // Alias series (the alias with number 1 names the series) and the next
    // number to try in it, sorted by series. Names once given are never
    // freed, so every number below it is taken.
    std::vector<std::pair<uint32_t, int>> next_alias;
    PackedNames packed;
    mutable NameCursor lookup; // for lookups on the program thread

    // A binding found: one of the text's or an entry of the packed part.
    struct Hit {
        Bind* bind = nullptr;
        uint32_t entry = PackedNames::kNone;
        explicit operator bool() const { return bind || entry != PackedNames::kNone; }
    };

    size_t host_count() const { return by_host.size() + packed.live; }
    std::string_view dos_name(uint32_t ref) const {
        return ref & kPackedRef ? packed.dos_at(ref & ~kPackedRef) : at(ref);
    }
    // A host name, NUL-terminated: a view into the text or into cur.
    std::string_view host_name(uint32_t ref, NameCursor* cur) const {
        return ref & kPackedRef ? packed.host_at(ref & ~kPackedRef, cur) : at(ref);
    }
    Hit find_dos(std::string_view dos) {
        if (Bind* b = dos_bind(dos)) return Hit{b};
        return Hit{nullptr, packed_live(packed.find_dos(dos))};
    }
    Hit find_host(std::string_view host) {
        if (Bind* b = host_bind(host)) return Hit{b};
        return Hit{nullptr, packed_live(packed.find_host(host, &lookup))};
    }

    std::string_view at(uint32_t off) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data() + off);
        return std::string_view(text.data() + off + 2, size_t(p[0]) | size_t(p[1]) << 8);
    }
    uint32_t put(std::string_view s) {
        uint32_t off = static_cast<uint32_t>(text.size());
        const size_t n = std::min<size_t>(s.size(), 0xFFFF); // host names hold 255 bytes at most
        text.push_back(static_cast<char>(n & 0xFF));
        text.push_back(static_cast<char>(n >> 8));
        text.append(s.substr(0, n));
        text.push_back('\0'); // so a host name is handed to the host as it stands
        return off;
    }
    std::vector<Bind>::iterator find_in(std::vector<Bind>& v, std::string_view name, bool host) {
        auto key = [host](const Bind& b) { return host ? b.host : b.dos; };
        auto it =
            std::lower_bound(v.begin(), v.end(), name,
                             [&](const Bind& b, std::string_view n) { return at(key(b)) < n; });
        return it != v.end() && at(key(*it)) == name ? it : v.end();
    }
    Bind* dos_bind(std::string_view dos) {
        auto it = find_in(by_dos, dos, false);
        return it == by_dos.end() ? nullptr : &*it;
    }
    Bind* host_bind(std::string_view host) {
        auto it = find_in(by_host, host, true);
        return it == by_host.end() ? nullptr : &*it;
    }
    // Room for count more bindings of bytes more text.
    void reserve(size_t bytes, size_t count) {
        if (text.size() + bytes > text.capacity()) text.reserve(text.size() + bytes);
        for (std::vector<Bind>* v : {&by_dos, &by_host})
            if (v->size() + count > v->capacity()) v->reserve(v->size() + count);
    }
    // Appends a binding of a DOS name not given yet to a host name holding
    // none; sort() puts the tables in order again.
    void append(std::string_view host, std::string_view dos) {
        Bind b{put(host), put(dos)};
        by_dos.push_back(b);
        by_host.push_back(b);
    }
    void sort_from(size_t dos_old, size_t host_old, bool hosts_in_order = false) {
        auto by = [this](bool host) {
            return [this, host](const Bind& a, const Bind& b) {
                return host ? at(a.host) < at(b.host) : at(a.dos) < at(b.dos);
            };
        };
        // Plain names given in host order often come in order already.
        if (!std::is_sorted(by_dos.begin() + static_cast<ptrdiff_t>(dos_old), by_dos.end(),
                            by(false)))
            std::sort(by_dos.begin() + static_cast<ptrdiff_t>(dos_old), by_dos.end(), by(false));
        std::inplace_merge(by_dos.begin(), by_dos.begin() + static_cast<ptrdiff_t>(dos_old),
                           by_dos.end(), by(false));
        if (!hosts_in_order)
            std::sort(by_host.begin() + static_cast<ptrdiff_t>(host_old), by_host.end(), by(true));
        std::inplace_merge(by_host.begin(), by_host.begin() + static_cast<ptrdiff_t>(host_old),
                           by_host.end(), by(true));
    }
    void insert(std::string_view host, std::string_view dos) {
        size_t d = by_dos.size(), h = by_host.size();
        append(host, dos);
        sort_from(d, h);
    }
    // dos now names host: the former holder of dos loses it, and the
    // former name of host names nothing from now on.
    void set(std::string_view host, std::string_view dos) {
        const uint32_t pd = packed_live(packed.find_dos(dos));
        const uint32_t ph = packed_live(packed.find_host(host, &lookup));
        if (pd != PackedNames::kNone && pd == ph) return; // bound so already
        if (pd != PackedNames::kNone) packed.drop(pd);
        if (ph != PackedNames::kNone) {
            const std::string old(packed.dos_at(ph));
            packed.drop(ph);
            retire(old);
        }
        if (Bind* b = dos_bind(dos); b && b->host != kRetired) {
            auto it = find_in(by_host, at(b->host), true);
            if (it != by_host.end()) by_host.erase(it);
            b->host = kRetired;
        }
        if (auto it = find_in(by_host, host, true); it != by_host.end()) {
            if (Bind* old = dos_bind(at(it->dos))) old->host = kRetired;
            by_host.erase(it);
        }
        if (Bind* b = dos_bind(dos)) {
            b->host = put(host);
            Bind copy = *b;
            auto pos = std::lower_bound(
                by_host.begin(), by_host.end(), host,
                [this](const Bind& x, std::string_view n) { return at(x.host) < n; });
            by_host.insert(pos, copy);
        } else {
            insert(host, dos);
        }
    }
    // Removes the bindings of host and of dos (of a derived table: no
    // retired names, never packed).
    void drop(std::string_view host, std::string_view dos) {
        auto gone = [&](const Bind& b) { return at(b.host) == host || at(b.dos) == dos; };
        by_dos.erase(std::remove_if(by_dos.begin(), by_dos.end(), gone), by_dos.end());
        by_host.erase(std::remove_if(by_host.begin(), by_host.end(), gone), by_host.end());
    }
    // dos names nothing from now on (entered as such when unknown).
    void retire(std::string_view dos) {
        if (const uint32_t e = packed_live(packed.find_dos(dos)); e != PackedNames::kNone)
            packed.drop(e); // and entered retired below
        if (Bind* b = dos_bind(dos)) {
            if (b->host != kRetired) {
                auto it = find_in(by_host, at(b->host), true);
                if (it != by_host.end()) by_host.erase(it);
                b->host = kRetired;
            }
            return;
        }
        Bind b{kRetired, put(dos)};
        by_dos.insert(std::lower_bound(
                          by_dos.begin(), by_dos.end(), b,
                          [this](const Bind& x, const Bind& y) { return at(x.dos) < at(y.dos); }),
                      b);
    }
    uint32_t packed_live(uint32_t e) const {
        return e != PackedNames::kNone && !packed.gone[e] ? e : PackedNames::kNone;
    }
    // The next number to try in a series (1 when the series is new).
    int next_known(std::string_view series) const {
        auto it = std::lower_bound(next_alias.begin(), next_alias.end(), series,
                                   [this](const std::pair<uint32_t, int>& p, std::string_view s) {
                                       return at(p.first) < s;
                                   });
        return it == next_alias.end() || at(it->first) != series ? 1 : it->second;
    }
    // Takes the next numbers of the series a pass has used.
    void store_next(const std::unordered_map<std::string, int>& next) {
        const auto old = static_cast<ptrdiff_t>(next_alias.size());
        auto less = [this](const std::pair<uint32_t, int>& a, const std::pair<uint32_t, int>& b) {
            return at(a.first) < at(b.first);
        };
        for (const auto& [series, n] : next) {
            auto it = std::lower_bound(next_alias.begin(), next_alias.begin() + old, series,
                                       [this](const std::pair<uint32_t, int>& p,
                                              std::string_view s) { return at(p.first) < s; });
            if (it != next_alias.begin() + old && at(it->first) == series)
                it->second = n;
            else
                next_alias.emplace_back(put(series), n);
        }
        std::sort(next_alias.begin() + old, next_alias.end(), less);
        std::inplace_merge(next_alias.begin(), next_alias.begin() + old, next_alias.end(), less);
    }
};

namespace {

// What the layer knows of one host directory. `keep` holds the bindings
// that cannot be derived again from the host names (aliases, names given
// through the DOS view, names that name nothing, plain names of host names
// neither all lower nor all upper case, plain names with a "~"), for the
// whole run. `derived` holds the others (plain names of all-lower or
// all-upper case host names), kept only while the directory is among the
// most recently listed ones: with it, the two tables hold every binding of
// the directory, each binding in one of them. mtime is the directory's
// modification time when it was last read.
struct Dir {
    std::shared_ptr<NameTable> keep; // shared: a search in progress may hold them
    std::shared_ptr<NameTable> derived;
    std::list<Dir*>::iterator lru; // valid while derived is
    struct timespec mtime = {};
    bool listed = false; // read at least once in this run
    bool whole = false;  // the tables hold every entry of the directory as read at mtime
    bool exact = false;  // and every host name they bind was an entry then
    size_t counted = 0;  // names of derived in g_listed_names
    HostKey key = {};    // its key in g_dirs
};

// A binding found in one of a directory's tables.
struct Found {
    const NameTable* table = nullptr;
    const NameTable::Bind* bind = nullptr; // one of the text's
    uint32_t entry = PackedNames::kNone;   // else an entry of the packed part
    explicit operator bool() const { return table != nullptr; }
    bool retired() const { return bind && bind->host == kRetired; }
    uint32_t host_ref() const { return bind ? bind->host : entry | NameTable::kPackedRef; }
    uint32_t dos_ref() const { return bind ? bind->dos : entry | NameTable::kPackedRef; }
    // Valid until the table's next look-up of a packed name.
    std::string_view host() const { return table->host_name(host_ref(), &table->lookup); }
    std::string_view dos() const { return table->dos_name(dos_ref()); }
};

Found found_in(NameTable* t, NameTable::Hit h) {
    return h ? Found{t, h.bind, h.entry} : Found{};
}

Found dos_in(Dir& d, std::string_view dos) {
    for (NameTable* t : {d.derived.get(), d.keep.get()})
        if (t)
            if (Found f = found_in(t, t->find_dos(dos))) return f;
    return Found{};
}

Found host_in(Dir& d, std::string_view host) {
    for (NameTable* t : {d.derived.get(), d.keep.get()})
        if (t)
            if (Found f = found_in(t, t->find_host(host))) return f;
    return Found{};
}

// The host names a table binds, in bytewise order: those of its text and
// those of its packed part, merged. A packed name is read only when it is
// asked for or compared with one of the text.
struct HostSeq {
    const NameTable* t;
    size_t i = 0;   // in t->by_host
    uint32_t p = 0; // packed entry
    NameCursor cur;
    bool from_packed = false;
    bool done = false;
    std::string_view current;
    bool read = false; // current holds the current name
    explicit HostSeq(const NameTable* table) : t(table) {
        if (t)
            settle();
        else
            done = true;
    }
    void settle() {
        const PackedNames& pk = t->packed;
        while (p < pk.size() && pk.gone[p])
            ++p;
        const bool in_text = i < t->by_host.size(), in_packed = p < pk.size();
        done = !in_text && !in_packed;
        read = false;
        if (done) return;
        if (in_text && in_packed) {
            const std::string_view a = t->at(t->by_host[i].host);
            const std::string_view b = pk.host_at(p, &cur);
            from_packed = b < a;
            current = from_packed ? b : a;
            read = true;
        } else {
            from_packed = in_packed;
        }
    }
    std::string_view name() {
        if (!read) {
            current = from_packed ? t->packed.host_at(p, &cur) : t->at(t->by_host[i].host);
            read = true;
        }
        return current;
    }
    void next() {
        if (from_packed)
            ++p;
        else
            ++i;
        settle();
    }
    Found found() const { return from_packed ? Found{t, nullptr, p} : Found{t, &t->by_host[i]}; }
};

// Finds the bindings of names given in bytewise order: a walk over each
// table's host names, which are sorted the same way.
struct HostWalk {
    HostSeq c[2];
    explicit HostWalk(const Dir& d) : c{HostSeq(d.derived.get()), HostSeq(d.keep.get())} {}
    Found seek(std::string_view name) {
        for (HostSeq& k : c) {
            while (!k.done && k.name() < name)
                k.next();
            if (!k.done && k.name() == name) return k.found();
        }
        return Found{};
    }
};

// Derived tables are kept for the most recently used directories only; the
// oldest are given up beyond either bound (the newest is always kept).
constexpr size_t kMaxListings = 64;
constexpr size_t kMaxListedNames = 32768;

std::unordered_map<HostKey, Dir, HostKeyHash> g_dirs;
std::list<Dir*> g_lru; // directories with a derived table, most recent first (map nodes stay put)

// A directory whose derived table was given up and that keeps no names
// holds nothing that cannot be read again: beyond g_max_bare_dirs of them
// (kMaxBareDirs but in tests) the oldest are forgotten, so the map does
// not grow with the directories of a scan. A forgotten directory is listed
// afresh like one never read, except that its table counts as built again
// (g_dirs_forgotten), so resolved paths are looked up afresh if the host
// has changed it meanwhile.
size_t g_max_bare_dirs = kMaxBareDirs;
std::deque<HostKey> g_bare_dirs; // oldest first; an entry may have been given a table since
bool g_dirs_forgotten = false;
std::map<dev_t, bool> g_pseudo_devs;
bool g_mount_table_read = false; // its pseudo mounts are in g_pseudo_devs

// A block of a listing's text. The large ones are mapped from the host
// and given back whole when the listing ends: from the heap, the text of a
// large directory would stay with the process after it (other memory
// taken meanwhile lies above it), beside the tables made of it.
struct TextBlock {
    static constexpr size_t kMapped = 65536; // and above
    char* p = nullptr;
    size_t size = 0;
    explicit TextBlock(size_t n) : size(n) {
        if (n >= kMapped) {
            void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m != MAP_FAILED) {
                p = static_cast<char*>(m);
                return;
            }
            size = 0; // not mapped: from the heap
        }
        p = new char[n];
    }
    TextBlock(TextBlock&& o) noexcept : p(o.p), size(o.size) { o.p = nullptr; }
    TextBlock& operator=(TextBlock&&) = delete;
    ~TextBlock() {
        if (!p) return;
        if (size >= kMapped)
            munmap(p, size);
        else
            delete[] p;
    }
};

// The entries of a directory as read: their names in blocks of text that
// never move, each after its length in a byte (255: longer, counted) and
// ended by a NUL, referred to in bytewise order by block and offset, so a
// large directory takes four bytes a name beside its text.
struct HostNames {
    // Blocks grow from 4 KiB to 64 KiB, so a small directory takes little;
    // a host name holds 255 bytes at most.
    std::vector<TextBlock> blocks;
    size_t block = 0;           // size of the last block
    size_t room = 0;            // free bytes in it
    std::vector<uint32_t> refs; // block << 16 | offset
    std::string_view of(uint32_t ref) const {
        const char* p = blocks[ref >> 16].p + (ref & 0xFFFF);
        const auto len = static_cast<unsigned char>(p[0]);
        return {p + 1, len < 255 ? len : strlen(p + 1)};
    }
    std::string_view at(size_t i) const { return of(refs[i]); }
    size_t size() const { return refs.size(); }
    void add(const char* name, size_t len) {
        if (len + 2 > room) {
            block = block == 0 ? 4096 : std::min<size_t>(block * 2, 65536);
            blocks.emplace_back(block);
            room = block;
        }
        const size_t off = block - room;
        char* p = blocks.back().p + off;
        p[0] = static_cast<char>(std::min<size_t>(len, 255));
        memcpy(p + 1, name, len + 1);
        room -= len + 2;
        refs.push_back(static_cast<uint32_t>((blocks.size() - 1) << 16 | off));
    }
};

// Reads the names through one descriptor of the directory, which the
// caller may keep (dir_fd) for the lstat calls of a listing.
uint64_t g_dir_reads = 0;

bool read_names(const std::string& host_dir, HostNames* names, int* dir_fd) {
    const int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ++g_dir_reads;
    // An error ends the listing as the end does.
    for_each_entry(fd, [names](const char* n, size_t length) {
        names->add(n, length);
        return true;
    });
    if (dir_fd)
        *dir_fd = fd;
    else
        close(fd);
    // Bytewise: char_traits<char> compares unsigned.
    std::sort(names->refs.begin(), names->refs.end(),
              [names](uint32_t a, uint32_t b) { return names->of(a) < names->of(b); });
    return true;
}

bool same_folded(std::string_view host, std::string_view upper_name) {
    if (host.size() != upper_name.size()) return false;
    for (size_t i = 0; i < host.size(); ++i) {
        char c = host[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper_name[i]) return false;
    }
    return true;
}

// A plain name of an all-lower or all-upper case host name without "~":
// derived again from the host name whenever its directory is read.
bool derivable(std::string_view host, std::string_view dos) {
    if (dos.find('~') != std::string_view::npos || host.size() != dos.size()) return false;
    bool as_upper = host == dos;
    bool as_lower = true;
    for (size_t i = 0; i < host.size(); ++i) {
        char c = dos[i];
        char l = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (host[i] != l) as_lower = false;
    }
    return as_upper || as_lower;
}

void touch(Dir& d) {
    if (d.derived && d.lru != g_lru.begin()) g_lru.splice(g_lru.begin(), g_lru, d.lru);
}

// The names the derived tables of g_lru hold, as last counted.
size_t g_listed_names = 0;

void recount(Dir& d) {
    const size_t now = d.derived ? d.derived->by_dos.size() : 0;
    g_listed_names = g_listed_names - d.counted + now;
    d.counted = now;
}

void give_up_old_listings() {
    while (g_lru.size() > 1 && (g_lru.size() > kMaxListings || g_listed_names > kMaxListedNames)) {
        Dir& victim = *g_lru.back();
        victim.derived.reset();
        recount(victim);
        g_lru.pop_back();
        if (!victim.keep) g_bare_dirs.push_back(victim.key);
    }
}

// Forgets the oldest directories that hold nothing beyond the bound. Only
// called where no caller holds a directory of the map.
void forget_bare_dirs() {
    while (g_bare_dirs.size() > g_max_bare_dirs) {
        const HostKey key = g_bare_dirs.front();
        g_bare_dirs.pop_front();
        auto found = g_dirs.find(key);
        if (found == g_dirs.end() || found->second.derived || found->second.keep) continue;
        g_dirs.erase(found);
        g_dirs_forgotten = true;
    }
}

Dir& dir_of(const struct stat& dst) {
    const HostKey key = HostKey::of(dst);
    Dir& d = g_dirs[key];
    d.key = key;
    return d;
}

// The derived table of a directory (empty when it is new).
NameTable& derived_of(const struct stat& dst) {
    Dir& d = dir_of(dst);
    if (!d.derived) {
        d.derived = std::make_shared<NameTable>();
        d.whole = false;
        g_lru.push_front(&d);
        d.lru = g_lru.begin();
    } else {
        touch(d);
    }
    return *d.derived;
}

NameTable& keep_of(Dir& d) {
    if (!d.keep) d.keep = std::make_shared<NameTable>();
    return *d.keep;
}

// A reading whose time is not settled: never equal to a later one.
constexpr struct timespec kUnsettled = {-1, -1};

} // namespace

std::vector<std::string> entry_names(int dir) {
    std::vector<std::string> names;
    for_each_entry(dir, [&names](const char* n, size_t length) {
        names.emplace_back(n, length);
        return true;
    });
    return names;
}

bool settled(const struct timespec& mtime) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - mtime.tv_sec >= 2;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t monotonic_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool valid_83(std::string_view name) {
    return valid_name(name, false);
}
bool valid_83_pattern(std::string_view name) {
    return valid_name(name, true);
}

std::string host_join(const std::string& dir, std::string_view name) {
    std::string r = dir;
    if (r.empty() || r.back() != '/') r += '/';
    r += name;
    return r;
}

namespace {

// What an alias takes from its host name: the first 6 characters of the
// cleaned base and the first 3 of the cleaned extension (the rules above
// make_alias), so that the aliases of one name with different numbers are
// made without cleaning the name again.
struct AliasParts {
    std::string base;
    std::string ext;
};

AliasParts alias_parts(std::string_view host_name) {
    size_t start = 0;
    while (start < host_name.size() && host_name[start] == '.')
        ++start;
    std::string_view body = host_name.substr(start);
    size_t dot = body.rfind('.');
    std::string_view base = dot == std::string_view::npos ? body : body.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : body.substr(dot + 1);
    auto clean = [](std::string_view s, size_t limit) {
        std::string r;
        for (size_t i = 0; i < s.size() && r.size() < limit; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == ' ' || c == '.') continue;
            if (c >= 0x80) {
                if ((c & 0xC0) == 0x80) continue; // continuation byte: counted with its lead
                r += '_';
                continue;
            }
            if (allowed_char(c))
                r += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            else
                r += '_';
        }
        return r;
    };
    AliasParts p{clean(base, 6), clean(ext, 3)};
    if (p.base.empty()) p.base = "_";
    return p;
}

// Writes the alias with number n into r (room for 32 characters) and
// gives its length.
size_t alias_text(const AliasParts& p, int n, char* r) {
    char num[16] = {'~'};
    const size_t len = static_cast<size_t>(std::to_chars(num + 1, num + sizeof num, n).ptr - num);
    const size_t keep = std::min<size_t>(6, 8 - std::min<size_t>(len, 7));
    size_t k = std::min(keep, p.base.size());
    memcpy(r, p.base.data(), k);
    memcpy(r + k, num, len);
    k += len;
    if (!p.ext.empty()) {
        r[k++] = '.';
        memcpy(r + k, p.ext.data(), p.ext.size());
        k += p.ext.size();
    }
    return k;
}

} // namespace

// The alias of a host name:
// - The extension is the text after the last period, not counting periods
//   at the very start of the name (".profile" has no extension, it is the
//   hidden name "profile").
// - Base and extension keep only what DOS allows: blanks and periods are
//   dropped, each other forbidden character (and each non-ASCII character,
//   a whole UTF-8 sequence at a time, and each control character) becomes
//   "_"; letters are upper-cased.
// - The alias is the first up to 6 characters of the base (fewer when N has
//   more than one digit, so the name part stays within 8), "~N", and the
//   first up to 3 characters of the extension after a period. A base that
//   is empty after this becomes "_".
std::string make_alias(std::string_view host_name, int n) {
    char r[32];
    return std::string(r, alias_text(alias_parts(host_name), n, r));
}

namespace {

// The DOS names a listing gives its fresh entries (fresh: their positions
// among the names read), told by number so that a large listing takes
// little: kPlain for the host name upper-cased, n for the alias with
// number n, kUnnamed for none.
struct GivenNames {
    static constexpr int32_t kUnnamed = -1, kPlain = 0;
    const HostNames& names;
    const std::vector<uint32_t>& fresh;
    std::vector<int32_t> no;
    GivenNames(const HostNames& n, const std::vector<uint32_t>& f)
        : names(n), fresh(f), no(f.size(), kUnnamed) {}
    std::string_view host(size_t f) const { return names.at(fresh[f]); }
    // The name of fresh entry f, written into buf (room for 32 characters).
    std::string_view at(size_t f, char* buf) const { return name_for(f, host(f), buf); }
    // The same, from the entry's host name h.
    std::string_view name_for(size_t f, std::string_view h, char* buf) const {
        if (no[f] == kUnnamed) return {};
        if (no[f] == kPlain) { // a valid 8.3 name once upper-cased: 12 characters at most
            for (size_t i = 0; i < h.size(); ++i)
                buf[i] = h[i] >= 'a' && h[i] <= 'z' ? static_cast<char>(h[i] - 'a' + 'A') : h[i];
            return {buf, h.size()};
        }
        return {buf, alias_text(alias_parts(h), no[f], buf)};
    }
    // Whether entry f has a name that cannot be derived again (an alias
    // holds a "~").
    bool kept(size_t f) const {
        if (no[f] == kUnnamed) return false;
        if (no[f] != kPlain) return true;
        char buf[32];
        return !derivable(host(f), at(f, buf));
    }
};

// The aliases given in one pass, as positions among the pass's fresh
// entries, their text made again from the host name and the number when a
// probe meets one; open addressing, sized for every alias of the pass at
// the start. Below 2^24 entries a slot holds eight bits of the alias's
// hash above the position, so a probe seldom makes a text in vain.
struct AliasSet {
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    const GivenNames& given;
    std::vector<uint32_t> slots;
    bool tagged;
    AliasSet(const GivenNames& g, size_t count) : given(g), tagged(g.no.size() < (1u << 24)) {
        size_t size = 16;
        while (size < count * 2)
            size *= 2;
        slots.assign(size, kFree);
    }
    size_t hash(std::string_view s) const { return std::hash<std::string_view>()(s); }
    uint32_t tag(size_t h) const { return tagged ? static_cast<uint32_t>(h >> 56) << 24 : 0; }
    bool contains(std::string_view s) const {
        const size_t h = hash(s);
        const uint32_t t = tag(h), mask = tagged ? 0xFF000000u : 0;
        char buf[32];
        for (size_t i = h & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == kFree) return false;
            if ((slots[i] & mask) == t && given.at(slots[i] & ~mask, buf) == s) return true;
        }
    }
    // f has been given the alias s.
    void insert(uint32_t f, std::string_view s) {
        const size_t h = hash(s);
        size_t i = h & (slots.size() - 1);
        while (slots[i] != kFree)
            i = (i + 1) & (slots.size() - 1);
        slots[i] = f | tag(h);
    }
};

// A kept table of this many bindings of its text or more is packed when a
// listing adds to it.
constexpr size_t kPackAt = 64;

// Builds the kept table of d again: its bindings and the kept ones of a
// listing (the names given to fresh entries that cannot be derived again),
// packed where they fit, the others and the retired names in its text. The
// former table stays as it is for the listings that hold it. release, when
// set, is called once the listing's host names are packed: the DOS names
// are made after it from the packed host names, so a large listing's text
// and the new table's DOS names are not held at once.
void pack_keep(Dir& d, const GivenNames& given, const std::function<void()>& release) {
    const std::shared_ptr<NameTable> old = d.keep;
    const size_t count = given.no.size();
    // The fresh entries packed: a name given in a pass has 1 to 12
    // characters, so a stand-in tells whether its binding fits.
    std::vector<bool> packs(count);
    for (size_t f = 0; f < count; ++f)
        packs[f] = given.kept(f) && packable(given.host(f), "_");
    auto next_packed = [&](size_t f) {
        while (f < count && !packs[f])
            ++f;
        return f;
    };
    auto t = std::make_shared<NameTable>();
    // What does not fit goes to the text.
    for (HostSeq seq(old.get()); !seq.done; seq.next())
        if (const std::string_view dos = old->dos_name(seq.found().dos_ref());
            !packable(seq.name(), dos))
            t->append(seq.name(), dos);
    char buf[32];
    for (size_t f = 0; f < count; ++f)
        if (given.kept(f) && !packs[f]) t->append(given.host(f), given.at(f, buf));
    t->sort_from(0, 0);
    // The host names of the packed bindings in bytewise order, the former
    // table's and the listing's merged; which entries come from the former.
    std::vector<bool> from_old;
    pack_hosts(&t->packed, [&](auto&& sink, bool measuring) {
        HostSeq seq(old.get());
        size_t f = next_packed(0);
        while (!seq.done || f < count) {
            if (!seq.done && (f == count || seq.name() < given.host(f))) {
                if (packable(seq.name(), old->dos_name(seq.found().dos_ref()))) {
                    sink(seq.name());
                    if (!measuring) from_old.push_back(true);
                }
                seq.next();
                continue;
            }
            sink(given.host(f));
            if (!measuring) from_old.push_back(false);
            f = next_packed(f + 1);
        }
    });
    if (release) release();
    HostSeq seq(old.get());
    size_t f = next_packed(0);
    pack_dos(&t->packed, [&](uint32_t i, NameCursor* cur) -> std::string_view {
        if (from_old[i]) {
            for (;; seq.next()) {
                const std::string_view dos = old->dos_name(seq.found().dos_ref());
                if (packable(seq.name(), dos)) {
                    seq.next();
                    return dos; // a view into the former table, which stays
                }
            }
        }
        const std::string_view dos = given.name_for(f, t->packed.host_at(i, cur), buf);
        f = next_packed(f + 1);
        return dos;
    });
    if (old) {
        for (const NameTable::Bind& b : old->by_dos)
            if (b.host == kRetired) t->retire(old->at(b.dos));
        for (const auto& [series, n] : old->next_alias)
            t->next_alias.emplace_back(t->put(old->at(series)), n);
    }
    d.keep = t;
}

// A listing brings a directory's tables up to date in steps, each below:
// the host names are read (read_listing); the entries without a name yet
// are found (fresh_entries); each of them whose host name can stand as it
// is keeps it (give_plain_names), the others get aliases (give_aliases);
// the names are entered in the derived or the kept table (enter_names); a
// kept table grown large is packed (pack_keep), and the listing's own
// names go as soon as they are packed when the tables list the directory
// as it was read (listing_named).

// The host names of a listing: those read ahead, else the directory's,
// read now.
bool read_listing(const std::string& host_dir, HostNames* names, int* dir_fd,
                  const AheadListing* ahead) {
    if (!ahead) return read_names(host_dir, names, dir_fd);
    names->refs.reserve(ahead->at.size());
    for (const uint32_t at : ahead->at) {
        const std::string_view n = ahead->name(at);
        names->add(n.data(), n.size());
    }
    return true;
}

// The entries without a name yet, as positions among the names read: the
// sorted names walked beside the tables' host names, sorted the same way.
std::vector<uint32_t> fresh_entries(Dir& d, const HostNames& names) {
    std::vector<uint32_t> fresh;
    fresh.reserve(names.size()); // at its size at once, not doubling
    HostWalk walk(d);
    for (size_t i = 0; i < names.size(); ++i)
        if (!walk.seek(names.at(i))) fresh.push_back(static_cast<uint32_t>(i));
    return fresh;
}

// The present names that are valid 8.3 names once upper-cased, upper-cased
// and sorted, each with its position: a plain name is unique among them,
// and an alias (a valid 8.3 name below a million) is never one of them.
struct FoldedNames {
    using Folded = std::pair<std::string, uint32_t>;
    const HostNames& names;
    std::vector<Folded> folded;
    std::vector<bool> alone; // by position: a valid 8.3 name, unique once folded

    explicit FoldedNames(const HostNames& n) : names(n), alone(n.size(), false) {
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string_view name = names.at(i);
            if (name.size() > 12) continue;
            std::string u = upper(name);
            if (valid_83(u)) folded.emplace_back(std::move(u), static_cast<uint32_t>(i));
        }
        auto by_text = [](const Folded& a, const Folded& b) { return a.first < b.first; };
        if (!std::is_sorted(folded.begin(), folded.end(), by_text))
            std::sort(folded.begin(), folded.end(), by_text);
        for (size_t k = 0; k < folded.size();) {
            size_t e = k + 1;
            while (e < folded.size() && folded[e].first == folded[k].first)
                ++e;
            if (e == k + 1) alone[folded[k].second] = true;
            k = e;
        }
    }
    // Whether a present host name is the DOS name a once upper-cased.
    bool present(std::string_view a) const {
        if (valid_83(a)) {
            auto it =
                std::lower_bound(folded.begin(), folded.end(), a,
                                 [](const Folded& x, std::string_view y) { return x.first < y; });
            return it != folded.end() && it->first == a;
        }
        for (size_t i = 0; i < names.size(); ++i)
            if (same_folded(names.at(i), a)) return true;
        return false;
    }
};

// Gives each fresh entry whose host name is a valid 8.3 name once
// upper-cased, unique among the present names so, and not yet given in
// the directory that name as it stands; gives the positions in fresh of
// the others, which need an alias. A name DOS would take for a device
// (NUL, PRN.TXT) is aliased, so the host file is never opened as the
// device. (A plain name given here is never another's: it is unique among
// the present names.)
std::vector<uint32_t> give_plain_names(Dir& d, const FoldedNames& folded, GivenNames* given) {
    std::vector<uint32_t> need_alias;
    need_alias.reserve(given->fresh.size());
    for (size_t f = 0; f < given->fresh.size(); ++f) {
        if (folded.alone[given->fresh[f]]) {
            const std::string u = upper(given->host(f));
            std::string dev;
            if (!device_name(u, &dev) && !dos_in(d, u)) {
                given->no[f] = GivenNames::kPlain;
                continue;
            }
        }
        need_alias.push_back(static_cast<uint32_t>(f));
    }
    return need_alias;
}

// Gives the entries of need_alias (positions in fresh) the alias with the
// lowest number that names nothing yet: no name given in the directory,
// none given in this pass, no present host name once upper-cased. A series
// (the alias with number 1 names it) goes on from the number the kept
// table notes for it, so a number once given is never tried again.
void give_aliases(Dir& d, const FoldedNames& folded, const std::vector<uint32_t>& need_alias,
                  GivenNames* given) {
    if (need_alias.empty()) return;
    NameTable& keep = keep_of(d);
    AliasSet aliases(*given, need_alias.size()); // given in this pass
    std::unordered_map<std::string, int> next_of_series;
    char text[32];
    for (uint32_t f : need_alias) {
        const AliasParts parts = alias_parts(given->host(f));
        auto [it, first] =
            next_of_series.try_emplace(std::string(text, alias_text(parts, 1, text)), 1);
        if (first) it->second = keep.next_known(it->first);
        int& next = it->second;
        for (int k = std::max(next, 1); k < 10000000; ++k) {
            const std::string_view a(text, alias_text(parts, k, text));
            if (dos_in(d, a) || aliases.contains(a) || folded.present(a)) continue;
            given->no[f] = k;
            aliases.insert(f, a);
            next = k + 1;
            break;
        }
    }
    keep.store_next(next_of_series);
}

// Enters the names given: those derived again from their host names in
// the derived table t, the others in the kept table. Entered in the order
// of the host names, so the host tables need a merge only. Returns true
// when the kept names are many (kPackAt with the kept table's own): they
// are left out, for pack_keep to build the kept table again with them.
bool enter_names(Dir& d, NameTable& t, const GivenNames& given) {
    const size_t count = given.no.size();
    size_t td = t.by_dos.size(), th = t.by_host.size();
    NameTable* k = d.keep.get();
    size_t kd = k ? k->by_dos.size() : 0, kh = k ? k->by_host.size() : 0;
    // Room for what comes, so the tables do not grow by doubling.
    size_t t_bytes = 0, k_bytes = 0, t_count = 0, k_count = 0;
    for (size_t f = 0; f < count; ++f) {
        if (given.no[f] == GivenNames::kUnnamed) continue;
        // An alias has 12 characters at most.
        const size_t dos_size = given.no[f] == GivenNames::kPlain ? given.host(f).size() : 12;
        const size_t bytes = given.host(f).size() + dos_size + 6;
        if (!given.kept(f)) {
            t_bytes += bytes;
            ++t_count;
        } else {
            k_bytes += bytes;
            ++k_count;
        }
    }
    const bool pack = k_count != 0 && k_count + (k ? k->by_host.size() : 0) >= kPackAt;
    t.reserve(t_bytes, t_count);
    if (k_count != 0 && !pack) keep_of(d).reserve(k_bytes, k_count);
    k = pack ? nullptr : d.keep.get();
    char buf[32];
    for (size_t f = 0; f < count; ++f) {
        if (given.no[f] == GivenNames::kUnnamed) continue;
        const bool kept = given.kept(f);
        if (kept && pack) continue; // for pack_keep
        const std::string_view n = given.host(f);
        const std::string_view dn = given.at(f, buf);
        if (!kept)
            t.append(n, dn);
        else
            k->append(n, dn);
    }
    t.sort_from(td, th, true);
    if (k) k->sort_from(kd, kh, true);
    return pack;
}

// Whether the tables, which bound no host name before the listing (unbound),
// now list the directory as it was read: every name read is fresh and
// named. The caller then does not need the names read (dir_list takes them
// from the tables).
bool listing_named(bool unbound, const GivenNames& given) {
    if (!unbound || given.fresh.size() != given.names.size()) return false;
    for (const int32_t no : given.no)
        if (no == GivenNames::kUnnamed) return false;
    return true;
}

// Reads a directory (dst: its stat result, taken before) and brings its
// tables up to date. Names are given to new host entries in bytewise order
// of their host names: first every name that is a valid 8.3 name once
// upper-cased, unique among the present entries under that upper-casing and
// not yet given in this directory keeps it; then the others get aliases with
// the lowest free number. A name once given stays bound to its host name (a
// name whose entry has gone names nothing), so the same directory gives the
// same names in every run and an alias never moves to another entry. What
// cannot be derived again from the host names is kept for the whole run;
// the rest is rebuilt the same way when a table given up is needed again.
// present, when set, gets the names read, unless the tables list the
// directory as read and the names went once packed (d->exact tells).
Dir* refresh(const std::string& host_dir, const struct stat& dst, HostNames* present,
             int* dir_fd = nullptr, const AheadListing* ahead = nullptr) {
    HostNames local;
    HostNames& names = present ? *present : local;
    if (!read_listing(host_dir, &names, dir_fd, ahead)) return nullptr;
    const size_t listed = names.size();
    forget_bare_dirs();
    const bool known = g_dirs.count(HostKey::of(dst)) != 0;
    Dir& d = dir_of(dst);
    // Listed before, or perhaps forgotten since.
    const bool rebuilt = !d.derived && (d.listed || (!known && g_dirs_forgotten));
    NameTable& t = derived_of(dst);
    // The tables bind no host name yet (the first listing of the directory).
    const bool unbound = t.host_count() == 0 && (!d.keep || d.keep->host_count() == 0);
    d.listed = true;
    d.whole = true;
    d.mtime = settled(dst.st_mtim) ? dst.st_mtim : kUnsettled;
    std::vector<uint32_t> fresh = fresh_entries(d, names);
    if (!fresh.empty()) {
        GivenNames given(names, fresh); // the name of each fresh entry
        bool aliased = false;
        {
            const FoldedNames folded(names);
            const std::vector<uint32_t> need_alias = give_plain_names(d, folded, &given);
            give_aliases(d, folded, need_alias, &given);
            aliased = !need_alias.empty();
        }
        if (enter_names(d, t, given)) {
            // The names read go once packed when the caller does not need
            // them; given keeps only its numbers from then on.
            const bool named = listing_named(unbound, given);
            pack_keep(d, given, [&] {
                if (!present || named) {
                    std::vector<uint32_t>().swap(fresh);
                    names = HostNames();
                }
            });
        }
        // A table built again after the host changed the directory may give
        // an entry that had a plain name an alias (a host name differing
        // only in case appeared beside it): resolved paths are looked up
        // afresh.
        if (rebuilt && aliased) dir_paths_forget();
    }
    d.exact = t.by_host.size() + (d.keep ? d.keep->host_count() : 0) == listed;
    recount(d);
    give_up_old_listings();
    return &d;
}

bool stat_dir(const std::string& host_dir, struct stat* st) {
    return stat(host_dir.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

} // namespace

namespace {

// The bindings of a directory's tables in bytewise order of host names.
void list_tables(const Dir& d, std::vector<DirName>* present) {
    present->clear();
    present->reserve(d.derived->host_count() + (d.keep ? d.keep->host_count() : 0));
    HostSeq a(d.derived.get()), b(d.keep.get());
    while (!a.done || !b.done) {
        const bool from_a = b.done || (!a.done && a.name() < b.name());
        const Found x = from_a ? a.found() : b.found();
        const uint32_t in = from_a ? 0u : 1u << 31; // which table
        present->push_back(DirName{in | x.host_ref(), in | x.dos_ref()});
        (from_a ? a : b).next();
    }
}

} // namespace

std::string_view pinned_name(const DirPin& pin, uint32_t ref) {
    return pin.tables[ref >> 31]->dos_name(ref & 0x7FFFFFFFu);
}

std::string_view pinned_host(const DirPin& pin, uint32_t ref, NameCursor* cur) {
    return pin.tables[ref >> 31]->host_name(ref & 0x7FFFFFFFu, cur);
}

bool dir_list(const std::string& host_dir, const struct stat& dst, std::vector<DirName>* present,
              int* dir_fd, DirPin* pin, const AheadListing* ahead) {
    // A directory unchanged since it was read, when every host name its
    // tables bind was an entry then: its entries are those host names, and
    // it is not read again (a drive's root, probed for free names at start,
    // is listed by the scan next).
    if (auto found = g_dirs.find(HostKey::of(dst)); found != g_dirs.end()) {
        Dir& d = found->second;
        if (d.derived && d.whole && d.exact && same_time(d.mtime, dst.st_mtim)) {
            if (dir_fd) {
                *dir_fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (*dir_fd < 0) return false;
            }
            touch(d);
            *pin = DirPin{{d.derived, d.keep}};
            list_tables(d, present);
            return true;
        }
    }
    HostNames names;
    Dir* d = refresh(host_dir, dst, &names, dir_fd, ahead);
    if (!d) return false;
    *pin = DirPin{{d->derived, d->keep}};
    // The tables bind the names read and no others (refresh may have let
    // the names go then).
    if (d->exact) {
        list_tables(*d, present);
        return true;
    }
    present->clear();
    present->reserve(names.size());
    // All in bytewise order: one walk pairs each present name with its binding.
    HostWalk walk(*d);
    for (size_t i = 0; i < names.size(); ++i)
        if (Found f = walk.seek(names.at(i))) {
            const uint32_t in = f.table == d->derived.get() ? 0u : 1u << 31; // which table
            present->push_back(DirName{in | f.host_ref(), in | f.dos_ref()});
        }
    return true;
}

// With the directory's derived table at hand, the DOS name is looked up in
// its tables (a name missing from them names nothing while the directory
// has not changed since it was read; else the directory is read again).
// Without it, when the
// directory has not changed since it was last read, the name is found
// without reading it: a kept binding, else the host name in lower or upper
// case (a derived plain name) unless that host name holds a kept name.
bool dir_find(const std::string& host_dir, const struct stat& dir_st, const std::string& dos_name,
              std::string* host_name, struct stat* st, bool follow) {
    auto probe = [&](std::string_view name) {
        std::string p = host_join(host_dir, name);
        if ((follow ? stat(p.c_str(), st) : lstat(p.c_str(), st)) != 0) return false;
        *host_name = name;
        return true;
    };
    auto bound = [&](const Found& f) {
        if (f.retired()) {
            errno = ENOENT;
            return false;
        }
        return probe(f.host());
    };
    auto found = g_dirs.find(HostKey::of(dir_st));
    Dir* d = found == g_dirs.end() ? nullptr : &found->second;
    if (d && d->derived) {
        touch(*d);
        if (Found f = dos_in(*d, dos_name)) return bound(f);
        // The tables hold every name of the directory as it was read: while
        // the directory has not changed since, a name missing from it names
        // nothing, and reading a large directory again for each probe of a
        // free name (a swap file's) would cost a listing each time.
        if (d->whole && same_time(d->mtime, dir_st.st_mtim)) {
            errno = ENOENT;
            return false;
        }
    } else if (d && d->listed && same_time(d->mtime, dir_st.st_mtim)) {
        if (Found f = dos_in(*d, dos_name)) return bound(f);
        const std::string low = lower(dos_name);
        for (const std::string* c : {&low, &dos_name}) {
            if (c == &dos_name && low == dos_name) break;
            if (d->keep && d->keep->find_host(*c)) continue;
            if (probe(*c)) return true;
        }
        errno = ENOENT;
        return false;
    }
    Dir* r = refresh(host_dir, dir_st, nullptr);
    if (Found f = r ? dos_in(*r, dos_name) : Found{}) return bound(f);
    errno = ENOENT; // no such name (errno tells why a name's entry cannot be had)
    return false;
}

bool dir_lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name) {
    struct stat dst, st;
    if (!stat_dir(host_dir, &dst)) return false;
    return dir_find(host_dir, dst, dos_name, host_name, &st, false);
}

std::string dir_dos_name(const std::string& host_dir, const std::string& host_name) {
    struct stat dst;
    if (!stat_dir(host_dir, &dst)) return "";
    Dir& d = dir_of(dst);
    if (d.derived) {
        touch(d);
        if (Found f = host_in(d, host_name)) return std::string(f.dos());
    }
    Dir* r = refresh(host_dir, dst, nullptr);
    if (!r) return "";
    Found f = host_in(*r, host_name);
    return f ? std::string(f.dos()) : "";
}

namespace {

// Whether a host name of the table that equals upper_name ignoring case
// still stands in the directory (a name once given stays in the table
// after its entry has gone, so the host is asked).
bool table_holds_folded(const NameTable& t, const std::string& host_dir,
                        std::string_view upper_name) {
    struct stat st;
    auto holds = [&](std::string_view host) {
        return same_folded(host, upper_name) && lstat(host_join(host_dir, host).c_str(), &st) == 0;
    };
    for (const NameTable::Bind& b : t.by_host)
        if (holds(t.at(b.host))) return true;
    NameCursor cur;
    for (const uint32_t e : t.packed.short_hosts)
        if (!t.packed.gone[e] && holds(t.packed.host_at(e, &cur))) return true;
    return false;
}

} // namespace

// While the directory has not changed since it was read, every host name
// in it holds a DOS name, and one that the kept table does not hold is an
// all-lower or all-upper case host name equal to its plain DOS name: so a
// host name equal to name ignoring case is that name in lower or upper
// case, or one of the table's.
int dir_holds_folded(const std::string& host_dir, std::string_view name, const struct stat& dst,
                     bool just_read) {
    auto found = g_dirs.find(HostKey::of(dst));
    if (found == g_dirs.end()) return -1;
    Dir& d = found->second;
    if (!d.listed || !(just_read || same_time(d.mtime, dst.st_mtim))) return -1;
    const std::string want = upper(name);
    if (d.derived && d.whole)
        return table_holds_folded(*d.derived, host_dir, want) ||
                       (d.keep && table_holds_folded(*d.keep, host_dir, want))
                   ? 1
                   : 0;
    struct stat st;
    for (const std::string& c : {lower(want), want})
        if (lstat(host_join(host_dir, c).c_str(), &st) == 0) return 1;
    return d.keep && table_holds_folded(*d.keep, host_dir, want) ? 1 : 0;
}

// An entry created through the DOS view takes the DOS name it was created
// by, even when that name was given earlier to an entry that has gone (the
// program asked for a file of that name) or its lower-case host name was
// known earlier under another DOS name (that other name is retired). Such
// bindings are kept for the whole run.
void dir_bind_new(const std::string& host_dir, const std::string& dos_name,
                  const std::string& host_name) {
    struct stat dst;
    if (!stat_dir(host_dir, &dst)) return;
    Dir& d = dir_of(dst);
    NameTable& t = derived_of(dst);
    std::string old_dos;
    if (Found f = host_in(d, host_name)) old_dos = f.dos();
    // A derived binding of either name gives way: the host name's former
    // name is retired below, the former holder of the DOS name has none.
    t.drop(host_name, dos_name);
    NameTable& k = keep_of(d);
    k.set(host_name, dos_name);
    d.exact = false; // bound before its entry is made
    recount(d);
    if (!old_dos.empty() && old_dos != dos_name) k.retire(old_dos);
    dir_paths_forget();
    give_up_old_listings();
}

uint64_t dir_reads() {
    return g_dir_reads;
}

size_t dir_cache_entries() {
    return g_dirs.size();
}

void set_bare_dir_bound(size_t n) {
    g_max_bare_dirs = n;
}

void reset_caches() {
    g_dirs.clear();
    g_lru.clear();
    g_bare_dirs.clear();
    g_dirs_forgotten = false;
    g_listed_names = 0;
    g_pseudo_devs.clear();
    g_mount_table_read = false;
    dir_paths_forget();
    ahead_end_walk();
}

// Pseudo file systems are named by device number in the mount table, read
// once a run before any statfs: a statfs of an automount point not mounted
// yet would mount it (an autofs device is pseudo, and never entered). A
// device the table leaves out is told by the magic number statfs reports
// (a pseudo mount made after the table was read).
bool pseudo_fs(dev_t dev, const std::string& host_path) {
    auto it = g_pseudo_devs.find(dev);
    if (it != g_pseudo_devs.end()) return it->second;
    static const std::set<std::string> kTypes = {
        "proc",     "sysfs",   "devtmpfs",   "devpts",    "cgroup",      "cgroup2",
        "debugfs",  "tracefs", "securityfs", "selinuxfs", "pstore",      "bpf",
        "configfs", "fusectl", "mqueue",     "hugetlbfs", "binfmt_misc", "efivarfs",
        "nsfs",     "resctrl", "smackfs",    "autofs",    "rpc_pipefs"};
    static const std::set<unsigned long> kMagic = {
        0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720,
        0x74726163, 0x73636673, 0xf97cff8c, 0x6165676c, 0xcafe4a11, 0x62656570,
        0x65735543, 0x19800202, 0x958458f6, 0x42494e4d, 0xde5e81e4, 0x6e736673,
        0x7655821,  0x43415d53, 0x0187,     0x67596969};
    if (!g_mount_table_read) {
        // The pseudo mounts of the mount table, once a run.
        g_mount_table_read = true;
        if (FILE* f = fopen("/proc/self/mountinfo", "re")) {
            char line[4096];
            while (fgets(line, sizeof line, f)) {
                unsigned maj = 0, min = 0;
                if (sscanf(line, "%*u %*u %u:%u", &maj, &min) != 2) continue;
                const char* sep = strstr(line, " - ");
                if (!sep) continue;
                char type[64] = {};
                if (sscanf(sep + 3, "%63s", type) != 1) continue;
                if (kTypes.count(type)) g_pseudo_devs[makedev(maj, min)] = true;
            }
            fclose(f);
        }
    }
    it = g_pseudo_devs.find(dev);
    if (it != g_pseudo_devs.end()) return it->second;
    struct statfs sf;
    const bool pseudo = statfs(host_path.c_str(), &sf) == 0 &&
                        kMagic.count(static_cast<unsigned long>(sf.f_type)) != 0;
    g_pseudo_devs[dev] = pseudo;
    return pseudo;
}

bool visible_kind(const struct stat& st, const std::string& host_path) {
    if (S_ISREG(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) return !pseudo_fs(st.st_dev, host_path);
    return false;
}

} // namespace dosi

bool dos_valid_name(std::string_view name) {
    return dosi::valid_83(name);
}

std::string dos_alias_name(std::string_view name, int n) {
    return dosi::make_alias(name, n);
}
