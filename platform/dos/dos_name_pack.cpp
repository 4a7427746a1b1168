// Packed bindings of host names to DOS names (layout in dos_name_pack.h).
#include "platform/dos/dos_name_pack.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace dosi {

namespace {

constexpr size_t kChunk = 65536;
constexpr size_t kMaxWords = 127;
constexpr uint8_t kWord = 0x80, kEscape = 0xFF;
// Words are counted in the first names of a set and then in every eighth
// one, and at most this many different words, so that counting stays
// cheap on a large set of names that share no words.
constexpr uint32_t kCountAll = 4096;
constexpr size_t kMaxCounted = 4096;

bool letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

size_t shared_prefix(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

const uint8_t* block_of(const PackedNames& s, uint32_t b) {
    const uint32_t at = s.block_at[b];
    return s.chunks[at >> 16].get() + (at & 0xFFFF);
}

// The first host name of block b, which stands whole.
std::string_view first_of(const PackedNames& s, uint32_t b) {
    const uint8_t* p = block_of(s, b);
    return {reinterpret_cast<const char*>(p + 1), p[0]};
}

// Reads block b into cur. What cannot be read (never written so) names
// nothing.
void read_block(const PackedNames& s, uint32_t b, NameCursor* cur) {
    if (cur->set == &s && cur->block == b) return;
    cur->set = &s;
    cur->block = b;
    const uint32_t n = std::min(PackedNames::kBlock, s.size() - b * PackedNames::kBlock);
    const uint8_t* p = block_of(s, b);
    const size_t first = p[0];
    const uint8_t* head = p + 1 + first;
    const size_t size = static_cast<size_t>(head[0] | head[1] << 8);
    const size_t total = std::max<size_t>(static_cast<size_t>(head[2] | head[3] << 8), first + 1);
    // Every name is written in place: the text is as long as the names.
    std::string& t = cur->text;
    t.resize(total);
    char* out = t.data();
    const char* const limit = out + total;
    memcpy(out, p + 1, first);
    out[first] = '\0';
    cur->starts[0] = 0;
    char* at = out + first + 1;
    p = head + 4;
    const uint8_t* end = p + size;
    uint32_t k = 1;
    for (; k < n && end - p >= 2; ++k) {
        const size_t shared = p[0], len = p[1];
        p += 2;
        const char* before = out + cur->starts[k - 1];
        const size_t before_len = static_cast<size_t>(at - before) - 1;
        cur->starts[k] = static_cast<uint32_t>(at - out);
        const size_t keep = std::min({shared, before_len, static_cast<size_t>(limit - at)});
        memmove(at, before, keep);
        char* stop = std::min(at + keep + len, const_cast<char*>(limit) - 1);
        at += keep;
        while (at < stop && p < end) {
            const uint8_t c = *p++;
            if (c == kEscape) {
                if (p < end) *at++ = static_cast<char>(*p++);
            } else if (c >= kWord) {
                if (size_t(c - kWord) >= s.words.size()) continue;
                const std::string& w = s.words[c - kWord];
                const size_t m = std::min(w.size(), static_cast<size_t>(stop - at));
                memcpy(at, w.data(), m);
                at += m;
            } else {
                *at++ = static_cast<char>(c);
            }
        }
        if (at >= limit) break;
        *at++ = '\0';
    }
    t.resize(static_cast<size_t>(at - out));
    for (; k <= n; ++k) // what could not be read names nothing
        cur->starts[k] = static_cast<uint32_t>(t.size());
}

// DOS names hold no NUL, so names padded with NULs to the slot's size
// compare as the names do: as two big-endian numbers.
bool slot_less(const std::array<char, PackedNames::kMaxDos>& a,
               const std::array<char, PackedNames::kMaxDos>& b) {
    uint64_t a8, b8;
    uint32_t a4, b4;
    memcpy(&a8, a.data(), 8);
    memcpy(&b8, b.data(), 8);
    if (a8 != b8) return __builtin_bswap64(a8) < __builtin_bswap64(b8);
    memcpy(&a4, a.data() + 8, 4);
    memcpy(&b4, b.data() + 8, 4);
    return __builtin_bswap32(a4) < __builtin_bswap32(b4);
}

struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

} // namespace

struct PackWriter::Count {
    std::unordered_map<std::string, uint32_t, ViewHash, std::equal_to<>> seen;
};
// The words by first byte and length (words have 2 to 257 bytes; the
// longer ones share the last row), each row a chain through next.
struct PackWriter::Codes {
    static constexpr size_t kLengths = 34;
    std::vector<uint8_t> head = std::vector<uint8_t>(256 * kLengths, 0); // word + 1
    std::array<uint8_t, kMaxWords> next = {};                            // word + 1
    const std::vector<std::string>* words = nullptr;
    static size_t row(std::string_view w) {
        return size_t(static_cast<uint8_t>(w[0])) * kLengths + std::min(w.size(), kLengths - 1);
    }
    void add(uint8_t i) {
        const size_t r = row((*words)[i]);
        next[i] = head[r];
        head[r] = static_cast<uint8_t>(i + 1);
    }
    int find(std::string_view w) const {
        for (uint8_t i = head[row(w)]; i != 0; i = next[i - 1])
            if ((*words)[i - 1] == w) return i - 1;
        return -1;
    }
};

PackWriter::PackWriter() = default;
PackWriter::~PackWriter() = default;

size_t word_at(std::string_view s, size_t i) {
    size_t j = i;
    if (j < s.size() && s[j] == '.') ++j;
    const size_t from = j;
    while (j < s.size() && letter(s[j]))
        ++j;
    if (j - from < 2) return 0;
    if (j < s.size() && s[j] == ' ') ++j;
    return j - i;
}

bool packable(std::string_view host, std::string_view dos) {
    return !host.empty() && host.size() <= PackedNames::kMaxHost && !dos.empty() &&
           dos.size() <= PackedNames::kMaxDos && host.find('\0') == std::string_view::npos &&
           dos.find('\0') == std::string_view::npos;
}

std::string_view PackedNames::dos_at(uint32_t i) const {
    const char* p = dos[i].data();
    return {p, strnlen(p, kMaxDos)};
}

std::string_view PackedNames::host_at(uint32_t i, NameCursor* cur) const {
    read_block(*this, i / kBlock, cur);
    const uint32_t k = i % kBlock;
    const uint32_t from = cur->starts[k], to = cur->starts[k + 1];
    return {cur->text.data() + from, to > from ? to - from - 1 : 0};
}

uint32_t PackedNames::find_host(std::string_view host, NameCursor* cur) const {
    const uint32_t blocks = static_cast<uint32_t>(block_at.size());
    // The last block whose first name is not above host.
    uint32_t lo = 0, hi = blocks;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (first_of(*this, mid) <= host)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return kNone;
    const uint32_t b = lo - 1;
    const uint32_t end = std::min(size(), (b + 1) * kBlock);
    for (uint32_t i = b * kBlock; i < end; ++i) {
        const std::string_view h = host_at(i, cur);
        if (h == host) return i;
        if (h > host) break;
    }
    return kNone;
}

uint32_t PackedNames::find_dos(std::string_view name) const {
    if (name.size() > kMaxDos) return kNone;
    std::array<char, kMaxDos> key = {};
    memcpy(key.data(), name.data(), name.size());
    auto it = std::lower_bound(
        by_dos.begin(), by_dos.end(), key,
        [this](uint32_t i, const std::array<char, kMaxDos>& k) { return slot_less(dos[i], k); });
    return it != by_dos.end() && dos[*it] == key ? *it : kNone;
}

void PackedNames::drop(uint32_t i) {
    if (i == kNone || gone[i]) return;
    gone[i] = true;
    --live;
}

// Whether the words of the n-th name are counted.
bool counted(uint32_t n) {
    return n < kCountAll || n % 8 == 0;
}

void PackWriter::add(std::string_view host) {
    const bool starts = count % PackedNames::kBlock == 0;
    if (measuring) {
        // Words are counted in what a name does not share with the one
        // before it, as they are coded.
        if (!counts) counts = std::make_unique<Count>();
        if (!starts && counted(count)) {
            const std::string_view tail = host.substr(shared_prefix(prev, host));
            for (size_t i = 0; i < tail.size();) {
                const size_t n = word_at(tail, i);
                if (n == 0) {
                    ++i;
                    continue;
                }
                const std::string_view w = tail.substr(i, n);
                if (auto it = counts->seen.find(w); it != counts->seen.end())
                    ++it->second;
                else if (counts->seen.size() < kMaxCounted)
                    counts->seen.emplace(std::string(w), 1);
                i += n;
            }
        }
        if (counted(count + 1)) prev.assign(host);
        ++count;
        return;
    }
    const size_t shared = starts ? 0 : shared_prefix(prev, host);
    const std::string_view tail = host.substr(shared);
    {
        text_size += host.size() + 1;
        if (starts) {
            first.assign(host);
        } else {
            rest.push_back(static_cast<char>(shared));
            rest.push_back(static_cast<char>(tail.size()));
            for (size_t i = 0; i < tail.size();) {
                if (const size_t n = word_at(tail, i); n != 0) {
                    // A word (letters, a period, a blank: all below 0x80).
                    const int code = codes ? codes->find(tail.substr(i, n)) : -1;
                    if (code >= 0)
                        rest.push_back(static_cast<char>(kWord + code));
                    else
                        rest.append(tail.substr(i, n));
                    i += n;
                    continue;
                }
                // Up to the next letter or period, where a word may start.
                size_t j = i + 1;
                while (j < tail.size() && !letter(tail[j]) && tail[j] != '.' &&
                       static_cast<uint8_t>(tail[j]) < kWord)
                    ++j;
                if (static_cast<uint8_t>(tail[i]) >= kWord) {
                    rest.push_back(static_cast<char>(kEscape));
                    rest.push_back(tail[i]);
                    rest.append(tail.substr(i + 1, j - i - 1));
                } else {
                    rest.append(tail.substr(i, j - i));
                }
                i = j;
            }
        }
        if (host.size() <= PackedNames::kMaxDos) out->short_hosts.push_back(count);
    }
    prev.assign(host);
    ++count;
    if (!measuring && count % PackedNames::kBlock == 0) flush();
}

// Writes the block gathered in first and rest.
void PackWriter::flush() {
    if (first.empty()) return;
    const size_t need = 1 + first.size() + 4 + rest.size();
    if (out->chunks.empty() || chunk_used + need > chunk_size) {
        // Chunks grow from 4 KiB, so a small set takes little.
        chunk_size =
            std::max(need, out->chunks.empty() ? size_t(4096) : std::min(kChunk, 2 * chunk_size));
        out->chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(chunk_size));
        chunk_used = 0;
    }
    uint8_t* p = out->chunks.back().get() + chunk_used;
    out->block_at.push_back(static_cast<uint32_t>((out->chunks.size() - 1) << 16 | chunk_used));
    *p++ = static_cast<uint8_t>(first.size());
    memcpy(p, first.data(), first.size());
    p += first.size();
    *p++ = static_cast<uint8_t>(rest.size());
    *p++ = static_cast<uint8_t>(rest.size() >> 8);
    *p++ = static_cast<uint8_t>(text_size);
    *p++ = static_cast<uint8_t>(text_size >> 8);
    memcpy(p, rest.data(), rest.size());
    chunk_used += need;
    first.clear();
    rest.clear();
    text_size = 0;
}

