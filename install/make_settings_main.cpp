// Writes the distribution's TWN.SAV: make_settings FILE.
#include <cstdint>
#include <cstdio>

#include "install/ready_settings.h"
#include "twn/archive/archive.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_settings FILE\n");
        return 2;
    }
    // Must run before settings_to_bytes, which is passed only the output buffer.
    make_ready_settings();
    static uint8_t bytes[SETTINGS_FILE_SIZE];
    settings_to_bytes(bytes);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    // fclose stands first so the file is closed even after a short write; buffered bytes may fail
    // only at this flush.
    if (std::fclose(f) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
