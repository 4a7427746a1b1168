// Packed bindings of host names to DOS names, for the name tables a
// directory keeps for the whole run (not for others).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dosi {

// The host names of a block of entries, read out of a packed set, each
// ended by a NUL. A reader keeps one cursor; a view it was given stays
// good until the cursor reads another block.
struct NameCursor {
    const void* set = nullptr;
    uint32_t block = 0xFFFFFFFFu;
    std::string text;
    std::array<uint32_t, 17> starts = {};
};

// A set of bindings sorted by host name, written once. Host names are
// front coded in blocks of kBlock entries: the first name of a block
// stands whole (so a lookup finds its block by a binary search over the
// first names), each other one as the length of the prefix it shares with
// the name before it and the rest. A long host name usually shares much
// of its text with its neighbour in bytewise order. DOS names (12 bytes
// at most) stand in fixed slots, so their views stay put; a second index
// orders the entries by DOS name. A binding the table gives up is marked
// gone; its text stays.
struct PackedNames {
    static constexpr uint32_t kBlock = 16;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr size_t kMaxHost = 255; // one byte holds a length
    static constexpr size_t kMaxDos = 12;

    std::vector<uint8_t> hosts;
    std::vector<uint32_t> block_at; // where each block starts in hosts
    std::vector<std::array<char, kMaxDos>> dos;
    std::vector<uint32_t> by_dos; // entries, sorted by DOS name
    // The entries whose host names are no longer than a DOS name, the only
    // ones that can equal a DOS name ignoring case.
    std::vector<uint32_t> short_hosts;
    std::vector<bool> gone;
    uint32_t live = 0; // entries not gone

    uint32_t size() const { return static_cast<uint32_t>(dos.size()); }
    // The DOS name of entry i (a view into the set, without a NUL).
    std::string_view dos_at(uint32_t i) const;
    // The host name of entry i, NUL-terminated, read through cur.
    std::string_view host_at(uint32_t i, NameCursor* cur) const;
    // The entry of a host name or of a DOS name, gone or not; kNone when
    // the set has none.
    uint32_t find_host(std::string_view host, NameCursor* cur) const;
    uint32_t find_dos(std::string_view dos) const;
    void drop(uint32_t i); // kNone: none
};

// Whether a binding fits a packed set.
bool packable(std::string_view host, std::string_view dos);

// Builds a packed set from the bindings emit(sink, measuring) hands to its
// sink in ascending bytewise order of host names, each host name and each
// DOS name once, all of them packable. emit is called twice: the first
// pass (measuring) only measures the host names, so the set is allocated
// once at its size, and may hand any DOS name.
template <class Emit> PackedNames pack_names(const Emit& emit);

// ---------------------------------------------------------------- details

struct PackWriter {
    PackedNames* out;
    bool measuring;
    size_t bytes = 0;
    uint32_t count = 0;
    std::string prev;
    void add(std::string_view host, std::string_view dos);
};
void pack_finish(PackedNames* out);

template <class Emit> PackedNames pack_names(const Emit& emit) {
    PackedNames out;
    PackWriter measure{&out, true, 0, 0, {}};
    emit([&](std::string_view host, std::string_view dos) { measure.add(host, dos); }, true);
    out.hosts.reserve(measure.bytes);
    out.block_at.reserve((measure.count + PackedNames::kBlock - 1) / PackedNames::kBlock);
    out.dos.reserve(measure.count);
    PackWriter write{&out, false, 0, 0, {}};
    emit([&](std::string_view host, std::string_view dos) { write.add(host, dos); }, false);
    pack_finish(&out);
    return out;
}

} // namespace dosi
