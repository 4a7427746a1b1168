#include "install/ready_settings.h"

#include <cstring>
#include <initializer_list>

#include "twn/archive/archive.h"

namespace {

template <size_t N> void put(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
}

struct Program {
    const char* exe;
    const char* params;
};

// A definition with its four programs; the layout is filled in by the caller.
ArchiveDefinition& define(int index, const char* title, const char* ext,
                          const Program (&programs)[4]) {
    ArchiveDefinition& d = g_archive_definitions[index];
    init_archive_definition(&d);
    put(d.title, title);
    put(d.extension, ext);
    for (int s = 0; s < 4; ++s) {
        put(d.program[s].exe, programs[s].exe);
        put(d.program[s].params, programs[s].params);
        d.order[s] = int16_t(
            build_template(d.program[s].template_, programs[s].params, s == LISTER ? 1 : 2));
    }
    d.enabled = 1;
    d.lines_per_entry = 1;
    d.name_justify = JUSTIFY_LEFT;
    d.ext_justify = JUSTIFY_CONNECTED;
    d.length_justify = JUSTIFY_RIGHT;
    return d;
}

// "7z l -ba" prints one bare line per member:
// "2024-05-17 10:20:30 ....A         1234          567  SUB/NAME.EXT"
void seven_zip_layout(ArchiveDefinition& d) {
    d.first_line = 0;
    d.name_column = 53;
    d.length_column = 37;
    d.date_column = 0;
    d.date_format = 1;
    d.time_column = 11;
    d.time_format = 1;
}

// Extracting and deleting through 7-Zip: -ssc- matches the upper-case
// names TWN passes back whatever case the archive stores; "e" drops the
// stored directories, -y answers every question.
constexpr Program SEVEN_ZIP_DELETER = {"7Z", "d -ssc- %1 %2"};
constexpr Program SEVEN_ZIP_EXTRACTOR = {"7Z", "e -y -ssc- %1 %2"};

} // namespace

void make_ready_settings() {
    std::memset(g_archive_definitions, 0, sizeof g_archive_definitions);
    std::memset(&g_compare_definition, 0, sizeof g_compare_definition);
    int n = 0;

    // The compressors store the dummy file of the test run under its base
    // name, which is the name the extractor and the deleter are given back.
    // ZIP, read straight from its central directory; unzip -v is the lister
    // of the definition editor's test run. The CRC there is the CRC-32.
    // 7-Zip extracts: unzip does not find the UTF-8 names of a jar.
    for (const char* ext : {"ZIP", "JAR"}) {
        ArchiveDefinition& d = define(
            n++, ext, ext,
            {{"UNZIP", "-v %1"}, SEVEN_ZIP_DELETER, SEVEN_ZIP_EXTRACTOR, {"ZIP", "-q -j %1 %2"}});
        d.direct_access = 1;
        d.first_line = 3;
        d.name_column = 58;
        d.length_column = 7;
        d.date_column = 31;
        d.date_format = 1;
        d.time_column = 42;
        d.time_format = 0;
        d.crc_column = 48;
        d.crc_kind = 1;
    }

    seven_zip_layout(
        define(n++, "7ZIP", "7Z",
               {{"7Z", "l -ba %1"}, SEVEN_ZIP_DELETER, SEVEN_ZIP_EXTRACTOR, {"7Z", "a %1 %2"}}));
    seven_zip_layout(define(n++, "TAR", "TAR",
                            {{"7Z", "l -ba %1"},
                             SEVEN_ZIP_DELETER,
                             SEVEN_ZIP_EXTRACTOR,
                             {"TAR", "-rf %1 --transform=s,.*/,, %2"}}));
    // LHA archives: 7-Zip lists and extracts them but cannot change them,
    // so deleting a member needs an LHA program that can (lhasa cannot).
    seven_zip_layout(
        define(n++, "LHA", "LZH",
               {{"7Z", "l -ba %1"}, {"LHA", "d %1 %2"}, SEVEN_ZIP_EXTRACTOR, {"LHA", "a %1 %2"}}));

    // arj l: six lines of banner and heading, then
    // "NAME.EXT          1234        567 0.459 24-05-17 10:20:30 ...".
    ArchiveDefinition& arj =
        define(n++, "ARJ", "ARJ",
               {{"ARJ", "l %1"}, {"ARJ", "d -y %1 %2"}, {"ARJ", "e -y %1 %2"}, {"ARJ", "a %1 %2"}});
    arj.first_line = 6;
    arj.name_column = 0;
    arj.length_column = 22;
    arj.date_column = 41;
    arj.date_format = 1;
    arj.time_column = 50;
    arj.time_format = 1;

    // Compressed tar archives: GNU tar finds the compression by itself.
    // "tar tv" prints "-rw-r--r-- 0/0        1234 2024-05-17 10:20 SUB/NAME"
    // (numeric owners keep the size's column; names printed as stored).
    // tar cannot change a compressed archive: its deleter fails and leaves
    // the archive as it was, so members of these types are not deleted.
    // "*.TAR": a .gz, .xz or .bz2 file is looked into only when its host
    // name ends in .tar.gz, .tar.xz or .tar.bz2, so a plain compressed file
    // (a manual page, a changelog) stays an ordinary file without a run.
    struct Tar {
        const char* title;
        const char* ext;
        const char* pattern;
        const char* compress;
    };
    for (const Tar& t : {Tar{"TAR.GZ/XZ", "?Z", "*.TAR", "-czf %1 --transform=s,.*/,, %2"},
                         Tar{"TAR.BZ2", "BZ2", "*.TAR", "-cjf %1 --transform=s,.*/,, %2"},
                         Tar{"TGZ/TBZ/TXZ", "T?Z", "????????", "-czf %1 --transform=s,.*/,, %2"}}) {
        ArchiveDefinition& d = define(n++, t.title, t.ext,
                                      {{"TAR", "-tvf %1 --numeric-owner --quoting-style=literal"},
                                       {"TAR", "--delete -f %1 %2"},
                                       {"TAR", "-xf %1 --transform=s,.*/,, %2"},
                                       {"TAR", t.compress}});
        put(d.name_pattern, t.pattern);
        d.first_line = 0;
        d.length_column = 29;
        d.date_column = 31;
        d.date_format = 1;
        d.time_column = 42;
        d.time_format = 0;
        d.name_column = 48;
    }

    for (; n < ARCHIVE_DEF_COUNT; ++n)
        init_archive_definition(&g_archive_definitions[n]);

    // diff prints nothing for equal files, which would read as a failed
    // run; -s makes it say that they are identical.
    put(g_compare_definition.exe, "DIFF");
    put(g_compare_definition.params, "-s %1 %2");
    g_compare_definition.order =
        int16_t(build_template(g_compare_definition.template_, "-s %1 %2", 2));
    recount_enabled();
}
