// The ZIP reader over an archive file: one archive open at a time, its
// handle kept from the first member to the last.
#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/scan/members.h"

namespace {

struct ZipFileState {
    int handle = -1;
    ZipReader reader;
    uint64_t size = 0;
};
ZipFileState g_zip;

bool file_read(void* context, void* buf, uint32_t count, uint32_t* done) {
    int handle = *static_cast<int*>(context);
    *done = 0;
    return dos_read(handle, buf, count, done) == DOS_OK;
}

bool file_seek(void* context, uint64_t position) {
    int handle = *static_cast<int*>(context);
    uint32_t pos = 0;
    // A DOS seek from the start takes an unsigned 32-bit position.
    if (position > 0xFFFFFFFFull) return false;
    return dos_seek(handle, int32_t(uint32_t(position)), DOS_SEEK_SET, &pos) == DOS_OK;
}

} // namespace

void zip_close() {
    dos_close_kept(&g_zip.handle);
    g_zip.reader = ZipReader{};
}

int zip_next_member(const char* archive_path, ZipMember* member) {
    *member = ZipMember{};
    if (g_zip.handle < 0) {
        g_zip.reader = ZipReader{};
        uint32_t size = 0;
        if (dos_open(archive_path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &g_zip.handle) != DOS_OK) {
            g_zip.handle = -1;
            return ZIP_CANT_OPEN;
        }
        if (dos_file_size(g_zip.handle, &size) != DOS_OK) {
            zip_close();
            return ZIP_READ_ERROR;
        }
        g_zip.size = size;
    }
    ZipSource source{&g_zip.handle, file_read, file_seek, g_zip.size};
    int result = zip_read_step(&g_zip.reader, source, member);
    if (!zip_reads_on(result)) zip_close();
    return result;
}
