// The direct ZIP reader. The members are those of the central directory,
// which is what every ZIP tool and every deleter goes by: its entries give
// the names, sizes, CRC-32 and time stamps even when the local headers
// leave them to a data descriptor after the data. Each entry's local header
// is checked against it, so a member is never shown by one name while an
// archiver would act on another. An archive whose central directory cannot
// be found or read is read by its chain of local headers instead. The core
// works over a ZipSource, so tests and the fuzz target feed it bytes from
// memory.
#include <cstring>
#include <vector>

#include "platform/pc/cp437.h"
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

bool memory_seek(void* context, uint64_t position) {
    auto* m = static_cast<ZipMemory*>(context);
    // A DOS seek reaches positions of 32 bits.
    if (position > 0xFFFFFFFFull) return false;
    m->pos = size_t(position);
    return true;
}

// Reads count bytes at position: 0, or the result code of what failed.
int read_at(const ZipSource& s, uint64_t position, void* buf, uint32_t count, uint32_t* got) {
    *got = 0;
    if (!s.seek(s.context, position)) return ZIP_SEEK_ERROR;
    if (!s.read(s.context, buf, count, got)) return ZIP_READ_ERROR;
    return 0;
}

uint32_t crc32_of(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int i = 0; i < 8; ++i)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        int n = pc_utf8_decode(s.data() + i, s.size() - i, &cp);
        if (n <= 0) return false;
        i += size_t(n);
    }
    return true;
}

// The values of one header that a ZIP64 extra field (tag 1) may replace:
// each stands there, in this order, only when its header field is all ones.
struct Sizes {
    uint64_t size, packed, offset;
};

// Walks the extra field: the ZIP64 sizes into sizes, the Unicode Path of
// the stored name into *unicode (when its CRC matches the stored name).
void read_extra(const uint8_t* extra, uint32_t length, std::string_view stored, Sizes* sizes,
                std::string* unicode) {
    const Sizes header = *sizes;
    for (uint32_t at = 0; at + 4 <= length;) {
        const uint16_t tag = le16(extra + at), size = le16(extra + at + 2);
        at += 4;
        if (at + size > length) break;
        const uint8_t* p = extra + at;
        const uint8_t* end = p + size;
        if (tag == 1) {
            if (header.size == 0xFFFFFFFFu && p + 8 <= end) {
                sizes->size = le64(p);
                p += 8;
            }
            if (header.packed == 0xFFFFFFFFu && p + 8 <= end) {
                sizes->packed = le64(p);
                p += 8;
            }
            if (header.offset == 0xFFFFFFFFu && p + 8 <= end) sizes->offset = le64(p);
        } else if (tag == 0x7075 && unicode && size >= 5 && p[0] == 1 &&
                   le32(p + 1) == crc32_of(stored)) {
            std::string_view name(reinterpret_cast<const char*>(p + 5), size - 5);
            if (!name.empty() && valid_utf8(name)) unicode->assign(name);
        }
        at += size;
    }
}

void set_name(ZipMember* m, std::string_view stored, uint16_t flags, const std::string& unicode) {
    if (!unicode.empty()) {
        m->name = unicode;
        m->utf8 = true;
    } else {
        m->name.assign(stored);
        m->utf8 = (flags & ZIP_FLAG_UTF8) || (has_high_bytes(stored) && valid_utf8(stored));
    }
    m->flags = flags;
    m->encrypted = (flags & ZIP_FLAG_ENCRYPTED) != 0;
}

int reset(ZipReader* r, int result) {
    *r = ZipReader{};
    return result;
}

// A member of 4 GiB or more is listed with its size from the ZIP64
// fields, as a host file of that size is.
int deliver(ZipReader* r, ZipMember* m, uint64_t size) {
    ++r->members;
    m->size = size;
    return ZIP_MEMBER;
}

