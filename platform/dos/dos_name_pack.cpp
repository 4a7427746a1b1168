// Packed bindings of host names to DOS names (layout in dos_name_pack.h).
#include "platform/dos/dos_name_pack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <libdeflate.h>
#include <numeric>

namespace dosi {

void DecompressorFree::operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
}

namespace {

constexpr size_t kChunk = 65536;
// The fastest level: long names deflate about as well at it as at the
// default, in a fraction of the time.
constexpr int kLevel = 1;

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

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Reads block b into cur. A block that cannot be read (never written so)
// reads as its first name alone.
void read_block(const PackedNames& s, uint32_t b, NameCursor* cur) {
    if (cur->set == &s && cur->block == b) return;
    cur->set = &s;
    cur->block = b;
    std::string& t = cur->text;
    t.clear();
    const uint32_t first = b * PackedNames::kBlock;
    const uint32_t n = std::min(PackedNames::kBlock, s.size() - first);
    const uint8_t* p = block_of(s, b);
    cur->starts[0] = 0;
    t.append(reinterpret_cast<const char*>(p + 1), p[0]);
    t.push_back('\0');
    p += 1 + p[0];
    const size_t stored = get16(p), inflated = get16(p + 2);
    p += 4;
    const char* rest = reinterpret_cast<const char*>(p);
    if (stored != inflated) {
        if (!cur->inflater) cur->inflater.reset(libdeflate_alloc_decompressor());
        cur->raw.resize(inflated);
        size_t got = 0;
        if (!cur->inflater ||
            libdeflate_deflate_decompress(cur->inflater.get(), p, stored, cur->raw.data(), inflated,
                                          &got) != LIBDEFLATE_SUCCESS ||
            got != inflated)
            cur->raw.clear();
        rest = cur->raw.data();
    }
    const char* end = rest + (stored != inflated ? cur->raw.size() : stored);
    // Room for every name, so the names read below never move.
    size_t room = t.size();
    for (const char* q = rest; end - q >= 2; q += 2 + static_cast<uint8_t>(q[1]))
        room += static_cast<uint8_t>(q[0]) + static_cast<uint8_t>(q[1]) + 1;
    t.reserve(room);
    uint32_t k = 1;
    for (; k < n && end - rest >= 2; ++k) {
        const size_t shared = static_cast<uint8_t>(rest[0]), len = static_cast<uint8_t>(rest[1]);
        if (static_cast<size_t>(end - rest - 2) < len) break;
        cur->starts[k] = static_cast<uint32_t>(t.size());
        const size_t before = cur->starts[k] - 1 - cur->starts[k - 1]; // the name before
        t.append(t.data() + cur->starts[k - 1], std::min(shared, before));
        t.append(rest + 2, len);
        t.push_back('\0');
        rest += 2 + len;
    }
    for (; k <= n; ++k) // what could not be read names nothing
        cur->starts[k] = static_cast<uint32_t>(t.size());
}

} // namespace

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

// DOS names hold no NUL, so names padded with NULs to the slot's size
// compare as the names do.
uint32_t PackedNames::find_dos(std::string_view name) const {
    if (name.size() > kMaxDos) return kNone;
    std::array<char, kMaxDos> key = {};
    memcpy(key.data(), name.data(), name.size());
    auto it = std::lower_bound(by_dos.begin(), by_dos.end(), key,
                               [this](uint32_t i, const std::array<char, kMaxDos>& k) {
                                   return memcmp(dos[i].data(), k.data(), kMaxDos) < 0;
                               });
    return it != by_dos.end() && dos[*it] == key ? *it : kNone;
}

void PackedNames::drop(uint32_t i) {
    if (i == kNone || gone[i]) return;
    gone[i] = true;
    --live;
}

PackWriter::~PackWriter() {
    if (deflater) libdeflate_free_compressor(deflater);
}

void PackWriter::add(std::string_view host) {
    const bool starts = count % PackedNames::kBlock == 0;
    const size_t shared = starts ? 0 : shared_prefix(prev, host);
    if (measuring) {
        bytes += starts ? 1 + host.size() + 4 : 2 + host.size() - shared;
    } else {
        if (starts) {
            first.assign(host);
        } else {
            rest.push_back(static_cast<char>(shared));
            rest.push_back(static_cast<char>(host.size() - shared));
            rest.append(host.substr(shared));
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
    // Deflated when that is smaller (a few short names are not).
    std::string packed;
    size_t stored = rest.size();
    if (deflater && rest.size() > 64) {
        packed.resize(rest.size());
        const size_t n = libdeflate_deflate_compress(deflater, rest.data(), rest.size(),
                                                     packed.data(), rest.size() - 1);
        if (n != 0) stored = n;
    }
    const std::string& body = stored != rest.size() ? packed : rest;
    const size_t need = 1 + first.size() + 4 + stored;
    if (out->chunks.empty() || chunk_used + need > chunk_size) {
        chunk_size = std::max(need, std::min(kChunk, bytes));
        out->chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(chunk_size));
        chunk_used = 0;
    }
    uint8_t* p = out->chunks.back().get() + chunk_used;
    out->block_at.push_back(static_cast<uint32_t>((out->chunks.size() - 1) << 16 | chunk_used));
    *p++ = static_cast<uint8_t>(first.size());
    memcpy(p, first.data(), first.size());
    p += first.size();
    const uint8_t sizes[4] = {static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8),
                              static_cast<uint8_t>(rest.size()),
                              static_cast<uint8_t>(rest.size() >> 8)};
    memcpy(p, sizes, 4);
    memcpy(p + 4, body.data(), stored);
    chunk_used += need;
    first.clear();
    rest.clear();
}

void pack_start(PackWriter* w, const PackWriter& measured) {
    PackedNames& out = *w->out;
    w->bytes = measured.bytes;
    out.block_at.reserve((measured.count + PackedNames::kBlock - 1) / PackedNames::kBlock);
    w->rest.reserve(PackedNames::kBlock * (PackedNames::kMaxHost + 2));
    w->deflater = libdeflate_alloc_compressor(kLevel);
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
    std::sort(out.by_dos.begin(), out.by_dos.end(), [&out](uint32_t a, uint32_t b) {
        return memcmp(out.dos[a].data(), out.dos[b].data(), PackedNames::kMaxDos) < 0;
    });
    out.gone.assign(out.size(), false);
    out.live = out.size();
}

} // namespace dosi
