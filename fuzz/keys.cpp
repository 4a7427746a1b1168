// Fuzzes the terminal key decoder: any byte stream, with the Esc delay
// passed or not, must decode to keys without reading past the input, and
// every call must either take bytes or ask for more.
#include "platform/term/term_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the mode: bit 0 the Esc delay, bit 1 a map of
    // terminfo entries (some sharing prefixes with the built-in forms).
    uint8_t mode = data[0];
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    TermKeyMap map;
    if (mode & 2) {
        term_keys_add_capability(&map, "kf1", "\x1bOP");
        term_keys_add_capability(&map, "kLFT5", "\x1b[1;5D");
        term_keys_add_capability(&map, "kf13", "\x1b[25~");
        term_keys_add_capability(&map, "kdch1", "\x1b[3~");
        term_keys_add_capability(&map, "kcbt", "\x1b[Z");
    }
    const TermKeyMap* m = (mode & 2) ? &map : nullptr;
    bool timed_out = mode & 1;
    std::string_view rest = input;
    while (!rest.empty()) {
        TermDecoded d = term_decode_key(rest, timed_out, m);
        if (d.status == TermDecodeStatus::NEED_MORE) {
            if (d.used != 0) std::abort();
            if (timed_out) std::abort(); // after the delay everything decodes
            // Later bytes arrive: decode what is there once the delay passed.
            timed_out = true;
            continue;
        }
        if (d.used == 0 || d.used > rest.size()) std::abort();
        rest.remove_prefix(d.used);
        timed_out = mode & 1;
    }
    return 0;
}
