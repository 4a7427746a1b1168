// CRC-32 of blocks and files, on libdeflate's table-driven implementation.
#include "twn/analysis/analysis.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/core/state.h"

#include <libdeflate.h>

uint32_t crc32_update(uint32_t crc, const void* bytes, uint32_t count) {
    // libdeflate applies the initial inversion and the final one itself; the
    // two extra inversions turn its whole-block form into the bare table
    // step on a running register.
    if (count == 0) return crc;
    return ~libdeflate_crc32(~crc, bytes, count);
}

uint32_t crc32_of(const void* bytes, uint32_t count) {
    return crc32_update(0xFFFFFFFFu, bytes, count) ^ 0xFFFFFFFFu;
}

namespace {

// Whole files are read through one shared block buffer, in large blocks
// (few host calls; the host reads ahead as well).
constexpr uint32_t FILE_CRC_BLOCK = 128 * 1024;
unsigned char g_crc_block[FILE_CRC_BLOCK];

} // namespace

uint32_t handle_crc(int handle, bool head_only) {
    uint32_t crc = 0xFFFFFFFFu;
    if (head_only) {
        unsigned char head[HEAD_CRC_BYTES];
        uint32_t done = 0;
        if (dos_read(handle, head, HEAD_CRC_BYTES, &done) == 0) crc = crc32_update(crc, head, done);
    } else {
        // A read error ends the reading as the end of the file would; so
        // does a block the file cannot fill.
        for (;;) {
            uint32_t done = 0;
            dos_check_signal(); // a long file must not hold off SIGTERM
            if (dos_read(handle, g_crc_block, FILE_CRC_BLOCK, &done) != 0 || done == 0) break;
            crc = crc32_update(crc, g_crc_block, done);
            if (done < FILE_CRC_BLOCK) break;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// The running CRC of up to count bytes from offset; with head, the CRC of
// the first HEAD_CRC_BYTES bytes read goes there too (offset 0 only).
uint32_t reader_crc_of(DosReader* reader, uint64_t offset, uint64_t count, uint32_t* head) {
    // The block lives on the caller's stack: this runs on worker threads.
    constexpr uint32_t BLOCK = 64 * 1024;
    unsigned char block[BLOCK];
    uint32_t crc = 0xFFFFFFFFu;
    bool head_open = head != nullptr;
    while (count > 0) {
        if (dos_pending_signal() != 0) break; // the program is about to end
        const uint32_t want = count < BLOCK ? uint32_t(count) : BLOCK;
        uint32_t done = 0;
        if (dos_reader_read_at(reader, offset, block, want, &done) != 0 || done == 0) break;
        if (head_open) {
            // The head is the start of the first block: its register goes on.
            const uint32_t in_head = done < HEAD_CRC_BYTES ? done : HEAD_CRC_BYTES;
            crc = crc32_update(crc, block, in_head);
            *head = crc ^ 0xFFFFFFFFu;
            crc = crc32_update(crc, block + in_head, done - in_head);
            head_open = false;
        } else {
            crc = crc32_update(crc, block, done);
        }
        if (done < want) break; // the end of the file
        offset += done;
        count -= done;
    }
    if (head_open) *head = crc ^ 0xFFFFFFFFu; // nothing read
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

uint32_t reader_crc(DosReader* reader, uint64_t offset, uint64_t count) {
    return reader_crc_of(reader, offset, count, nullptr);
}

uint32_t reader_crc_with_head(DosReader* reader, uint64_t count, uint32_t* head) {
    return reader_crc_of(reader, 0, count, head);
}

bool read_crc(const char* path, bool head_only, uint32_t* result) {
    DosHandle handle;
    *result = 0;
    critical_flag_clear();
    if (dos_open(path, DOS_OPEN_READ, handle.out()) != 0) return false;
    *result = handle_crc(handle.get(), head_only);
    return true;
}

namespace {

uint32_t crc_of_file(const char* path, bool head_only) {
    uint32_t crc = 0;
    read_crc(path, head_only, &crc);
    return crc;
}

} // namespace

uint32_t file_crc(const char* path) {
    return crc_of_file(path, false);
}

uint32_t head_crc_of(const char* path) {
    return crc_of_file(path, true);
}