// The words that save the most (each code stands for its word's bytes but
// one) become the set's words.
void pack_start(PackWriter* w, const PackWriter& measured) {
    PackedNames& out = *w->out;
    out.block_at.reserve((measured.count + PackedNames::kBlock - 1) / PackedNames::kBlock);
    w->rest.reserve(PackedNames::kBlock * (2 + 2 * PackedNames::kMaxHost));
    if (!measured.counts) return;
    std::vector<std::pair<size_t, const std::string*>> gain;
    for (const auto& [word, n] : measured.counts->seen)
        if (n > 1) gain.emplace_back(size_t(n) * (word.size() - 1), &word);
    const size_t keep = std::min(kMaxWords, gain.size());
    std::partial_sort(gain.begin(), gain.begin() + static_cast<ptrdiff_t>(keep), gain.end(),
                      [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first > b.first : *a.second < *b.second;
                      });
    out.words.reserve(keep);
    for (size_t i = 0; i < keep; ++i)
        out.words.push_back(*gain[i].second);
    w->codes = std::make_unique<PackWriter::Codes>();
    w->codes->words = &out.words;
    for (size_t i = 0; i < out.words.size(); ++i)
        w->codes->add(static_cast<uint8_t>(i));
}

void pack_finish(PackWriter* w) {
    w->flush();
    PackedNames& out = *w->out;
    // The last chunk is cut to what it holds.
    if (!out.chunks.empty() && w->chunk_used < w->chunk_size) {
        auto cut = std::make_unique_for_overwrite<uint8_t[]>(w->chunk_used);
        memcpy(cut.get(), out.chunks.back().get(), w->chunk_used);
        out.chunks.back() = std::move(cut);
    }
    out.count = w->count;
}

void pack_slot(PackedNames* out, uint32_t i, std::string_view dos) {
    memcpy(out->dos[i].data(), dos.data(), std::min(dos.size(), PackedNames::kMaxDos));
}

void pack_index(PackedNames* out_set) {
    PackedNames& out = *out_set;
    out.by_dos.resize(out.size());
    std::iota(out.by_dos.begin(), out.by_dos.end(), 0u);
    std::sort(out.by_dos.begin(), out.by_dos.end(),
              [&out](uint32_t a, uint32_t b) { return slot_less(out.dos[a], out.dos[b]); });
    out.gone.assign(out.size(), false);
    out.live = out.size();
}

} // namespace dosi
