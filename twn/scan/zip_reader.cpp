// The direct ZIP reader: the chain of local file headers from the start of
// the archive, each giving a member's name, sizes, time, date and CRC-32,
// the member's data skipped to reach the next header. The core works over
// a ZipSource, so tests and the fuzz target feed it bytes from memory.
#include <cstring>

#include "twn/scan/members.h"

namespace {

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) {
    return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
}

bool memory_read(void* context, void* buf, uint32_t count, uint32_t* done) {
    auto* m = static_cast<ZipMemory*>(context);
    size_t left = m->pos < m->size ? m->size - m->pos : 0;
    size_t n = count < left ? count : left;
    if (n) std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    *done = uint32_t(n);
    return true;
}

bool memory_skip(void* context, uint32_t count) {
    auto* m = static_cast<ZipMemory*>(context);
    // A DOS seek takes a signed 32-bit position.
    uint64_t target = uint64_t(m->pos) + count;
    if (target > 0x7FFFFFFFull) return false;
    m->pos = size_t(target);
    return true;
}

} // namespace

const char* zip_result_message(int result) {
    switch (result) {
    case ZIP_BAD_FILE:
        return "Bad file: %s";
    case ZIP_READ_ERROR:
        return "Read error: %s";
    case ZIP_SEEK_ERROR:
        return "Seek error: %s";
    case ZIP_CANT_OPEN:
        return "Can't open: %s";
    case ZIP_BAD_NAME:
        return "Bad name field: %s";
    default:
        return nullptr;
    }
}

ZipSource zip_memory_source(ZipMemory* memory) {
    return ZipSource{memory, memory_read, memory_skip};
}

int zip_read_step(ZipReader* reader, const ZipSource& source, char name[ZIP_NAME_FIELD],
                  uint64_t* size, uint16_t* time, uint16_t* date, uint32_t* crc) {
    uint8_t h[30];
    uint32_t got = 0;
    name[0] = 0;
    bool complete = source.read(source.context, h, sizeof h, &got) && got == sizeof h;
    // A short read that already shows another signature is judged by it:
    // an empty archive is only a 22-byte end record, and that is a bad file,
    // not a read error.
    uint32_t signature = got >= 4 ? le32(h) : 0;
    if (!complete && (got < 4 || signature == ZIP_LOCAL_SIGNATURE)) {
        reader->members = 0;
        return ZIP_READ_ERROR;
    }
    if (signature != ZIP_LOCAL_SIGNATURE) {
        bool end = reader->members > 0 && signature == ZIP_CENTRAL_SIGNATURE;
        reader->members = 0;
        return end ? ZIP_END : ZIP_BAD_FILE;
    }
    uint16_t name_length = le16(h + 26);
    if (name_length >= ZIP_NAME_FIELD) {
        reader->members = 0;
        return ZIP_BAD_NAME;
    }
    if (!source.read(source.context, name, name_length, &got) || got < name_length) {
        name[0] = 0;
        reader->members = 0;
        return ZIP_READ_ERROR;
    }
    name[name_length] = 0;
    *time = le16(h + 10);
    *date = le16(h + 12);
    *crc = le32(h + 14);
    reader->flags = le16(h + 6);
    uint64_t packed = le32(h + 18);
    uint64_t unpacked = le32(h + 22);
    uint32_t extra_length = le16(h + 28);
    if (packed == 0xFFFFFFFFu || unpacked == 0xFFFFFFFFu) {
        // ZIP64: the sizes that do not fit stand in the extra field of tag
        // 1, uncompressed size first, each only when its header field is
        // all ones. The extra field is read instead of skipped.
        uint8_t extra[0x10000];
        if (!source.read(source.context, extra, extra_length, &got) || got < extra_length) {
            reader->members = 0;
            return ZIP_READ_ERROR;
        }
        extra_length = 0;
        for (uint32_t at = 0; at + 4 <= got;) {
            uint16_t tag = le16(extra + at), length = le16(extra + at + 2);
            at += 4;
            if (at + length > got) break;
            if (tag == 1) {
                uint32_t p = at, end = at + length;
                if (unpacked == 0xFFFFFFFFu && p + 8 <= end) {
                    unpacked = le64(extra + p);
                    p += 8;
                }
                if (packed == 0xFFFFFFFFu && p + 8 <= end) packed = le64(extra + p);
                break;
            }
            at += length;
        }
    }
    uint64_t skip = uint64_t(extra_length) + packed;
    if (skip > 0xFFFFFFFFull || !source.skip(source.context, uint32_t(skip))) {
        reader->members = 0;
        return ZIP_SEEK_ERROR;
    }
    ++reader->members;
    // A member of 4 GiB or more is listed with its size from the ZIP64
    // field, as a host file of that size is.
    *size = unpacked;
    return ZIP_MEMBER;
}