// Finds the central directory through the end record: true with the
// reader set to its first entry. The end record is the last one in the
// file whose comment fits; a ZIP64 end record, when its locator stands
// before it, gives the values the end record leaves at all ones. When
// the directory is not where the end record says but ends right before
// it, the archive has bytes in front of it, and every offset is moved by
// as many.
bool find_central(ZipReader* r, const ZipSource& s) {
    if (s.size < 22) return false;
    const uint64_t tail = s.size < 22 + 0xFFFF + 20 ? s.size : 22 + 0xFFFF + 20;
    std::vector<uint8_t> buf(tail);
    uint32_t got = 0;
    if (read_at(s, s.size - tail, buf.data(), uint32_t(tail), &got) || got != tail) return false;
    for (uint64_t i = tail - 22 + 1; i-- > 0;) {
        const uint8_t* e = buf.data() + i;
        if (le32(e) != ZIP_END_SIGNATURE || i + 22 + le16(e + 20) > tail) continue;
        const uint64_t end_at = s.size - tail + i;
        uint64_t disk = le16(e + 4), central_disk = le16(e + 6);
        uint64_t entries = le16(e + 10), central_size = le32(e + 12);
        uint64_t central_at = le32(e + 16);
        uint64_t directory_end = end_at; // where the central directory must end
        if ((entries == 0xFFFF || central_size == 0xFFFFFFFFu || central_at == 0xFFFFFFFFu) &&
            i >= 20 && le32(e - 20) == ZIP64_LOCATOR_SIGNATURE) {
            // The record is where its locator says, or, in an archive with
            // bytes in front, right before the locator.
            uint64_t record_at = le64(e - 20 + 8);
            uint8_t z[56];
            auto record_there = [&](uint64_t at) {
                return read_at(s, at, z, sizeof z, &got) == 0 && got == sizeof z &&
                       le32(z) == ZIP64_END_SIGNATURE;
            };
            if (!record_there(record_at)) {
                if (end_at < 20 + 56 || !record_there(end_at - 20 - 56)) return false;
                record_at = end_at - 20 - 56;
            }
            disk = le32(z + 16);
            central_disk = le32(z + 20);
            entries = le64(z + 32);
            central_size = le64(z + 40);
            central_at = le64(z + 48);
            directory_end = record_at;
        }
        // Only archives on one disk are read; an empty one has no members.
        if (disk != 0 || central_disk != 0 || entries == 0) return false;
        if (central_size > directory_end) return false;
        uint8_t sig[4];
        const uint64_t expected_at = directory_end - central_size;
        const uint64_t in_front = expected_at > central_at ? expected_at - central_at : 0;
        for (uint64_t shift : {uint64_t(0), in_front}) {
            if (central_at + shift > expected_at) continue;
            if (read_at(s, central_at + shift, sig, 4, &got) || got != 4 ||
                le32(sig) != ZIP_CENTRAL_SIGNATURE)
                continue;
            r->mode = ZipReader::Mode::CENTRAL;
            r->next = central_at + shift;
            r->left = entries;
            r->shift = shift;
            return true;
        }
        return false;
    }
    return false;
}

