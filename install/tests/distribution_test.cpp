// Whole-program tests of the distribution: build/twn with the ready
// TWN.SAV of build/dist, each ready archive definition with its real
// archiver (list, compare, view and delete a member), the text compare,
// the per-user settings and the two host options.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/settings_file.h"
#include "tests/support/tmux_session.h"

namespace {

std::string dist_file(const std::string& name) {
    const char* b = std::getenv("TWN_BUILD_DIR");
    return std::string(b ? b : "build") + "/dist/" + name;
}

std::string read_host(const std::string& path) {
    TempTree none;
    return none.read("../.." + path);
}

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool host_run(const std::string& dir, const std::string& command) {
    return std::system(
               ("cd '" + dir + "' && " + command + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

std::string host_output(const std::string& command) {
    return tmux_test::run_output(command + " 2>&1");
}

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// Row r (0..13) of the Duplicate Window, after its left border.
std::string dup_row(const std::string& screen, int r) {
    size_t pos = 0;
    for (int i = 0; i < 10 + r && pos != std::string::npos; ++i)
        pos = screen.find('\n', pos) + 1;
    if (pos == std::string::npos || pos == 0) return "";
    return screen.substr(pos + 3, screen.find('\n', pos) - pos - 3);
}

// C: the tree under test, W: the working disk with the distribution's
// TWN.SAV, Z: the host root (the archivers' directories on the PATH).
struct DistTree {
    TempTree t;
    DistTree() {
        t.mkdir("c");
        t.write("w/twn.sav", read_host(dist_file("TWN.SAV")));
    }
    TwnRun run(const std::string& keys, std::vector<std::string> args = {"/d=C", "/w=W"},
               std::vector<std::string> env = {}) const {
        TwnOptions o;
        o.args = args;
        o.cwd = t.path + "/w";
        o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w;Z=/", "TWNCFG=W:\\"};
        for (auto& e : env)
            o.env.push_back(e);
        o.script = keys;
        return run_twn(o);
    }
};

// An LHA archive of stored (-lh0-) members with level-0 headers: this host
// has no program that makes LHA archives.
std::string lzh_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    auto crc16 = [](const std::string& data) {
        uint16_t c = 0;
        for (unsigned char b : data) {
            c ^= b;
            for (int i = 0; i < 8; ++i)
                c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        }
        return c;
    };
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string out;
    for (const auto& [name, data] : members) {
        const uint16_t date = uint16_t(((2024 - 1980) << 9) | (5 << 5) | 17);
        std::string body = "-lh0-" + le(uint32_t(data.size()), 4) + le(uint32_t(data.size()), 4) +
                           le(0, 2) + le(date, 2) + char(0x20) + char(0) + char(name.size()) +
                           name + le(crc16(data), 2);
        unsigned sum = 0;
        for (unsigned char b : body)
            sum += b;
        out += char(body.size());
        out += char(sum & 0xFF);
        out += body + data;
    }
    return out + '\0';
}

struct ArchiveCase {
    const char* ext;
    const char* make; // host command in the archive's folder: %A the archive, %M its members
    const char* needs[3];
    bool deletes; // false: no program of this host can change the archive
    // The host command that lists the members, each after a blank ("%A"
    // the archive); nullptr: 7-Zip's listing.
    const char* list = nullptr;
};

const ArchiveCase CASES[] = {
    {"ZIP", "zip -q %A %M", {"zip", "unzip", "7z"}, true},
    {"JAR", "zip -q %A %M", {"zip", "unzip", "7z"}, true},
    {"7Z", "7z a %A %M", {"7z", "7z", "7z"}, true},
    {"TAR", "tar cf %A %M", {"tar", "7z", "7z"}, true},
    {"ARJ", "arj a %A %M", {"arj", "arj", "arj"}, true},
    {"LZH", nullptr, {"lha", "7z", "7z"}, false},
    // tar cannot change a compressed archive: the member stays.
    {"TAR.GZ", "tar czf %A %M", {"tar", "tar", "tar"}, false, "tar tf %A | sed 's/^/ /'"},
    {"TAR.XZ", "tar cJf %A %M", {"tar", "xz", "tar"}, false, "tar tf %A | sed 's/^/ /'"},
    {"TAR.BZ2", "tar cjf %A %M", {"tar", "bzip2", "tar"}, false, "tar tf %A | sed 's/^/ /'"},
    {"TGZ", "tar czf %A %M", {"tar", "tar", "tar"}, false, "tar tf %A | sed 's/^/ /'"},
    {"TXZ", "tar cJf %A %M", {"tar", "xz", "tar"}, false, "tar tf %A | sed 's/^/ /'"},
    // "tar -C DIR ." stores every name behind "./" (and "./" itself): the
    // members are listed, viewed and compared all the same. 7-Zip cannot
    // delete such a name, which the reading after the deleter tells.
    {"TAR",
     "mkdir s && cp %M s && tar -C s -cf %A . && rm -r s",
     {"tar", "7z", "7z"},
     false,
     "7z l -ba %A | sed 's,[.]/,,'"},
    {"TAR.GZ",
     "mkdir s && cp %M s && tar -C s -czf %A . && rm -r s",
     {"tar", "tar", "tar"},
     false,
     "tar tf %A | sed 's,^[.]/,,; s/^/ /'"},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string lower(std::string s) {
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// A.TXT inside C:\ARC\T.<ext> and the same text as C:\DISK\A.TXT: the
// member is viewed, compared byte by byte and deleted through the ready
// definition's programs. lower_case: the archive and its members have
// lower-case host names (t.arj holding a.txt), which TWN shows upper-cased.
void check_definition(const ArchiveCase& c, bool lower_case) {
    DistTree f;
    const std::string archive = lower_case ? "t." + lower(c.ext) : "T." + std::string(c.ext);
    const std::string a = lower_case ? "a.txt" : "A.TXT";
    const std::string keep = lower_case ? "keep.txt" : "KEEP.TXT";
    const std::string arc = "c/arc/" + archive;
    if (c.make) {
        f.t.write("c/arc/" + a, "hello from the archive\n");
        f.t.write("c/arc/" + keep, "stays in the archive\n");
        const std::string make = replaced(replaced(c.make, "%A", archive), "%M", a + " " + keep);
        ASSERT_TRUE(host_run(f.t.path + "/c/arc", make)) << make;
        ASSERT_TRUE(host_run(f.t.path + "/c/arc", "rm " + a + " " + keep));
    } else {
        f.t.write(arc,
                  lzh_archive({{a, "hello from the archive\n"}, {keep, "stays in the archive\n"}}));
    }
    f.t.write("c/disk/A.TXT", "hello from the archive\n");

    TwnRun first = f.run("F5 @screen Alt-X y");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(first.screens.size(), 1u);
    // The member's row has the '*' after its name.
    const int member = dup_row(first.screens[0], 0).substr(13, 2) == " *" ? 0 : 1;
    ASSERT_EQ(dup_row(first.screens[0], member).substr(13, 2), " *") << first.screens[0];
    EXPECT_TRUE(shows(lower(dup_row(first.screens[0], member)), "a.txt")) << first.screens[0];
    const std::string to_member = member ? " Down" : "";

    // A deleter that leaves the archive as it was gets an alert (one more
    // key) and the member's row stays.
    TwnRun r =
        f.run("F5" + to_member + " F10 @screen Esc Home F6 Down F7 @screen Space Home" + to_member +
              " F8 @screen y @screen" + (c.deletes ? "" : " Esc @screen") + " Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), c.deletes ? 4u : 5u);
    if (!c.deletes) {
        EXPECT_TRUE(shows(r.screens[3], "File delete request failed")) << r.screens[3];
        EXPECT_TRUE(shows(lower(dup_row(r.screens[4], member)), "a.txt")) << r.screens[4];
    }
    EXPECT_TRUE(shows(r.screens[0], "hello from the archive")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Files are the same.")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[2], "Delete")) << r.screens[2];
    const std::string quoted = "'" + f.t.path + "/" + arc + "'";
    const std::string listing =
        host_output(c.list ? replaced(c.list, "%A", quoted) : "7z l -ba " + quoted);
    EXPECT_TRUE(shows(listing, keep)) << listing;
    EXPECT_EQ(shows(listing, " " + a), !c.deletes) << listing;
    EXPECT_TRUE(f.t.exists("c/disk/A.TXT"));
}

bool programs_missing(const ArchiveCase& c) {
    bool missing = false;
    for (const char* p : c.needs)
        missing = missing || !have(p);
    if (missing) std::printf("skipped %s: its programs are missing\n", c.ext);
    return missing;
}

} // namespace

TEST(ReadyDefinitions, ListCompareViewDelete) {
    for (const ArchiveCase& c : CASES) {
        SCOPED_TRACE(c.ext);
        if (!programs_missing(c)) check_definition(c, false);
    }
}

TEST(ReadyDefinitions, LowerCaseArchivesAndMembers) {
    for (const ArchiveCase& c : CASES) {
        SCOPED_TRACE(c.ext);
        // arj matches member names case-sensitively: TWN hands them back
        // as the archive stores them.
        if (!programs_missing(c)) check_definition(c, true);
    }
}

// A definition whose programs are not all on the PATH is switched off for
// the run: here only unzip, zip, 7z and tar can be found.
TEST(ReadyDefinitions, MissingProgramsSwitchTheirDefinitionsOff) {
    DistTree f;
    for (const char* p : {"unzip", "zip", "7z", "tar"}) {
        const std::string path = f.t.write(
            std::string("progs/") + p, std::string("#!/bin/sh\nexec /usr/bin/") + p + " \"$@\"\n");
        chmod(path.c_str(), 0755);
    }
    f.t.write("c/A.TXT", "x");
    TwnRun r = f.run("", {"/d=C", "/w=W", "/lw=C:\\LIST.TXT"}, {"PATH=" + f.t.path + "/progs"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string list = f.t.read("c/list.txt");
    EXPECT_NE(list.find("The following archive formats were enabled:\n\n  ZIP\n  JAR\n  7ZIP\n"
                        "  TAR\n  TAR.GZ/XZ\n  TAR.BZ2\n  TGZ/TBZ/TXZ\n\n"),
              std::string::npos)
        << list;
}

// A tree of real jar files, as Java tools write them (to a stream, the
// sizes and CRC after the data): the scan reads every member from the
// central directory and never stops for an alert, so no key is needed
// before the list. Both jars hold the same manifest and class; the third
// class is unique, and the empty member is not its duplicate.
TEST(ReadyDefinitions, TreeOfJarsNeedsNoKey) {
    if (!have("python3")) GTEST_SKIP() << "python3 missing";
    DistTree f;
    const std::string stream = "(python3 -c \"import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
                               "z.writestr('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0\\\\n')\n"
                               "z.writestr('org/app/Main.class', 'main class bytes')\n"
                               "z.writestr('org/app/' + sys.argv[1] + '.class', sys.argv[1] * 5)\n"
                               "z.writestr('org/app/Empty.class', '')\n"
                               "z.close()\" %s | cat > %s.jar)";
    f.t.mkdir("c/lib");
    f.t.mkdir("c/more");
    for (const auto& [dir, name] :
         std::vector<std::pair<std::string, std::string>>{{"lib", "One"}, {"more", "Two"}}) {
        char command[1024];
        std::snprintf(command, sizeof command, stream.c_str(), name.c_str(), name.c_str());
        ASSERT_TRUE(host_run(f.t.path + "/c/" + dir, command)) << command;
    }
    if (have("jar")) {
        f.t.write("c/src/org/app/Main.class", "main class bytes");
        ASSERT_TRUE(host_run(f.t.path + "/c/src", "jar cf ../lib/Tool.jar org"));
        ASSERT_TRUE(host_run(f.t.path + "/c", "rm -r src"));
    }
    // FastAlias: the CRCs of the central directory group the members.
    TwnRun r = f.run("F5 @screen Alt-X y", {"/d=C", "/w=W", "/m=fastalias"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 1u);
    const std::string& s = r.screens[0];
    auto row = [](const char* name, const char* jar, const char* dir, const char* size) {
        char text[128];
        std::snprintf(text, sizeof text, "%-12s * C:\\%s\\ -> %s", name, jar, dir);
        std::string out = text;
        return out + std::string(61 - out.size() - std::strlen(size), ' ') + size;
    };
    std::vector<std::string> expected = {
        row("Empty.class", "MORE\\TWO.JAR", "ORG/APP", "0"),
        row("Empty.class", "LIB\\ONE.JAR", "ORG/APP", "0"),
        "",
        row("Main.class", "LIB\\ONE.JAR", "ORG/APP", "16"),
        row("Main.class", "MORE\\TWO.JAR", "ORG/APP", "16"),
    };
    if (have("jar")) expected.push_back(row("Main.class", "LIB\\TOOL.JAR", "ORG/APP", "16"));
    expected.push_back("");
    expected.push_back(row("MANIFEST.MF", "LIB\\ONE.JAR", "META-INF", "22"));
    expected.push_back(row("MANIFEST.MF", "MORE\\TWO.JAR", "META-INF", "22"));
    expected.push_back("");
    for (size_t k = 0; k < expected.size(); ++k) {
        // The row after the border's blank, up to the end of the size.
        const std::string got = dup_row(s, int(k)).substr(1, 61);
        EXPECT_EQ(got, expected[k] + std::string(61 - expected[k].size(), ' ')) << s;
    }
}

// An encrypted ZIP member beside its copy on disk: FastAlias groups them
// by the CRC the archive lists; View says it cannot extract it (no
// extractor is run, which would ask for the password) and F8 deletes it
// from the archive, leaving the other member.
TEST(ReadyDefinitions, EncryptedMemberIsComparedByItsCrcAndDeleted) {
    if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip or 7z missing";
    DistTree f;
    f.t.write("c/arc/A.TXT", "hello from the archive\n");
    f.t.write("c/arc/KEEP.TXT", "stays in the archive\n");
    ASSERT_TRUE(
        host_run(f.t.path + "/c/arc",
                 "zip -q -P secret T.ZIP A.TXT && zip -q T.ZIP KEEP.TXT && rm A.TXT KEEP.TXT"));
    f.t.write("c/disk/A.TXT", "hello from the archive\n");
    TwnRun first = f.run("F5 @screen Alt-X y", {"/d=C", "/w=W", "/m=fastalias"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(first.screens.size(), 1u);
    const int member = dup_row(first.screens[0], 0).substr(13, 2) == " *" ? 0 : 1;
    ASSERT_EQ(dup_row(first.screens[0], member).substr(13, 2), " *") << first.screens[0];
    ASSERT_TRUE(shows(dup_row(first.screens[0], 1 - member), "C:\\DISK\\")) << first.screens[0];
    const std::string to_member = member ? " Down" : "";
    TwnRun r = f.run("F5" + to_member + " F10 @screen Esc F8 @screen y @screen Alt-X y",
                     {"/d=C", "/w=W", "/m=fastalias"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 3u);
    EXPECT_TRUE(shows(r.screens[0], "Can't extract that file.")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "Delete")) << r.screens[1];
    const std::string listing = host_output("unzip -Z1 '" + f.t.path + "/c/arc/T.ZIP'");
    EXPECT_EQ(listing, "KEEP.TXT\n") << listing;
    EXPECT_TRUE(f.t.exists("c/disk/A.TXT"));
}

// The text compare of the distribution says that two equal files are
// equal, and shows diff's differences otherwise.
TEST(ReadyDefinitions, TextCompareOfEqualFiles) {
    if (!have("diff")) GTEST_SKIP() << "diff missing";
    DistTree f;
    f.t.write("c/a/SAME.TXT", "one line\n");
    f.t.write("c/b/SAME.TXT", "one line\n");
    f.t.write("c/a/DIFF.TXT", "first\n");
    f.t.write("c/b/DIFF.TXT", "second\n");
    // Name mode: DIFF.TXT (rows 0, 1), separator, SAME.TXT (rows 3, 4).
    TwnRun r = f.run("F5 Down Down Down F6 Down F @screen Esc Home F6 Down F @screen Esc Alt-X y");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.screens.size(), 2u);
    // "Files .../a/SAME.TXT and .../b/SAME.TXT are identical", cut at 80 columns.
    EXPECT_TRUE(shows(r.screens[0], "/c/b/SAME.TXT are")) << r.screens[0];
    EXPECT_FALSE(shows(r.screens[0], "produced no results")) << r.screens[0];
    EXPECT_TRUE(shows(r.screens[1], "< first")) << r.screens[1];
    EXPECT_TRUE(shows(r.screens[1], "> second")) << r.screens[1];
}

TEST(HostOptions, HelpAndVersion) {
    TwnOptions o;
    o.args = {"--help"};
    TwnRun r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(
        r.out.rfind("TWN - Geminator V3.11s - Duplicate File Finder\n\n Usage: TWN [options]\n", 0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("EXAMPLE : TWN /mono"), std::string::npos);
    o.args = {"--version"};
    r = run_twn(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "TWN - Geminator V3.11s - Duplicate File Finder\n");
    // Any other host-style option keeps the DOS answer: usage, exit 1.
    o.args = {"--helpme"};
    r = run_twn(o);
    EXPECT_EQ(r.exit_code, 1);
    o.args = {"/d=C", "--version"};
    r = run_twn(o);
    EXPECT_EQ(r.exit_code, 1);
}

// The settings file cannot be written where the rules find it (a read-only
// TWN.SAV): the per-user file is used, starting as a copy of it.
TEST(HostOptions, PerUserSettingsWhenTheFoundOneCannotBeWritten) {
    TempTree t;
    t.mkdir("c");
    t.write("c/A.TXT", "x");
    const std::string ro = t.write("ro/TWN.SAV", read_host(dist_file("TWN.SAV")));
    chmod(ro.c_str(), 0444);
    auto batch = [&](std::vector<std::string> env) {
        TwnOptions o;
        o.args = {"/d=C", "/lw=C:\\LIST.TXT"};
        o.cwd = t.path + "/c";
        o.env = {"TWNDRIVES=C=" + t.path + "/c;Z=/", "TWNCFG=" + t.path + "/ro"};
        for (auto& e : env)
            o.env.push_back(e);
        TwnRun r = run_twn(o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return t.read("c/list.txt");
    };
    std::string list = batch({"XDG_CONFIG_HOME=" + t.path + "/xdg", "HOME=" + t.path + "/home"});
    EXPECT_EQ(t.read("xdg/twn/twn.sav"), read_host(dist_file("TWN.SAV")));
    EXPECT_FALSE(t.exists("home/.config"));
    EXPECT_NE(list.find("  7ZIP\n"), std::string::npos) << list;

    // Without XDG_CONFIG_HOME (or with a relative one): ~/.config/twn.
    batch({"XDG_CONFIG_HOME=relative", "HOME=" + t.path + "/home"});
    EXPECT_EQ(t.read("home/.config/twn/twn.sav"), read_host(dist_file("TWN.SAV")));

    // A per-user file that is there is the user's: used, never replaced.
    settings_file::write_settings(t, {settings_file::unzip_definition()}, "xdg/twn/twn.sav");
    const std::string mine = t.read("xdg/twn/twn.sav");
    list = batch({"XDG_CONFIG_HOME=" + t.path + "/xdg"});
    EXPECT_EQ(t.read("xdg/twn/twn.sav"), mine);
    EXPECT_NE(list.find("enabled:\n\n  ZIP\n\n"), std::string::npos) << list;
    EXPECT_EQ(t.read("ro/TWN.SAV"), read_host(dist_file("TWN.SAV")));
}

// An installed tree: PREFIX/bin/twn with a TWN.SAV there that is neither
// writable nor a settings file; the first per-user file is the
// distribution's PREFIX/lib/twn/TWN.SAV.
TEST(HostOptions, PerUserSettingsStartFromTheInstalledDistribution) {
    TempTree t;
    t.mkdir("c");
    t.write("c/A.TXT", "x");
    ASSERT_TRUE(host_run(t.path, "mkdir -p prefix/bin prefix/lib/twn && cp '" +
                                     std::string(std::getenv("TWN_BUILD_DIR")) +
                                     "/twn' prefix/bin/twn && cp '" + dist_file("TWN.SAV") +
                                     "' prefix/lib/twn/TWN.SAV"));
    const std::string bad = t.write("prefix/bin/TWN.SAV", "short");
    chmod(bad.c_str(), 0444);
    TwnOptions o;
    o.program = t.path + "/prefix/bin/twn";
    o.args = {"/d=C", "/lw=C:\\LIST.TXT"};
    o.cwd = t.path + "/c";
    o.env = {"TWNDRIVES=C=" + t.path + "/c;Z=/", "XDG_CONFIG_HOME=" + t.path + "/xdg",
             "PATH=/usr/bin:/bin"};
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(t.read("xdg/twn/twn.sav"), read_host(dist_file("TWN.SAV")));
    EXPECT_EQ(t.read("prefix/bin/TWN.SAV"), "short");
}
