// The floor the content modes are measured against on files read whole:
// reads host paths, one a line, and on THREADS threads (default 2) opens
// each file, reads it whole in blocks of 64 KiB and takes its CRC-32 with
// the same library the program uses; prints how many files and bytes it
// read. Nothing else: no scan, no sort, no store.
#include <libdeflate.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main() {
    std::vector<std::string> paths;
    for (std::string line; std::getline(std::cin, line);)
        if (!line.empty()) paths.push_back(line);
    const char* t = std::getenv("THREADS");
    const int threads = t != nullptr && std::atoi(t) > 0 ? std::atoi(t) : 2;
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint32_t> mix{0}; // a sum of the CRCs, so the work cannot be left out
    auto work = [&] {
        std::vector<unsigned char> block(64 * 1024);
        for (size_t i; (i = next++) < paths.size();) {
            const int fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            uint32_t crc = 0;
            for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) {
                crc = libdeflate_crc32(crc, block.data(), size_t(n));
                bytes += uint64_t(n);
            }
            close(fd);
            mix += crc;
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back(work);
    for (std::thread& th : pool)
        th.join();
    std::printf("%zu files, %llu bytes, crc sum %08x\n", paths.size(),
                static_cast<unsigned long long>(bytes.load()), mix.load());
    return 0;
}
