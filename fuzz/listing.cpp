// The lister output reader over arbitrary text and arbitrary layout words
// (a damaged settings file can hold any): members are well-formed, nothing
// is read outside a line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "twn/archive/archive.h"
#include "twn/scan/members.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArchiveDefinition def;
    std::memset(&def, 0, sizeof def);
    // The first bytes choose the layout words from first_line on; the rest is
    // the listing.
    size_t layout = sizeof def - offsetof(ArchiveDefinition, first_line);
    if (size >= layout) {
        std::memcpy(reinterpret_cast<uint8_t*>(&def) + offsetof(ArchiveDefinition, first_line),
                    data, layout);
        data += layout;
        size -= layout;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto check = [](void*, const ListedMember& m) {
        // A name of more than 12 bytes (UTF-8 within 12 characters) comes
        // without its DOS form, which the scan makes as an alias; the name as
        // listed is always there.
        size_t n = strnlen(m.name, sizeof m.name);
        if (n > 12) __builtin_trap();
        size_t stored = strnlen(m.stored, sizeof m.stored);
        if (stored == 0 || stored >= sizeof m.stored) __builtin_trap();
        if (strnlen(m.dir_part, sizeof m.dir_part) >= sizeof m.dir_part) __builtin_trap();
        return true;
    };
    int count = 0;
    parse_listing(def, text, check, nullptr, &count);
    // The same text with a fixed, plausible layout.
    ArchiveDefinition plain;
    std::memset(&plain, 0, sizeof plain);
    plain.lines_per_entry = 1;
    plain.length_column = 6;
    plain.length_justify = JUSTIFY_RIGHT;
    plain.date_column = 9;
    plain.time_column = 19;
    plain.crc_column = 26;
    plain.crc_kind = 1;
    plain.name_column = 36;
    plain.ext_justify = JUSTIFY_CONNECTED;
    for (int16_t df = 0; df < 4; ++df) {
        plain.date_format = df;
        plain.time_format = int16_t(df % 3);
        plain.date_justify = int16_t(df & 1);
        parse_listing(plain, text, check, nullptr, &count);
    }
    return 0;
}
