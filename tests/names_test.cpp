// Whole-program tests of the names the host holds: the name modes compare
// host names (ignoring case) while the rows show DOS names, the host path
// of a row is on view under the screen or on the H key, and the JSON list
// of a batch run carries both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/run_twn.h"
#include "tests/support/list_file.h"
#include "tests/support/settings_file.h"
#include "tests/support/tmux_session.h"
#include "tests/support/host_screen.h"
#include "twn/archive/archive.h"

namespace {

using namespace host_screen;

using namespace settings_file;
using Groups = std::set<std::set<std::string>>;

// C: holds two long names that share an alias, three spellings of one
// name, a name that shares its first three letters with the first two, a
// PHOTO.JPG on disk and a ZIP whose member photo.jpg is read directly; two
// PATH directories hold programs whose long names share an alias, and one
// program under two spellings. W: is the working disk.
struct Tree {
    TempTree t;
    bool zip = false;
    Tree() {
        t.write("c/a/Holiday photo.jpg", "photo of the beach");
        t.write("c/b/Holiday budget.jpg", "a budget");
        t.write("c/x/notes.txt", "one");
        t.write("c/y/NOTES.txt", "two");
        t.write("c/z/Notes.TXT", "three");
        t.write("c/h/HOLLOW.TXT", "hollow");
        t.write("c/disk/PHOTO.JPG", "a photo");
        t.mkdir("w");
        t.write("c/bin1/dpkg-parsechangelog", "#!/bin/sh\n");
        t.write("c/bin2/dpkg-preconfigure", "#!/bin/sh\n");
        t.write("c/bin1/tool", "#!/bin/sh\n");
        t.write("c/bin2/TOOL", "#!/bin/sh\n");
        for (const char* p : {"c/bin1/dpkg-parsechangelog", "c/bin2/dpkg-preconfigure",
                              "c/bin1/tool", "c/bin2/TOOL"})
            chmod((t.path + "/" + p).c_str(), 0755);
        if (have("zip") && have("unzip") && have("7z")) {
            t.write("c/arc/photo.jpg", "a photo");
            zip = std::system(("cd '" + t.path + "/c/arc' && zip -q -D T.ZIP photo.jpg && " +
                               "rm photo.jpg")
                                  .c_str()) == 0;
            ArchiveDefinition d = unzip_definition();
            d.direct_access = 1;
            write_settings(t, {d});
        } else {
            write_settings(t, {});
        }
    }
    std::string host(const std::string& rel) const { return t.path + "/" + rel; }
    // Z: is the host root, so that the archivers on the host PATH have DOS
    // names; the Dos Path mode gets only the two PATH directories of C:.
    TwnOptions options(std::vector<std::string> args, std::string script = "",
                       bool host_path = true) const {
        TwnOptions o;
        o.args = std::move(args);
        o.cwd = t.path + "/c";
        const char* host = std::getenv("PATH");
        o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w;Z=/", "TWNCFG=" + t.path + "/cfg",
                 "PATH=" + t.path + "/c/bin1:" + t.path + "/c/bin2" +
                     (host_path && host ? ":" + std::string(host) : "")};
        o.script = std::move(script);
        return o;
    }
    TwnOptions batch(const char* mode, std::vector<std::string> more) const {
        std::vector<std::string> args = {"/d=c", "/w=w", std::string("/m=") + mode};
        args.insert(args.end(), more.begin(), more.end());
        return options(args, "", std::string(mode) != "path");
    }
};

bool in_a_group(const Groups& g, const std::string& path) {
    for (const auto& group : g)
        if (group.count(path)) return true;
    return false;
}

const std::set<std::string>* group_of(const Groups& g, const std::string& path) {
    for (const auto& group : g)
        if (group.count(path)) return &group;
    return nullptr;
}

// A JSON list read by a real JSON parser: each file as "dos_path|host_path|
// size|date time|archive member" on a line, groups separated by an empty
// line; the first line holds the list's mode and the modes of its groups.
std::string parse_json(const std::string& file) {
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "modes=set(g['mode'] for g in d['groups'])\n"
        "print(d['mode'], d['program'], d['version'], ','.join(sorted(modes)))\n"
        "for g in d['groups']:\n"
        "  for f in g['files']:\n"
        "    a=f['archive']\n"
        "    print('|'.join([f['dos_path'],f['host_path'],str(f['size']),\n"
        "      f['date']+' '+f['time'],a['member'] if a else '']))\n"
        "  print()\n";
    const std::string cmd = "python3 -c \"$TWN_PY\" '" + file + "' 2>&1";
    setenv("TWN_PY", script.c_str(), 1);
    int status = 0;
    const std::string out = tmux_test::run_output(cmd, &status);
    return status == 0 ? out : "PARSE FAILED: " + out;
}

