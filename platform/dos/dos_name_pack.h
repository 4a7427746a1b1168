// Packed bindings of host names to DOS names, for the name tables a
// directory keeps for the whole run (not for others).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dosi {

// The host names of a block of entries, read out of a packed set, each
// ended by a NUL. A reader keeps one cursor; a view it was given stays
// good until the cursor reads another block.
struct NameCursor {
    static constexpr uint32_t kBlock = 64; // entries of a block
    const void* set = nullptr;
    uint32_t block = 0xFFFFFFFFu;
    std::string text;
    std::array<uint32_t, kBlock + 1> starts = {};
};

// A set of bindings sorted by host name, written once. Host names are
// kept in blocks of kBlock entries: the first name of a block stands
// whole in front of it (so a lookup finds its block by a binary search
// over the first names), each other one as the length of the prefix it
// shares with the name before it, the length of the rest and the rest in
// codes: a byte below 0x80 stands for itself, 0x80 + n for the set's word
// n, 0xFF for the byte after it. Long host names share much of their text
// with their neighbours in bytewise order, and the names of one large
// directory share their words (up to 127 of the most frequent ones, each a
// run of letters with a period before it or a blank after it, are the
// set's words). DOS names (12 bytes at most) stand in fixed slots, so
// their views stay put; a second index orders the entries by DOS name. A
// binding the table gives up is marked gone; its text stays.
struct PackedNames {
    static constexpr uint32_t kBlock = NameCursor::kBlock;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr size_t kMaxHost = 255; // one byte holds a length
    static constexpr size_t kMaxDos = 12;

    // The blocks lie in chunks of at most 64 KiB, a block never across two.
    // A block: the first name's length and text, the rest's size and the
    // size of the block's names read back with their NULs (two bytes
    // each), the rest.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    std::vector<std::string> words;
    std::vector<uint32_t> block_at; // chunk << 16 | offset of each block
    std::vector<std::array<char, kMaxDos>> dos;
    std::vector<uint32_t> by_dos; // entries, sorted by DOS name
    // The entries whose host names are no longer than a DOS name, the only
    // ones that can equal a DOS name ignoring case.
    std::vector<uint32_t> short_hosts;
    std::vector<bool> gone;
    uint32_t count = 0;
    uint32_t live = 0; // entries not gone

    uint32_t size() const { return count; }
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

// A packed set is built in two steps, so that the host names a listing
// read can go before the DOS names are made (an alias is made from its
// host name, read back from the set). First pack_hosts: emit(sink,
// measuring) hands sink the host names in ascending bytewise order, each
// once, all packable; it is called twice, the first pass (measuring)
// counting the words of some names to choose the set's words. Then
// pack_dos: name(i, cur) gives the DOS name of entry i (i ascending; cur
// reads the set's host names), each DOS name once.
template <class Emit> void pack_hosts(PackedNames* out, const Emit& emit);
template <class Name> void pack_dos(PackedNames* out, const Name& name);

// ---------------------------------------------------------------- details

// The length of the word that starts at s[i] (0: none).
size_t word_at(std::string_view s, size_t i);

struct PackWriter {
    PackedNames* out = nullptr;
    bool measuring = false;
    uint32_t count = 0;
    std::string prev;
    std::string first; // of the block being written
    std::string rest;
    size_t text_size = 0; // of the block's names read back, each with a NUL
    size_t chunk_size = 0, chunk_used = 0;
    struct Count;
    std::unique_ptr<Count> counts; // measuring: how often each word comes
    struct Codes;
    std::unique_ptr<Codes> codes; // writing: the code of each word
    void add(std::string_view host);
    void flush();
    PackWriter();
    ~PackWriter();
};
void pack_start(PackWriter* w, const PackWriter& measured);
void pack_finish(PackWriter* w);
void pack_slot(PackedNames* out, uint32_t i, std::string_view dos);
void pack_index(PackedNames* out);

template <class Emit> void pack_hosts(PackedNames* out, const Emit& emit) {
    PackWriter measure;
    measure.out = out;
    measure.measuring = true;
    emit([&](std::string_view host) { measure.add(host); }, true);
    PackWriter write;
    write.out = out;
    pack_start(&write, measure);
    emit([&](std::string_view host) { write.add(host); }, false);
    pack_finish(&write);
}

template <class Name> void pack_dos(PackedNames* out, const Name& name) {
    out->dos.assign(out->count, {});
    NameCursor cur;
    for (uint32_t i = 0; i < out->count; ++i)
        pack_slot(out, i, name(i, &cur));
    pack_index(out);
}

} // namespace dosi
