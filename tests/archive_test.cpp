// Whole-program batch runs with archives: members listed by real lister
// programs or read straight from ZIP files, grouped with files on disk,
// extracted for FullAlias into the temporary directories, which are empty
// and gone afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/settings_file.h"
#include "tests/support/host_screen.h"
#include "twn/archive/archive.h"

namespace {

using namespace host_screen;

using namespace settings_file;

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
    EXPECT_NE(r.err.find("Can't access C:\\CFG\\TWN.SAV\n"), std::string::npos) << r.err;
    EXPECT_FALSE(t.exists("c/list.txt"));
}

// arj prints two-digit years (26-12-20): an archive made today lists its
// members with today's date, the same date as a file written today.
TEST(ArchiveProgram, TwoDigitYearsOfListersAreThisCentury) {
    if (!have("arj")) GTEST_SKIP() << "arj missing";
    TempTree t;
    t.mkdir("w");
    t.write("c/arc/A.TXT", "hello world\n");
    ASSERT_TRUE(host_run(t.path + "/c/arc", "(arj a T.ARJ A.TXT && rm A.TXT)"));
    t.write("c/disk/A.TXT", "hello world\n");
    write_settings(t, {arj_definition()});
    TwnRun r = batch(t, "name");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = t.read("c/list.txt");
    // Rows: name, size, date, time, member mark, path.
    auto date_of = [&](const std::string& path_end) {
        size_t p = list.find(path_end);
        if (p == std::string::npos) return std::string();
        size_t row = list.rfind('\n', p) + 1;
        return list.substr(row + 26, 8);
    };
    std::string member = date_of("*    C:\\ARC\\T.ARJ\\\n");
    std::string disk = date_of("     C:\\DISK\\\n");
    ASSERT_FALSE(member.empty()) << list;
    EXPECT_EQ(member, disk) << list;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[4];
    std::snprintf(year, sizeof year, "%02d", local.tm_year % 100);
    EXPECT_NE(member.find(year), std::string::npos) << list;
}

// Archives whose host names are no upper-case 8.3 names are listed as
// UPPER.7Z is: the lister is handed the archive by its full path.
TEST(ArchiveProgram, ArchivesOfAnyHostName) {
    if (!have("7z") || !have("zip")) GTEST_SKIP() << "7z or zip missing";
    TempTree t;
    t.mkdir("w");
    t.write("c/arc/A.TXT", "hello world\n");
    for (const char* name : {"UPPER.7Z", "documents.7z", "docs.7z", "Long Name.7z"})
        ASSERT_TRUE(host_run(t.path + "/c/arc", std::string("7z a '") + name + "' A.TXT"));
    ASSERT_TRUE(host_run(t.path + "/c/arc", "zip -q 'my files.zip' A.TXT && rm A.TXT"));
    ArchiveDefinition zip = unzip_definition();
    zip.direct_access = 1;
    write_settings(t, {seven_zip_definition(), zip});
    TwnRun r = batch(t, "name");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = t.read("c/list.txt");
    for (const char* shown : {"C:\\ARC\\UPPER.7Z\\", "C:\\ARC\\DOCUME~1.7Z\\", "C:\\ARC\\DOCS.7Z\\",
                              "C:\\ARC\\LONGNA~1.7Z\\", "C:\\ARC\\MYFILE~1.ZIP\\"})
        EXPECT_NE(list.find(std::string("*    ") + shown + "\n"), std::string::npos)
            << shown << "\n"
            << list;
}

// Archives made on the host hold long names with blanks: a lister's member
// of such a name is read whole, listed under an alias, extracted by its
// stored name, and the members after it are read too.
TEST(ArchiveProgram, ListedMembersOfLongNamesGetAliases) {
    if (!have("7z")) GTEST_SKIP() << "7z missing";
    TempTree t;
    t.mkdir("w");
    t.write("c/arc/aaa long name.txt", "long one\n");
    t.write("c/arc/zzz.txt", "short\n");
    ASSERT_TRUE(
        host_run(t.path + "/c/arc",
                 "7z a t.7z 'aaa long name.txt' zzz.txt && rm 'aaa long name.txt' zzz.txt"));
    t.write("c/disk/long copy.txt", "long one\n");
    t.write("c/disk/zzz.txt", "short\n");
    write_settings(t, {seven_zip_definition()});
    TwnRun r = batch(t, "fullalias");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string list = t.read("c/list.txt");
    // Both members are grouped with their copies on disk: the long one is
    // extracted by its stored name for the byte comparison.
    EXPECT_NE(list.find("AAALON~1.TXT           9"), std::string::npos) << list;
    EXPECT_NE(list.find("LONGCO~1.TXT           9"), std::string::npos) << list;
    EXPECT_NE(list.find("ZZZ.TXT"), std::string::npos) << list;
    EXPECT_EQ(list.find("T.7Z "), std::string::npos) << list; // never a plain file
    EXPECT_NE(list.find("*    C:\\ARC\\T.7Z\\\n"), std::string::npos) << list;
}

