// Packed bindings of host names to DOS names, for the name tables a
// directory keeps for the whole run (not for others).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace dosi {

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const;
};

// The host names of a block of entries, read out of a packed set, each
// ended by a NUL. A reader keeps one cursor; a view it was given stays
// good until the cursor reads another block.
struct NameCursor {
    static constexpr uint32_t kBlock = 64; // entries of a block
    const void* set = nullptr;
    uint32_t block = 0xFFFFFFFFu;
    std::string text;
    std::string raw; // a block's text as stored, inflated
    std::array<uint32_t, kBlock + 1> starts = {};
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater;
};

// A set of bindings sorted by host name, written once. Host names are
// kept in blocks of kBlock entries: the first name of a block stands
// whole in front of it (so a lookup finds its block by a binary search
// over the first names), each other one as the length of the prefix it
// shares with the name before it and the rest, and that part of the block
// is deflated. Long host names share much of their text with their
// neighbours in bytewise order and words with the names around them. DOS
// names (12 bytes at most) stand in fixed slots, so their views stay put;
// a second index orders the entries by DOS name. A binding the table gives
// up is marked gone; its text stays.
struct PackedNames {
    static constexpr uint32_t kBlock = NameCursor::kBlock;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr size_t kMaxHost = 255; // one byte holds a length
    static constexpr size_t kMaxDos = 12;

    // The blocks lie in chunks of at most 64 KiB, a block never across two.
    // A block: the first name's length and text, the rest's size as stored
    // and inflated (two bytes each; stored = inflated: not deflated), the rest.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    std::vector<uint32_t> block_at; // chunk << 16 | offset of each block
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
// at its size, and may hand any DOS name.
template <class Emit> PackedNames pack_names(const Emit& emit);

// ---------------------------------------------------------------- details

struct PackWriter {
    PackedNames* out = nullptr;
    bool measuring = false;
    size_t bytes = 0; // measured: the blocks' text before deflating
    uint32_t count = 0;
    std::string prev;
    std::string first; // of the block being written
    std::string rest;
    size_t chunk_size = 0, chunk_used = 0;
    libdeflate_compressor* deflater = nullptr;
    void add(std::string_view host, std::string_view dos);
    void flush();
    ~PackWriter();
};
void pack_start(PackWriter* w, const PackWriter& measured);
void pack_finish(PackWriter* w);

template <class Emit> PackedNames pack_names(const Emit& emit) {
    PackedNames out;
    PackWriter measure;
    measure.out = &out;
    measure.measuring = true;
    emit([&](std::string_view host, std::string_view dos) { measure.add(host, dos); }, true);
    PackWriter write;
    write.out = &out;
    pack_start(&write, measure);
    emit([&](std::string_view host, std::string_view dos) { write.add(host, dos); }, false);
    pack_finish(&write);
    return out;
}

} // namespace dosi
