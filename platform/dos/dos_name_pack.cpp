// Packed bindings of host names to DOS names (layout in dos_name_pack.h).
#include "platform/dos/dos_name_pack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>

namespace dosi {

namespace {

size_t shared_prefix(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The first host name of block b, which stands whole.
std::string_view first_of(const PackedNames& s, uint32_t b) {
    const uint8_t* p = s.hosts.data() + s.block_at[b];
    return {reinterpret_cast<const char*>(p + 1), p[0]};
}

// Reads block b into cur.
void read_block(const PackedNames& s, uint32_t b, NameCursor* cur) {
    if (cur->set == &s && cur->block == b) return;
    cur->set = &s;
    cur->block = b;
    std::string& t = cur->text;
    t.clear();
    // Room for the largest block, so the names read below never move.
    t.reserve(PackedNames::kBlock * (PackedNames::kMaxHost + 1));
    const uint32_t first = b * PackedNames::kBlock;
    const uint32_t n = std::min(PackedNames::kBlock, s.size() - first);
    const uint8_t* p = s.hosts.data() + s.block_at[b];
    for (uint32_t k = 0; k < n; ++k) {
        cur->starts[k] = static_cast<uint32_t>(t.size());
        if (k == 0) {
            t.append(reinterpret_cast<const char*>(p + 1), p[0]);
            p += 1 + p[0];
        } else {
            const size_t shared = p[0], rest = p[1];
            t.append(t.data() + cur->starts[k - 1], shared);
            t.append(reinterpret_cast<const char*>(p + 2), rest);
            p += 2 + rest;
        }
        t.push_back('\0');
    }
    cur->starts[n] = static_cast<uint32_t>(t.size());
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
    return {cur->text.data() + cur->starts[k], cur->starts[k + 1] - cur->starts[k] - 1};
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

void PackWriter::add(std::string_view host, std::string_view name) {
    const bool first = count % PackedNames::kBlock == 0;
    const size_t shared = first ? 0 : shared_prefix(prev, host);
    if (measuring) {
        bytes += (first ? 1 : 2) + host.size() - shared;
        static_cast<void>(name);
    } else {
        std::vector<uint8_t>& h = out->hosts;
        if (first) {
            out->block_at.push_back(static_cast<uint32_t>(h.size()));
            h.push_back(static_cast<uint8_t>(host.size()));
        } else {
            h.push_back(static_cast<uint8_t>(shared));
            h.push_back(static_cast<uint8_t>(host.size() - shared));
        }
        h.insert(h.end(), host.begin() + static_cast<ptrdiff_t>(shared), host.end());
        if (host.size() <= PackedNames::kMaxDos) out->short_hosts.push_back(count);
        std::array<char, PackedNames::kMaxDos> slot = {};
        memcpy(slot.data(), name.data(), name.size());
        out->dos.push_back(slot);
    }
    prev.assign(host);
    ++count;
}

void pack_finish(PackedNames* out) {
    out->by_dos.resize(out->size());
    std::iota(out->by_dos.begin(), out->by_dos.end(), 0u);
    std::sort(out->by_dos.begin(), out->by_dos.end(), [out](uint32_t a, uint32_t b) {
        return memcmp(out->dos[a].data(), out->dos[b].data(), PackedNames::kMaxDos) < 0;
    });
    out->gone.assign(out->size(), false);
    out->live = out->size();
}

} // namespace dosi