int central_step(ZipReader* r, const ZipSource& s, ZipMember* m) {
    if (r->left == 0) return reset(r, ZIP_END);
    uint8_t h[46];
    uint32_t got = 0;
    if (int e = read_at(s, r->next, h, sizeof h, &got)) return reset(r, e);
    if (got < 4) return reset(r, ZIP_READ_ERROR);
    if (le32(h) != ZIP_CENTRAL_SIGNATURE) return reset(r, ZIP_BAD_FILE);
    if (got < sizeof h) return reset(r, ZIP_READ_ERROR);
    const uint16_t flags = le16(h + 8);
    const uint32_t name_length = le16(h + 28), extra_length = le16(h + 30);
    const uint32_t comment_length = le16(h + 32);
    if (name_length == 0) return reset(r, ZIP_BAD_NAME);
    std::vector<uint8_t> rest(name_length + extra_length);
    if (!s.read(s.context, rest.data(), uint32_t(rest.size()), &got) || got < rest.size())
        return reset(r, ZIP_READ_ERROR);
    const std::string_view stored(reinterpret_cast<const char*>(rest.data()), name_length);
    Sizes sizes{le32(h + 24), le32(h + 20), le32(h + 42)};
    std::string unicode;
    read_extra(rest.data() + name_length, extra_length, stored, &sizes, &unicode);
    set_name(m, stored, flags, unicode);
    m->time = le16(h + 12);
    m->date = le16(h + 14);
    m->crc = le32(h + 16);
    r->next += 46 + name_length + extra_length + comment_length;
    --r->left;

    // The local header: its signature and the same stored name.
    // An offset beyond the file (or one that would wrap round with the
    // bytes in front) names no local header.
    uint8_t l[30];
    const uint64_t local_at = sizes.offset + r->shift;
    bool placed = sizes.offset < s.size && local_at >= sizes.offset && local_at < s.size &&
                  read_at(s, local_at, l, sizeof l, &got) == 0 && got == sizeof l &&
                  le32(l) == ZIP_LOCAL_SIGNATURE && le16(l + 26) == name_length;
    if (placed) {
        std::string local(name_length, '\0');
        placed = s.read(s.context, local.data(), name_length, &got) && got == name_length &&
                 local == stored;
    }
    if (!placed) {
        ++r->members;
        m->size = 0;
        return ZIP_MISPLACED;
    }
    return deliver(r, m, sizes.size);
}

int local_step(ZipReader* r, const ZipSource& s, ZipMember* m) {
    uint8_t h[30];
    uint32_t got = 0;
    if (int e = read_at(s, r->next, h, sizeof h, &got)) return reset(r, e);
    // A short read that already shows another signature is judged by it:
    // an empty archive is only a 22-byte end record, and that is a bad file,
    // not a read error.
    const uint32_t signature = got >= 4 ? le32(h) : 0;
    if (got < sizeof h && (got < 4 || signature == ZIP_LOCAL_SIGNATURE))
        return reset(r, ZIP_READ_ERROR);
    if (signature != ZIP_LOCAL_SIGNATURE)
        return reset(r,
                     r->members > 0 && signature == ZIP_CENTRAL_SIGNATURE ? ZIP_END : ZIP_BAD_FILE);
    const uint16_t flags = le16(h + 6);
    const uint32_t name_length = le16(h + 26), extra_length = le16(h + 28);
    if (name_length == 0) return reset(r, ZIP_BAD_NAME);
    std::vector<uint8_t> rest(name_length + extra_length);
    if (!s.read(s.context, rest.data(), uint32_t(rest.size()), &got) || got < rest.size())
        return reset(r, ZIP_READ_ERROR);
    // Sizes left to a data descriptor are not known here, and where the
    // next header starts is not known either.
    if (flags & ZIP_FLAG_DESCRIPTOR) return reset(r, ZIP_BAD_FILE);
    const std::string_view stored(reinterpret_cast<const char*>(rest.data()), name_length);
    Sizes sizes{le32(h + 22), le32(h + 18), 0};
    std::string unicode;
    read_extra(rest.data() + name_length, extra_length, stored, &sizes, &unicode);
    set_name(m, stored, flags, unicode);
    m->time = le16(h + 10);
    m->date = le16(h + 12);
    m->crc = le32(h + 14);
    // The next header lies behind the data; a source that cannot reach it
    // gives the seek error here.
    const uint64_t next = r->next + 30 + name_length + extra_length + sizes.packed;
    if (next < sizes.packed || !s.seek(s.context, next)) return reset(r, ZIP_SEEK_ERROR);
    r->next = next;
    return deliver(r, m, sizes.size);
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
    return ZipSource{memory, memory_read, memory_seek, memory->size};
}

int zip_read_step(ZipReader* reader, const ZipSource& source, ZipMember* member) {
    *member = ZipMember{};
    if (reader->mode == ZipReader::Mode::START && !find_central(reader, source)) {
        *reader = ZipReader{};
        reader->mode = ZipReader::Mode::LOCAL;
    }
    return reader->mode == ZipReader::Mode::CENTRAL ? central_step(reader, source, member)
                                                    : local_step(reader, source, member);
}
