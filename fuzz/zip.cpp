// The direct ZIP reader over arbitrary bytes, by its central directory or
// its local headers: every step ends in one of its result codes, a
// delivered name is never empty, a step that ends the reading resets the reader, nothing is read
// past the input. The bytes are read twice: as they are, and with an end
// record behind them whose central directory starts where the first bytes
// say, so that random bytes reach the reading of central entries too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "twn/scan/members.h"

namespace {

void read_all(const uint8_t* data, size_t size) {
    ZipMemory mem{data, size, 0};
    ZipSource src = zip_memory_source(&mem);
    ZipReader reader;
    for (int step = 0; step < 10000; ++step) {
        ZipMember m;
        int r = zip_read_step(&reader, src, &m);
        if (r < ZIP_MEMBER || r > ZIP_MISPLACED) __builtin_trap();
        if (zip_reads_on(r) && m.name.empty()) __builtin_trap();
        if (!zip_reads_on(r)) {
            if (reader.members != 0 || reader.mode != ZipReader::Mode::START) __builtin_trap();
            break;
        }
    }
}

void put(std::vector<uint8_t>& v, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_all(data, size);
    if (size < 3) return 0;
    std::vector<uint8_t> zip(data + 3, data + size);
    const uint32_t body = uint32_t(zip.size());
    const uint32_t at = uint32_t(data[0] | (data[1] << 8)) % (body + 1);
    const uint32_t entries = data[2] ? data[2] : 1;
    put(zip, ZIP_END_SIGNATURE, 4);
    put(zip, 0, 4);
    put(zip, entries, 2);
    put(zip, entries, 2);
    put(zip, body - at, 4);
    put(zip, at, 4);
    put(zip, 0, 2);
    read_all(zip.data(), zip.size());
    return 0;
}
