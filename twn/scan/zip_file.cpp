// The ZIP reader over an archive file: one archive open at a time, kept
// open from the first member to the last. The archive is read by its host
// path at 64-bit positions, so an archive of 4 GiB or more is read to its
// end like any other.
#include <string>

#include "platform/dos/dos.h"
#include "twn/scan/members.h"

namespace {

struct ZipFileState {
    bool open = false;
    DosReader file;
    uint64_t pos = 0;
    ZipReader reader;
};
ZipFileState g_zip;

bool file_read(void* context, void* buf, uint32_t count, uint32_t* done) {
    auto* z = static_cast<ZipFileState*>(context);
    if (dos_reader_read_at(&z->file, z->pos, buf, count, done) != DOS_OK) return false;
    z->pos += *done;
    return true;
}

bool file_seek(void* context, uint64_t position) {
    static_cast<ZipFileState*>(context)->pos = position;
    return true;
}

} // namespace

void zip_close() {
    if (g_zip.open) dos_reader_close(&g_zip.file);
    g_zip.open = false;
    g_zip.pos = 0;
    g_zip.reader = ZipReader{};
}

int zip_next_member(const char* archive_path, ZipMember* member) {
    *member = ZipMember{};
    if (!g_zip.open) {
        g_zip.reader = ZipReader{};
        g_zip.pos = 0;
        std::string host;
        if (dos_to_host(archive_path, &host) != DOS_OK ||
            dos_reader_open(host.c_str(), &g_zip.file) != DOS_OK)
            return ZIP_CANT_OPEN;
        g_zip.open = true;
    }
    ZipSource source{&g_zip, file_read, file_seek, g_zip.file.size};
    int result = zip_read_step(&g_zip.reader, source, member);
    if (!zip_reads_on(result)) zip_close();
    return result;
}