// zip -fz writes ZIP64 headers even for small members: they are read
// directly, their sizes taken from the ZIP64 fields.
TEST(ArchiveProgram, Zip64ReadDirectly) {
    if (!have("zip")) GTEST_SKIP() << "zip missing";
    TempTree t;
    t.mkdir("w");
    t.write("c/arc/A.TXT", "hello world\n");
    t.write("c/disk/COPY.TXT", "hello world\n");
    ASSERT_TRUE(host_run(t.path + "/c/arc", "zip -q -fz T.ZIP A.TXT && rm A.TXT"));
    ArchiveDefinition zip = unzip_definition();
    zip.direct_access = 1;
    write_settings(t, {zip});
    TwnRun r = batch(t, "fastalias");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = t.read("c/list.txt");
    EXPECT_NE(list.find("A.TXT                 12"), std::string::npos) << list;
    EXPECT_NE(list.find("*    C:\\ARC\\T.ZIP\\\n"), std::string::npos) << list;
    EXPECT_NE(list.find("C:\\DISK\\\n"), std::string::npos) << list;
}

// A link that leads nowhere and a FIFO at each of the names the program
// would take for itself: they are left alone and the next names taken.
TEST(ArchiveProgram, ForeignObjectsAtTemporaryNames) {
    TempTree t;
    t.mkdir("w");
    t.mkdir("cfg");
    t.write("c/x/A.TXT", "a\n");
    t.write("c/y/A.TXT", "a\n");
    const char* names[] = {"VIRT0.TWN", "virt1.twn", "REDIR0.TWN", "1tmp0.twn", "2TMP0.TWN"};
    for (const char* name : names) {
        std::string p = t.path + "/w/" + name;
        ASSERT_EQ(::symlink((t.path + "/nowhere").c_str(), p.c_str()), 0) << name;
    }
    for (const char* name : {"virt2.twn", "VIRT3.TWN", "redir1.twn", "1TMP1.TWN", "2tmp1.twn"})
        ASSERT_EQ(::mkfifo((t.path + "/w/" + name).c_str(), 0600), 0) << name;
    t.mkdir("w/VIRT4.TWN");
    TwnRun r = batch(t, "name");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(t.read("c/list.txt").find("A.TXT"), std::string::npos);
    // Everything found is still there, nothing the run made is left.
    std::vector<std::string> left;
    for (const std::string& e : t.list())
        if (e.rfind("w/", 0) == 0) left.push_back(e);
    EXPECT_EQ(left, (std::vector<std::string>{"w/", "w/1TMP1.TWN", "w/1tmp0.twn", "w/2TMP0.TWN",
                                              "w/2tmp1.twn", "w/REDIR0.TWN", "w/VIRT0.TWN",
                                              "w/VIRT3.TWN", "w/VIRT4.TWN/", "w/redir1.twn",
                                              "w/virt1.twn", "w/virt2.twn"}));
    struct stat st;
    ASSERT_EQ(::lstat((t.path + "/w/VIRT0.TWN").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((t.path + "/w/virt2.twn").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A ZIP made by Info-ZIP on this host: an encrypted member, and a UTF-8
// name stored without the UTF-8 flag. FastAlias groups the encrypted
// member by the CRC its entry lists; FullAlias never reads it, so it is
// nobody's duplicate there. The UTF-8 name is shown by its alias in the
// written list (its columns kept) and the JSON list, which also carries
// the member's name as stored.
TEST(ArchiveProgram, EncryptedAndUtf8MembersInTheLists) {
    if (!have("zip") || !have("unzip")) GTEST_SKIP() << "zip or unzip missing";
    TempTree t;
    t.mkdir("w");
    t.write("c/arc/A.TXT", "hello world\n");
    t.write("c/arc/caf\xC3\xA9.txt", "coffee\n");
    t.write("c/disk/A.TXT", "hello world\n");
    t.write("c/disk/COFFEE.TXT", "coffee\n");
    ASSERT_TRUE(host_run(t.path + "/c/arc", "zip -q -P secret T.ZIP A.TXT && rm A.TXT"));
    ASSERT_TRUE(host_run(t.path + "/c/arc", "zip -q T.ZIP caf*.txt && rm caf*.txt"));
    ArchiveDefinition zip = unzip_definition();
    zip.direct_access = 1;
    write_settings(t, {zip});
    for (const char* mode : {"fastalias", "fullalias"}) {
        SCOPED_TRACE(mode);
        TwnOptions o;
        o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w;Z=/",
                 "TWNCFG=" + t.path + "/cfg"};
        o.args = {"/d=C", "/w=W", std::string("/m=") + mode, "/lw=C:\\LIST.TXT", "/j=C:\\LIST.JSN"};
        TwnRun r = run_twn(o);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string list = t.read("c/list.txt");
        const std::string json = t.read("c/list.jsn");
        EXPECT_NE(list.find("CAF_~1.TXT             7"), std::string::npos) << list;
        EXPECT_NE(
            json.find(
                "{\"name\": \"CAF_~1.TXT\", \"dos_path\": \"C:\\\\ARC\\\\T.ZIP\\\\CAF_~1.TXT\""),
            std::string::npos)
            << json;
        EXPECT_NE(json.find("\"member\": \"caf\xC3\xA9.txt\"}"), std::string::npos) << json;
        const bool grouped = list.find("A.TXT                 12") != std::string::npos;
        EXPECT_EQ(grouped, std::string(mode) == "fastalias") << list;
        for (const std::string& e : t.list())
            EXPECT_TRUE(e == "w/" || e.rfind("w/", 0) != 0) << e;
    }
}
