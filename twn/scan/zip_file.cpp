// The ZIP reader over an archive file: one archive open at a time, its
// handle kept from the first member to the last.
#include "platform/dos/dos.h"
#include "twn/scan/members.h"

namespace {

struct ZipFileState {
    int handle = -1;
    ZipReader reader;
};
ZipFileState g_zip;

bool file_read(void* context, void* buf, uint32_t count, uint32_t* done) {
    int handle = *static_cast<int*>(context);
    *done = 0;
    return dos_read(handle, buf, count, done) == DOS_OK;
}

bool file_skip(void* context, uint32_t count) {
    int handle = *static_cast<int*>(context);
    uint32_t pos = 0;
    if (dos_seek(handle, 0, DOS_SEEK_CUR, &pos) != DOS_OK) return false;
    uint64_t target = uint64_t(pos) + count;
    if (target > 0x7FFFFFFFull) return false; // DOS positions are signed 32 bits
    return dos_seek(handle, int32_t(target), DOS_SEEK_SET, &pos) == DOS_OK;
}

} // namespace

void zip_close() {
    if (g_zip.handle >= 0) dos_close(g_zip.handle);
    g_zip.handle = -1;
    g_zip.reader.members = 0;
}

int zip_next_member(const char* archive_path, char name[ZIP_NAME_FIELD], uint64_t* size,
                    uint16_t* time, uint16_t* date, uint32_t* crc) {
    name[0] = 0;
    if (g_zip.handle < 0) {
        g_zip.reader.members = 0;
        if (dos_open(archive_path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &g_zip.handle) != DOS_OK) {
            g_zip.handle = -1;
            return ZIP_CANT_OPEN;
        }
    }
    ZipSource source{&g_zip.handle, file_read, file_skip};
    int result = zip_read_step(&g_zip.reader, source, name, size, time, date, crc);
    if (result != ZIP_MEMBER) zip_close();
    return result;
}

uint16_t zip_member_flags() {
    return g_zip.reader.flags;
}
