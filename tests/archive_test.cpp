// Whole-program batch runs with archives: members listed by real lister
// programs or read straight from ZIP files, grouped with files on disk,
// extracted for FullAlias into the temporary directories, which are empty
// and gone afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/run_twn.h"
#include "twn/archive/archive.h"

namespace {

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool host_run(const std::string& dir, const std::string& command) {
    std::string line = "cd '" + dir + "' && " + command + " >/dev/null 2>&1 </dev/null";
    return std::system(line.c_str()) == 0;
}

template <size_t N> void put(char (&field)[N], const char* text) {
    size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

ArchiveDefinition undefined_definition() {
    ArchiveDefinition d;
    std::memset(&d, 0, sizeof d);
    put(d.title, "------------");
    put(d.name_pattern, "????????");
    put(d.extension, "   ");
    for (int16_t& o : d.order)
        o = 1;
    return d;
}

struct Slot {
    const char* exe;
    const char* params;
    const char* templ;
};

ArchiveDefinition definition(const char* title, const char* ext, const Slot (&slots)[4]) {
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
ArchiveDefinition unzip_definition() {
    ArchiveDefinition d = definition("ZIP", "ZIP",
                                     {{"UNZIP", "-v %1", "-v %s"},
                                      {"7Z", "d -ssc- %1 %2", "d -ssc- %s %s"},
                                      {"UNZIP", "-o -j -C %1 %2", "-o -j -C %s %s"},
                                      {"ZIP", "%1 %2", "%s %s"}});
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

ArchiveDefinition seven_zip_definition() {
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

// Writes TWN.SAV with the given definitions first, the rest undefined.
void write_settings(const TempTree& t, std::initializer_list<ArchiveDefinition> defs) {
    std::string bytes;
    int n = 0;
    for (const ArchiveDefinition& d : defs) {
        bytes.append(reinterpret_cast<const char*>(&d), sizeof d);
        ++n;
    }
    ArchiveDefinition u = undefined_definition();
    for (; n < ARCHIVE_DEF_COUNT; ++n)
        bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
    CompareDefinition c;
    std::memset(&c, 0, sizeof c);
    put(c.exe, "FC.EXE");
    bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
    ASSERT_EQ(bytes.size(), SETTINGS_FILE_SIZE);
    t.write("cfg/twn.sav", bytes);
}

TwnRun batch(const TempTree& t, const char* mode) {
    TwnOptions o;
    o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w;Z=/", "TWNCFG=" + t.path + "/cfg"};
    o.args = {"/d=C", "/w=W", std::string("/m=") + mode, "/lw=C:\\LIST.TXT"};
    return run_twn(o);
}

// Two archives holding A.TXT and SUB/B.TXT, and a copy of B.TXT on disk.
void make_tree(const TempTree& t) {
    t.mkdir("w");
    t.write("c/arc/A.TXT", "hello world\n");
    t.write("c/arc/SUB/B.TXT", "second file\n");
    t.write("c/disk/COPY.TXT", "second file\n");
    t.write("c/disk/OTHER.TXT", "different!!\n");
    ASSERT_TRUE(host_run(t.path + "/c/arc", "zip -q -D T.ZIP A.TXT SUB/B.TXT"));
    ASSERT_TRUE(host_run(t.path + "/c/arc", "7z a T.7Z A.TXT SUB/B.TXT"));
    ASSERT_TRUE(host_run(t.path + "/c/arc", "rm -r A.TXT SUB"));
}

} // namespace

TEST(ArchiveProgram, FullAliasExtractsMembersAndCleansUp) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    TempTree t;
    make_tree(t);
    write_settings(t, {unzip_definition(), seven_zip_definition()});
    TwnRun r = batch(t, "fullalias");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = t.read("c/list.txt");
    EXPECT_NE(list.find("The following archive formats were enabled:\n\n  ZIP\n  7ZIP\n"),
              std::string::npos)
        << list;
    const char* rows[] = {
        "A.TXT                 12",       "*    C:\\ARC\\T.7Z\\\n",
        "*    C:\\ARC\\T.ZIP\\\n",        "*    C:\\ARC\\T.7Z\\ -> SUB\n",
        "*    C:\\ARC\\T.ZIP\\ -> SUB\n", "COPY.TXT              12",
    };
    size_t at = 0;
    for (const char* row : rows) {
        size_t p = list.find(row, at);
        ASSERT_NE(p, std::string::npos) << row << "\n" << list;
        at = p;
    }
    EXPECT_EQ(list.find("OTHER.TXT"), std::string::npos);
    // Nothing extracted is left: the working disk is empty again.
    EXPECT_TRUE(t.list().size() > 0);
    for (const std::string& e : t.list())
        EXPECT_TRUE(e == "w/" || e.rfind("w/", 0) != 0) << e;
    EXPECT_TRUE(t.exists("c/arc/T.ZIP"));
}

TEST(ArchiveProgram, DirectZipInFastAliasNeedsNoExtraction) {
    if (!have("zip") || !have("7z")) GTEST_SKIP() << "zip or 7z missing";
    TempTree t;
    make_tree(t);
    ArchiveDefinition d = unzip_definition();
    d.direct_access = 1;
    // An extractor that cannot run: the header CRC alone must do.
    put(d.program[EXTRACTOR].exe, "7Z");
    put(d.program[EXTRACTOR].template_, "--no-such-switch %s %s");
    write_settings(t, {d});
    t.write("c/bad/BROKEN.ZIP", "this is not an archive");
    t.write("c/bad2/BROKEN.ZIP", "this is not an archive");
    TwnRun r = batch(t, "fastalias");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = t.read("c/list.txt");
    EXPECT_NE(list.find("*    C:\\ARC\\T.ZIP\\ -> SUB\n"), std::string::npos) << list;
    EXPECT_NE(list.find("C:\\DISK\\\n"), std::string::npos) << list;
    // The file that is no archive is an ordinary file, equal to its twin.
    EXPECT_NE(list.find("      C:\\BAD\\\n"), std::string::npos) << list;
    EXPECT_NE(list.find("C:\\BAD2\\\n"), std::string::npos) << list;
    for (const std::string& e : t.list())
        EXPECT_TRUE(e == "w/" || e.rfind("w/", 0) != 0) << e;
}

TEST(ArchiveProgram, NameAndLengthModesWithListers) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    TempTree t;
    make_tree(t);
    t.write("c/disk/B.TXT", "a longer text of another length\n");
    write_settings(t, {unzip_definition(), seven_zip_definition()});
    TwnRun r = batch(t, "name");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = t.read("c/list.txt");
    EXPECT_NE(list.find("B.TXT                 32"), std::string::npos) << list;
    EXPECT_NE(list.find("C:\\ARC\\T.ZIP\\ -> SUB"), std::string::npos) << list;

    r = batch(t, "length");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    list = t.read("c/list.txt");
    // Five files of 12 bytes form one group; the 32-byte B.TXT stands alone.
    EXPECT_EQ(list.find("B.TXT                 32"), std::string::npos) << list;
    EXPECT_NE(list.find("OTHER.TXT             12"), std::string::npos) << list;
}

TEST(ArchiveProgram, SettingsFileThatCannotBeCreated) {
    TempTree t;
    t.mkdir("w");
    t.mkdir("c/cfg/twn.sav"); // a directory where the file should be
    TwnOptions o;
    o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w", "TWNCFG=" + t.path + "/c/cfg"};
    o.args = {"/w=W"};
    // Interactively: the message and "[ Hit any key ]", a key, then the run
    // goes on with the built-in definitions.
    o.script = "@screen Enter Alt-X y";
    TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(r.screens.empty());
    EXPECT_NE(r.screens[0].find("Can't access C:\\CFG\\TWN.SAV"), std::string::npos)
        << r.screens[0];
    EXPECT_NE(r.screens[0].find("[ Hit any key ]"), std::string::npos) << r.screens[0];
    // In batch mode the program ends at once.
    o.script.clear();
    o.args = {"/w=W", "/lw=C:\\LIST.TXT"};
    r = run_twn(o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("Can't access C:\\CFG\\TWN.SAV\n"), std::string::npos) << r.out;
    EXPECT_FALSE(t.exists("c/list.txt"));
}
