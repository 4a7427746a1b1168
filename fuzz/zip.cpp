// The direct ZIP reader over arbitrary bytes: every step ends in one of its
// result codes, names stay terminated inside their field, nothing is read
// past the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "twn/scan/members.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipMemory mem{data, size, 0};
    ZipSource src = zip_memory_source(&mem);
    ZipReader reader;
    for (int step = 0; step < 10000; ++step) {
        char name[ZIP_NAME_FIELD];
        uint64_t usize = 0;
        uint32_t crc = 0;
        uint16_t time = 0, date = 0;
        int r = zip_read_step(&reader, src, name, &usize, &time, &date, &crc);
        if (std::strlen(name) >= ZIP_NAME_FIELD) __builtin_trap();
        if (r < ZIP_MEMBER || r > ZIP_BAD_NAME) __builtin_trap();
        if (r != ZIP_MEMBER) {
            if (reader.members != 0) __builtin_trap();
            break;
        }
    }
    return 0;
}
