// Settings files for whole-program tests: TWN.SAV written byte for byte
// from archive definitions built as the definition editor stores them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/run_twn.h"
#include "twn/archive/archive.h"

namespace settings_file {

// Builds archive definitions in layers and serialises them as raw structs. A zeroed blank gets
// placeholder texts, then names and four programs, then the listing columns of one archiver. The
// writer appends definitions up to the fixed table size, then one compare definition. Texts are
// cut to fit their field and always end in a zero byte.
template <size_t N> inline void put(char (&field)[N], const char* text) {
    size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

inline ArchiveDefinition undefined_definition() {
    ArchiveDefinition d;
    // The whole struct goes to the file as raw bytes, so fields not set later must hold a known
    // zero.
    std::memset(&d, 0, sizeof d);
    put(d.title, "------------");
    put(d.name_pattern, "????????");
    put(d.extension, "   ");
    for (int16_t& o : d.order)
        o = 1;
    return d;
}

// Borrows its texts; definition copies them into the struct.
struct Slot {
    const char* exe;
    const char* params;
    const char* templ;
};

// All four slots must be given: a shorter list leaves null pointers, which put would hand to
// strlen.
inline ArchiveDefinition definition(const char* title, const char* ext, const Slot (&slots)[4]) {
    ArchiveDefinition d = undefined_definition();
    put(d.title, title);
    put(d.extension, ext);
    for (int s = 0; s < 4; ++s) {
        put(d.program[s].exe, slots[s].exe);
        put(d.program[s].params, slots[s].params);
        put(d.program[s].template_, slots[s].templ);
    }
    d.enabled = 1;
    d.name_justify = JUSTIFY_LEFT;
    d.ext_justify = JUSTIFY_CONNECTED;
    d.length_justify = JUSTIFY_RIGHT;
    d.lines_per_entry = 1;
    return d;
}

// unzip -v as lister (CRC-32 listed), 7z as deleter, unzip as extractor.
inline ArchiveDefinition unzip_definition() {
    ArchiveDefinition d = definition("ZIP", "ZIP",
                                     {{"UNZIP", "-v %1", "-v %s"},
                                      {"7Z", "d -ssc- %1 %2", "d -ssc- %s %s"},
                                      {"UNZIP", "-o -j -C %1 %2", "-o -j -C %s %s"},
                                      {"ZIP", "%1 %2", "%s %s"}});
    // Columns count from 0: the date fills 31 to 40, so the time starts at 42. The length is
    // right-justified, so its column is the last digit, 7.
    d.first_line = 3;
    d.name_column = 58;
    d.length_column = 7;
    d.time_column = 42;
    d.date_column = 31;
    d.date_format = 1;
    d.crc_column = 48;
    d.crc_kind = 1;
    return d;
}

// With -ba 7z prints no header, so first_line stays 0 from the blank definition.
inline ArchiveDefinition seven_zip_definition() {
    ArchiveDefinition d = definition("7ZIP", "7Z",
                                     {{"7Z", "l -ba %1", "l -ba %s"},
                                      {"7Z", "d -ssc- %1 %2", "d -ssc- %s %s"},
                                      {"7Z", "e -y -ssc- %1 %2", "e -y -ssc- %s %s"},
                                      {"7Z", "a %1 %2", "a %s %s"}});
    d.name_column = 53;
    d.length_column = 37;
    d.time_column = 11;
    d.time_format = 1;
    d.date_column = 0;
    d.date_format = 1;
    return d;
}

// arj l as lister; it prints two-digit years, year-month-day.
inline ArchiveDefinition arj_definition() {
    ArchiveDefinition d = definition("ARJ", "ARJ",
                                     {{"ARJ", "l %1", "l %s"},
                                      {"ARJ", "d -y %1 %2", "d -y %s %s"},
                                      {"ARJ", "e -y %1 %2", "e -y %s %s"},
                                      {"ARJ", "a %1 %2", "a %s %s"}});
    // An eight-character date fills columns 41 to 48, which puts the time at 50.
    d.first_line = 6;
    d.name_column = 0;
    d.length_column = 22;
    d.time_column = 50;
    d.time_format = 1;
    d.date_column = 41;
    d.date_format = 1;
    return d;
}

// Writes TWN.SAV with the given definitions first, the rest undefined.
inline void write_settings(const TempTree& t, std::initializer_list<ArchiveDefinition> defs,
                           const char* rel = "cfg/twn.sav") {
    std::string bytes;
    int n = 0;
    for (const ArchiveDefinition& d : defs) {
        bytes.append(reinterpret_cast<const char*>(&d), sizeof d);
        ++n;
    }
    ArchiveDefinition u = undefined_definition();
    // Continues from the count of given definitions; with two given, filling starts at index 2.
    for (; n < ARCHIVE_DEF_COUNT; ++n)
        bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
    CompareDefinition c;
    std::memset(&c, 0, sizeof c);
    put(c.exe, "FC.EXE");
    bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
    // Too many definitions make the size differ; the assertion then returns before anything is
    // written.
    ASSERT_EQ(bytes.size(), SETTINGS_FILE_SIZE);
    t.write(rel, bytes);
}

} // namespace settings_file