struct JsonFile {
    std::string dos_path, host_path, size, stamp, member;
};

Groups json_groups(const std::string& parsed, std::vector<JsonFile>* files, bool sizes = false) {
    Groups groups;
    std::istringstream in(parsed);
    std::string line;
    std::getline(in, line); // the heading line
    std::set<std::string> group;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!group.empty()) groups.insert(group);
            group.clear();
            continue;
        }
        JsonFile f;
        std::istringstream fields(line);
        std::getline(fields, f.dos_path, '|');
        std::getline(fields, f.host_path, '|');
        std::getline(fields, f.size, '|');
        std::getline(fields, f.stamp, '|');
        std::getline(fields, f.member, '|');
        group.insert(f.dos_path + (sizes ? "|" + f.size : ""));
        files->push_back(f);
    }
    return groups;
}

} // namespace

TEST(HostNames, NameModesCompareTheHostNames) {
    if (!have("python3")) GTEST_SKIP() << "python3 missing";
    Tree tree;
    TwnRun r = run_twn(tree.batch("name", {"/lw=C:\\LIST.TXT"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string list = tree.t.read("c/list.txt");
    const Groups g = list_file::groups(list);
    // One alias for two different names makes no group ...
    EXPECT_FALSE(in_a_group(g, "C:\\A\\HOLIDA~1.JPG")) << list;
    EXPECT_FALSE(in_a_group(g, "C:\\B\\HOLIDA~1.JPG")) << list;
    // ... and three spellings of one name are one group, shown by DOS names.
    const std::set<std::string> notes = {"C:\\X\\NOTES.TXT", "C:\\Y\\NOTES.TXT",
                                         "C:\\Z\\NOTES.TXT"};
    EXPECT_TRUE(g.count(notes)) << list;
    if (tree.zip) {
        // The member keeps its stored case on the row and matches the disk file.
        const std::set<std::string> photo = {"C:\\DISK\\PHOTO.JPG", "C:\\ARC\\T.ZIP\\photo.jpg"};
        EXPECT_TRUE(g.count(photo)) << list;
    }

    // Name 3: the first three letters of the host names.
    r = run_twn(tree.batch("n3", {"/lw=C:\\LIST.TXT"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const Groups g3 = list_file::groups(tree.t.read("c/list.txt"));
    const auto* hol = group_of(g3, "C:\\H\\HOLLOW.TXT");
    ASSERT_NE(hol, nullptr) << tree.t.read("c/list.txt");
    EXPECT_EQ(*hol, (std::set<std::string>{"C:\\A\\HOLIDA~1.JPG", "C:\\B\\HOLIDA~1.JPG",
                                           "C:\\H\\HOLLOW.TXT"}));
}

TEST(HostNames, DosPathComparesTheProgramsHostNames) {
    Tree tree;
    const TwnRun r = run_twn(tree.batch("path", {"/lw=C:\\LIST.TXT"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string list = tree.t.read("c/list.txt");
    const Groups g = list_file::groups(list);
    // Both long names are DPKG-P~1 in their directories: not one program.
    EXPECT_FALSE(in_a_group(g, "C:\\BIN1\\DPKG-P~1")) << list;
    EXPECT_FALSE(in_a_group(g, "C:\\BIN2\\DPKG-P~1")) << list;
    EXPECT_TRUE(g.count({"C:\\BIN1\\TOOL", "C:\\BIN2\\TOOL"})) << list;
}

TEST(HostNames, JsonListMatchesTheTextListAndIsWrittenOver) {
    if (!have("python3")) GTEST_SKIP() << "python3 missing";
    Tree tree;
    TwnRun r = run_twn(tree.batch("name", {"/lw=C:\\LIST.TXT", "/j=C:\\OUT\\LIST.JSN"}));
    ASSERT_EQ(r.exit_code, 1) << "no directory OUT: refused before the run\n" << r.err;
    EXPECT_NE(r.err.find("Bad output filename."), std::string::npos) << r.err;

    r = run_twn(tree.batch("name", {"/lw=C:\\LIST.TXT", "/j=C:\\LIST.JSN"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string list = tree.t.read("c/list.txt");
    std::string parsed = parse_json(tree.host("c/list.jsn"));
    ASSERT_EQ(parsed.rfind("PARSE FAILED", 0), std::string::npos) << parsed;
    EXPECT_EQ(parsed.substr(0, parsed.find('\n')), "name TWN 3.11s name");
    std::vector<JsonFile> files;
    const Groups from_json = json_groups(parsed, &files, true);
    EXPECT_EQ(from_json, list_file::groups(list, nullptr, true)) << parsed << list;
    bool saw_notes = false, saw_member = false;
    for (const JsonFile& f : files) {
        if (f.dos_path == "C:\\Y\\NOTES.TXT") {
            saw_notes = true;
            EXPECT_EQ(f.host_path, tree.host("c/y/NOTES.txt"));
            EXPECT_EQ(f.size, "3");
            EXPECT_EQ(f.stamp.size(), 19u) << f.stamp; // YYYY-MM-DD HH:MM:SS
            EXPECT_EQ(f.member, "");
        }
        if (f.dos_path == "C:\\ARC\\T.ZIP\\photo.jpg") {
            saw_member = true;
            EXPECT_EQ(f.host_path, tree.host("c/arc/T.ZIP"));
            EXPECT_EQ(f.member, "photo.jpg");
        }
    }
    EXPECT_TRUE(saw_notes) << parsed;
    EXPECT_EQ(saw_member, tree.zip) << parsed;

    // Alone: a batch run of its own that writes over the JSON list and
    // leaves the text list alone.
    r = run_twn(tree.batch("length", {"/j=C:\\LIST.JSN"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(tree.t.read("c/list.txt"), list);
    parsed = parse_json(tree.host("c/list.jsn"));
    ASSERT_EQ(parsed.rfind("PARSE FAILED", 0), std::string::npos) << parsed;
    EXPECT_EQ(parsed.substr(0, parsed.find('\n')), "length TWN 3.11s length");
    files.clear();
    const Groups by_length = json_groups(parsed, &files);
    // "one" and "two" are 3 bytes long, "three" is not.
    const auto* three_bytes = group_of(by_length, "C:\\X\\NOTES.TXT");
    ASSERT_NE(three_bytes, nullptr) << parsed;
    EXPECT_EQ(*three_bytes, (std::set<std::string>{"C:\\X\\NOTES.TXT", "C:\\Y\\NOTES.TXT"}));

    // No drive that can be scanned: a failure, and no JSON list that would
    // read as "no duplicates".
    TwnOptions none = tree.batch("name", {"/j=C:\\EMPTY.JSN"});
    none.args[0] = "/d=q";
    r = run_twn(none);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_FALSE(std::ifstream(tree.host("c/empty.jsn")).good());
}

// The host path in view on the headless screen: under a screen of 100 x 30
// for the bar, the drive windows and the viewer; on the H key at 80 x 25.
TEST(HostNames, HostPathUnderTheScreenAndOnTheKey) {
    Tree tree;
    TwnOptions o = tree.options({"/d=c", "/w=w", "/m=name"},
                                "F5 @status Down @status F2 @status Esc F10 @status Esc "
                                "@status Home H @screen Alt-X Y");
    o.env.push_back("TWN_HEADLESS_SIZE=100x30");
    TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(r.statuses.size(), 5u);
    // The first group is the three NOTES.TXT.
    const std::set<std::string> first = {tree.host("c/x/notes.txt"), tree.host("c/y/NOTES.txt"),
                                         tree.host("c/z/Notes.TXT")};
    EXPECT_TRUE(first.count(r.statuses[0])) << r.statuses[0];
    EXPECT_TRUE(first.count(r.statuses[1])) << r.statuses[1];
    EXPECT_NE(r.statuses[0], r.statuses[1]);
    EXPECT_EQ(r.statuses[2], tree.host("c")); // the drive window: C:'s directory
    EXPECT_EQ(r.statuses[3], r.statuses[1]);  // the viewer names the file it shows
    EXPECT_EQ(r.statuses[4], r.statuses[1]);  // back in the list: the bar's file
    ASSERT_FALSE(r.screens.empty());
    EXPECT_NE(r.screens.back().find(r.statuses[0]), std::string::npos) << r.screens.back();

    // 80 x 25: nothing under the screen, the H key tells it in a box.
    o = tree.options({"/d=c", "/w=w", "/m=name"}, "F5 @status H @screen Alt-X Y");
    r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(r.statuses.size(), 1u);
    EXPECT_EQ(r.statuses[0], "");
    ASSERT_EQ(r.screens.size(), 1u);
    const std::string& screen = r.screens[0];
    bool shown = false;
    for (const std::string& p : first)
        shown =
            shown || screen.find(p.size() <= 60 ? p : p.substr(p.size() - 57)) != std::string::npos;
    EXPECT_TRUE(shown) << screen;
}

// A name that turns the line around (U+202E, right-to-left override) or
// hides characters never reaches the terminal as it is: the line under the
// screen shows the placeholder in its place.
TEST(HostNames, InvisibleFormattingCharactersShowAsThePlaceholder) {
    TempTree t;
    t.mkdir("w");
    t.write("c/a/photo\u202Egpj.exe", "same");
    t.write("c/b/photo\u202Egpj.exe", "same");
    TwnOptions o;
    o.args = {"/d=c", "/w=w"};
    o.env = {"TWNDRIVES=C=" + t.path + "/c;W=" + t.path + "/w", "TWNCFG=W:\\",
             "TWN_HEADLESS_SIZE=100x30"};
    o.script = "F5 @status Alt-X Y";
    const TwnRun r = run_twn(o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.statuses.size(), 1u);
    EXPECT_EQ(r.statuses[0].find("\u202E"), std::string::npos) << r.statuses[0];
    EXPECT_NE(r.statuses[0].find("/photo\uFFFDgpj.exe"), std::string::npos) << r.statuses[0];
}

TEST(HostNames, TmuxShowsTheHostPathUnderTheScreen) {
    using namespace tmux_test;
    if (!have_tmux()) GTEST_SKIP() << "no tmux";
    TempTree t;
    t.write("c/one/My Holiday Notes.txt", "same");
    t.write("c/two/my holiday notes.TXT", "same");
    const std::string command = "cd " + quote(t.path + "/c") + " && env TERM=xterm-256color " +
                                quote("TWNDRIVES=C=" + t.path + "/c") + " 'TWNCFG=C:\\' " +
                                quote(twn_binary()) + "; echo TWNEXIT=$?; sleep 120";
    {
        Tmux tmux(command, 100, 30);
        ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
        tmux.keys("F5");
        ASSERT_TRUE(tmux.wait_for("MYHOLI~1.TXT")) << tmux.capture();
        const std::string one = t.path + "/c/one/My Holiday Notes.txt";
        const std::string two = t.path + "/c/two/my holiday notes.TXT";
        ASSERT_TRUE(tmux.wait_for(t.path + "/c/")) << tmux.capture();
        // On the row under the 25 rows of the screen, the bar's file.
        auto row_26 = [&] {
            std::istringstream rows(tmux.capture());
            std::string row;
            for (int i = 0; i <= 25 && std::getline(rows, row); ++i) {
            }
            return row;
        };
        const std::string first = row_26();
        ASSERT_TRUE(first == one || first == two) << tmux.capture();
        tmux.keys("Down");
        ASSERT_TRUE(tmux.wait_for(first == one ? two : one)) << tmux.capture();
        EXPECT_EQ(row_26(), first == one ? two : one);
        tmux.keys("M-x");
        ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
        tmux.keys("y");
        ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
        // The line goes with the program: the exit text holds no host path.
        EXPECT_EQ(tmux.capture().find("/c/two/my holiday"), std::string::npos) << tmux.capture();
    }
    {
        Tmux tmux(command, 80, 25);
        ASSERT_TRUE(tmux.wait_for("Scan Stats")) << tmux.capture();
        tmux.keys("F5");
        ASSERT_TRUE(tmux.wait_for("MYHOLI~1.TXT")) << tmux.capture();
        EXPECT_EQ(tmux.capture().find("My Holiday Notes.txt"), std::string::npos);
        tmux.keys("h");
        ASSERT_TRUE(tmux.wait_for("My Holiday Notes.txt")) << tmux.capture();
        tmux.keys("Down");
        ASSERT_TRUE(tmux.wait_for("My Holiday Notes.txt", false)) << tmux.capture();
        tmux.keys("M-x");
        ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
        tmux.keys("y");
        ASSERT_TRUE(tmux.wait_for("TWNEXIT=0")) << tmux.capture();
    }
}
