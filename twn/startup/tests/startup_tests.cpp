// Unit tests of the start-up module: options, masks, the settings path, the
// drive table and the key queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "twn/report/report.h"
#include "twn/startup/startup.h"
#include "winlib/winlib.h"
#include "tests/support/cases.h"

namespace {

// A small fixture of three drives C:, D:, E: (and a mapping for A: that the
// layer must ignore); the host working directory is C:\WORK.
class DriveFixture : public ::testing::Test {
  protected:
    // The environment and the host working directory are set before dos_init, and reset_program
    // comes last because it asks the DOS layer for the current drive and builds the drive table
    // from it.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template is a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/twn_startup_XXXXXX";
        root_ = mkdtemp(tmpl);
        // mkdir makes one level at a time, so a parent stands in the list before its children.
        for (const char* d : {"/a", "/c", "/c/work", "/c/work/sub", "/d", "/d/x", "/e"})
            ::mkdir((root_ + d).c_str(), 0755);
        // The old directory is kept so that TearDown can leave the tree before deleting it.
        getcwd(old_cwd_, sizeof old_cwd_);
        chdir((root_ + "/c/work").c_str());
        const std::string drives =
            "A=" + root_ + "/a;C=" + root_ + "/c;D=" + root_ + "/d;E=" + root_ + "/e";
        setenv("TWNDRIVES", drives.c_str(), 1);
        dos_init();
        reset_program();
    }
    void TearDown() override {
        // The process steps out first, so that it is not left standing in a removed directory for
        // the next test.
        chdir(old_cwd_);
        unsetenv("TWNDRIVES");
        // Deleting an entry needs a writable directory, so write permission is given back before
        // rm runs.
        std::string cmd = "chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Table tests call this between rows without a new dos_init, so the drive mapping stays while
    // the options start afresh. The order matters: start_disk is read after the state is cleared,
    // and working_disk is copied from it, which gives 2 (C:) in this fixture.
    static void reset_program() {
        reset_program_state();
        // Of several "/j=" options the first one counts, so a name left over from an earlier run
        // must not survive into the next.
        g_report = ReportState{};
        dos_set_critical_flag(&g_state.critical_error);
        g_state.start_disk = uint8_t(dos_get_drive());
        build_drive_table();
        g_state.working_disk = g_state.start_disk;
    }
    // rel has no leading slash: "c/work/new.twn" becomes root_ + "/c/work/new.twn".
    std::string host(const std::string& rel) const { return root_ + "/" + rel; }
    // The temporary stream is closed at the end of the statement, so the one-byte file is complete
    // when this returns. An existing file is cut to that one byte.
    void write_file(const std::string& rel) const { std::ofstream(host(rel)) << "x"; }

    std::string root_;
    char old_cwd_[4096] = {};
};

// The letters come out in drive order whatever order the option gave them. A selected drive need
// not be available: "/d=q" gives "Q".
std::string selected_letters() {
    std::string s;
    for (int d = 0; d < 26; ++d)
        if (g_drives.flags[d] & DRIVE_SELECTED) s += char('A' + d);
    return s;
}

// Reading empties the queue, so a comparison with the result covers the whole sequence, surplus
// keys included, and the next run starts with none waiting.
std::vector<uint16_t> drain_queue() {
    std::vector<uint16_t> keys;
    uint16_t k;
    while (dequeue_key(&k))
        keys.push_back(k);
    return keys;
}

// The key sequence expected of a batch run that writes a text list. name is in upper case, as the
// parser leaves it; answer is 0 for a new file, else 'A' (append) or 'W' (write over). For
// "OLD.TWN" and 'A' that makes 2 + 7 + 1 + 1 + 3 + 1 = 15 keys.
std::vector<uint16_t> batch_keys(const std::string& name, char answer) {
    std::vector<uint16_t> keys{KEY_F5, KEY_F9};
    for (char c : name)
        keys.push_back(uint8_t(c));
    keys.push_back(KEY_ENTER);
    if (answer) keys.push_back(uint8_t(answer));
    keys.insert(keys.end(), {KEY_ESC, KEY_ESC, KEY_ESC, KEY_ALT_X});
    return keys;
}

// check_options changes its arguments in place, so each one needs a writable buffer of its own;
// store owns them until the call returns.
OptionOutcome run_options(std::vector<std::string> args) {
    std::vector<std::string> store{"TWN"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken once store is full: a growing vector moves its strings, and the text
    // of a short string may lie inside the string object itself.
    for (auto& s : store)
        argv.push_back(s.data());
    return check_options(int(argv.size()), argv.data());
}

// ------------------------------------------------------------------ options

struct OptionCase {
    std::vector<std::string> args;
    const char* message; // nullptr: parsed; "" usage without message
    // From here on the defaults are the values that reset_program leaves, so a row spells out just
    // the fields its options change.
    int mode = 0;
    const char* mask = "*.*";
    const char* selected = "C";
    // A drive number with 0 for A:. The 2 is the start drive and also means that no working disk
    // was named.
    int working = 2;
};

const char* const SYN_D = "Syntax error in '/d=' option.";
const char* const SYN_W = "Syntax error in '/w=' option.";
const char* const SYN_F = "Syntax error in '/f=' option.";
const char* const SYN_M = "Syntax error in '/m=' option.";
// One message serves both list options, "/la=" and "/lw=".
const char* const SYN_L = "Syntax error in '/l(a/w)=' option.";
const char* const SYN_J = "Syntax error in '/j=' option.";
// This needs the "=" to be present: "/f=" has an empty, bad mask, while "/f" alone is a syntax
// error.
const char* const BAD_MASK = "Bad filename mask in '/f=' option.";
// For a letter without a usable drive, such as "/w=q"; "/w=1" holds no letter and is a syntax
// error instead.
const char* const NO_DISK = "Disk specified by '/w=' unavailable.";

// When an option is repeated, the first accepted one wins: "/d=de" then "/d=c" leaves DE. A list
// without letters, such as "/d=123", leaves the selection at C. The name modes count from 5, so
// "/m=n4x" gives 4 + 4 = 8 and "/m=n11" gives 15, while "/m=n12" gives 0 and "/m=n13" is refused.
const OptionCase OPTION_CASES[] = {
    {{}, nullptr},
    {{""}, nullptr}, // the emptied "/mono"
    {{"/m=name"}, nullptr, 0},
    {{"/M=Length"}, nullptr, 1},
    {{"/m=fastalias"}, nullptr, 2},
    {{"/m=FULLALIAS"}, nullptr, 3},
    {{"/m=path"}, nullptr, 4},
    {{"/m=n1"}, nullptr, 5},
    {{"/m=n11"}, nullptr, 15},
    {{"/m=n12"}, nullptr, 0},
    {{"/m=n4x"}, nullptr, 8},
    {{"/m=length", "/m=path"}, nullptr, 1},
    {{"/m=length", "/m=bogus"}, nullptr, 1}, // a later one counts only up to "="
    {{"/m=n0"}, SYN_M},
    {{"/m=n13"}, SYN_M},
    {{"/m=n"}, SYN_M},
    {{"/m=names"}, SYN_M},
    {{"/m"}, SYN_M},
    {{"/mono"}, SYN_M}, // a second "/mono" reaches the parser
    {{"/d=de"}, nullptr, 0, "*.*", "DE"},
    {{"/d=D,E;"}, nullptr, 0, "*.*", "DE"},
    {{"/d="}, nullptr, 0, "*.*", "C"},
    {{"/d=123"}, nullptr, 0, "*.*", "C"},
    {{"/d=a"}, nullptr, 0, "*.*", "A"},
    {{"/d=q"}, nullptr, 0, "*.*", "Q"},
    {{"/d=de", "/d=c"}, nullptr, 0, "*.*", "DE"},
    {{"/d"}, SYN_D},
    {{"/d=c", "/dc"}, SYN_D},
    {{"/w=d"}, nullptr, 0, "*.*", "C", 3},
    {{"/w=E:"}, nullptr, 0, "*.*", "C", 4},
    {{"/w=d", "/w=1"}, nullptr, 0, "*.*", "C", 3},
    {{"/w=1"}, SYN_W},
    {{"/w="}, SYN_W},
    {{"/w"}, SYN_W},
    {{"/w=a"}, NO_DISK},
    {{"/w=q"}, NO_DISK},
    {{"/f=*.exe"}, nullptr, 0, "*.EXE"},
    {{"/f=readme"}, nullptr, 0, "README"},
    {{"/f=*.exe", "/f=*.com"}, nullptr, 0, "*.EXE"},
    {{"/f=a+b.txt"}, BAD_MASK},
    {{"/f=c:*.*"}, BAD_MASK},
    {{"/f="}, BAD_MASK},
    {{"/f=abcdefgh.txtx"}, BAD_MASK}, // longer than the 12-character field
    {{"/f"}, SYN_F},
    {{"/lx=a"}, SYN_L},
    {{"/la"}, SYN_L},
    {{"/l=a"}, SYN_L},
    {{"/lw=c:"}, "Bad output filename."},
    {{"/lw="}, "Bad output filename."},
    {{"/lw=*.twn"}, "Bad output filename."},
    {{"/lw=" + std::string(50, 'a') + "\\b.twn"}, "Bad output filename."}, // 57 characters
    {{"/j"}, SYN_J},
    {{"/jx=a"}, SYN_J},
    {{"/j="}, "Bad output filename."},
    {{"/j=c:"}, "Bad output filename."},
    {{"/j=*.json"}, "Bad output filename."},
    {{"/j=nodir\\list.jsn"}, "Bad output filename."},
    // The JSON list and the list file must be two files.
    {{"/lw=list.twn", "/j=list.twn"}, "Bad output filename."},
    {{"/j=C:\\WORK\\LIST.TWN", "/la=list.twn"}, "Bad output filename."},
    {{"list.twn"}, ""},
    {{"/x"}, ""},
    {{"-d=c"}, ""},
    {{"/"}, ""},
    {{"/m=name", "bad"}, ""},
};

TEST_F(DriveFixture, OptionTable) {
    for (const OptionCase& c : OPTION_CASES) {
        std::string label;
        for (auto& a : c.args)
            label += a + " ";
        SCOPED_TRACE(label);
        reset_program();
        const OptionOutcome o = run_options(c.args);
        // A refused row ends here: what the options before the error left in g_state is not
        // checked.
        if (c.message) {
            EXPECT_EQ(o.status, OptionStatus::USAGE);
            EXPECT_STREQ(o.message, c.message);
            continue;
        }
        EXPECT_EQ(o.status, OptionStatus::OK) << o.message;
        EXPECT_EQ(g_state.scan_mode, c.mode);
        EXPECT_STREQ(g_state.scan_mask, c.mask);
        EXPECT_EQ(selected_letters(), c.selected);
        EXPECT_EQ(g_state.working_disk, c.working);
        // This derivation holds because no parsed row names C: with "/w="; such a row would need
        // an expected value of its own.
        EXPECT_EQ(g_state.working_disk_explicit, c.working != 2 ? 1 : 0);
        EXPECT_EQ(g_state.batch_mode, 0);
        // Rows with a valid list file are kept out of this table, since they would queue the keys
        // of a batch run.
        EXPECT_FALSE(key_queue_waiting());
    }
}

// The parser keeps the mask as given in scan_mask and, next to it, a padded pattern for the name
// and the extension, where "*" has become question marks.
TEST_F(DriveFixture, MaskOptionSetsExpandedPatterns) {
    ASSERT_EQ(run_options({"/f=*.exe"}).status, OptionStatus::OK);
    EXPECT_STREQ(g_state.mask_name, "????????");
    EXPECT_STREQ(g_state.mask_ext, "EXE");
    EXPECT_EQ(g_state.mask_matches_all, 0);
    // The first "/f=" of one command line counts, so the second mask is tried as a new run from
    // the default state.
    reset_program();
    ASSERT_EQ(run_options({"/f=????????.???"}).status, OptionStatus::OK);
    EXPECT_EQ(g_state.mask_matches_all, 1);
}

TEST_F(DriveFixture, BatchModeQueuesTheKeysOfAScan) {
    // A new list file: tested by creating and deleting it.
    ASSERT_EQ(run_options({"/m=length", "/lw=new.twn"}).status, OptionStatus::OK);
    EXPECT_EQ(g_state.batch_mode, 1);
    EXPECT_EQ(drain_queue(), batch_keys("NEW.TWN", 0));
    // The trial file must be gone again, otherwise the run itself would find an existing file and
    // the queued keys would lack its answer.
    EXPECT_FALSE(std::ifstream(host("c/work/new.twn")).good());

    // An existing file: the append or write-over answer follows the name.
    write_file("c/work/old.twn");
    reset_program();
    ASSERT_EQ(run_options({"/la=old.twn"}).status, OptionStatus::OK);
    EXPECT_EQ(drain_queue(), batch_keys("OLD.TWN", 'A'));
    reset_program();
    // The first list option decides both the name and the answer: 'W' from "/lw=", with the later
    // "/la=other" ignored.
    ASSERT_EQ(run_options({"/lw=old.twn", "/la=other"}).status, OptionStatus::OK);
    EXPECT_EQ(drain_queue(), batch_keys("OLD.TWN", 'W'));
    // Parsing just queues the answer, so an existing list is still there afterwards.
    EXPECT_TRUE(std::ifstream(host("c/work/old.twn")).good());
}

TEST_F(DriveFixture, JsonListAloneRunsABatchOfItsOwn) {
    // Alone: a scan and the exit; the name is kept as a full path, tested
    // by creating and deleting the file.
    ASSERT_EQ(run_options({"/j=out.jsn"}).status, OptionStatus::OK);
    EXPECT_EQ(g_state.batch_mode, 1);
    // Without a text list there is no F9, name or Enter: the scan is followed directly by the exit
    // key.
    EXPECT_EQ(drain_queue(), (std::vector<uint16_t>{KEY_F5, KEY_ALT_X}));
    EXPECT_STREQ(g_report.json_name, "C:\\WORK\\OUT.JSN");
    EXPECT_FALSE(std::ifstream(host("c/work/out.jsn")).good());

    // With a text list: the list's keys only; only the first "/j=" counts.
    reset_program();
    ASSERT_EQ(run_options({"/j=d:\\x\\a.jsn", "/lw=list.twn", "/j=b.jsn"}).status,
              OptionStatus::OK);
    // The text list brings its own key sequence, and the JSON name adds no key to it.
    EXPECT_EQ(drain_queue(), batch_keys("LIST.TWN", 0));
    EXPECT_STREQ(g_report.json_name, "D:\\X\\A.JSN");

    // An existing read-only file is refused as a list file is.
    write_file("c/work/ro.jsn");
    ASSERT_EQ(dos_set_attr("C:\\WORK\\RO.JSN", DOS_ATTR_READONLY), 0);
    reset_program();
    const OptionOutcome o = run_options({"/j=ro.jsn"});
    EXPECT_EQ(o.status, OptionStatus::USAGE);
    EXPECT_STREQ(o.message, "RO.JSN is a Read-only File.");
    EXPECT_EQ(g_state.batch_mode, 0);
    // A refused name is not kept, so no later step can take it for an accepted list.
    EXPECT_STREQ(g_report.json_name, "");
}

TEST_F(DriveFixture, BatchListFileThatCannotBeWritten) {
    // A directory, a read-only file (the attribute, not a failing write: CI
    // runs as root), and a long directory name whose message stands alone.
    ::mkdir(host("c/work/sub").c_str(), 0755);
    write_file("c/work/ro.twn");
    ASSERT_EQ(dos_set_attr("C:\\WORK\\RO.TWN", DOS_ATTR_READONLY), 0);
    // The parents come first again. The last two names are 8 + 1 + 8 + 1 + 9 = 27 and 28
    // characters long, one on each side of the limit where the message changes from the usage form
    // to standing alone.
    for (const char* d :
         {"/c/work/abcdefgh", "/c/work/abcdefgh/abcdefgh", "/c/work/abcdefgh/abcdefgh/abcdefg.a",
          "/c/work/abcdefgh/abcdefgh/abcdefgh.a"})
        ::mkdir((root_ + d).c_str(), 0755);

    struct Case {
        const char* arg;
        OptionStatus status;
        const char* message;
    } cases[] = {
        {"/lw=sub", OptionStatus::USAGE, "SUB is a Directory."},
        {"/la=ro.twn", OptionStatus::USAGE, "RO.TWN is a Read-only File."},
        // 27 characters: under the usage text; 28: alone.
        {"/lw=abcdefgh\\abcdefgh\\abcdefg.a", OptionStatus::USAGE,
         "ABCDEFGH\\ABCDEFGH\\ABCDEFG.A is a Directory."},
        {"/lw=abcdefgh\\abcdefgh\\abcdefgh.a", OptionStatus::MESSAGE_ONLY,
         "ABCDEFGH\\ABCDEFGH\\ABCDEFGH.A is a Directory."},
        {"/lw=nodir\\list.twn", OptionStatus::USAGE, "Bad output filename."},
    };
    for_each_case(cases, &Case::arg, [&](const Case& c) {
        reset_program();
        const OptionOutcome o = run_options({c.arg});
        EXPECT_EQ(o.status, c.status);
        EXPECT_STREQ(o.message, c.message);
        // batch_mode must stay off after a refusal, whichever form the message takes.
        EXPECT_EQ(g_state.batch_mode, 0);
    });
}

TEST_F(DriveFixture, UsageTextLineForLine) {
    const std::string text = usage_text("Syntax error in '/d=' option.");
    // rfind with position 0 can match at the very start alone, so this tests the beginning of the
    // text.
    EXPECT_EQ(text.rfind("TWN", 0), 0u);
    EXPECT_NE(text.find("Geminator V3.11s"), std::string::npos);
    EXPECT_NE(text.find("\n\n Usage: TWN [options]\n"), std::string::npos);
    EXPECT_NE(
        text.find("\n          Dos Path     /m=path              Find exectuables on the path\n"),
        std::string::npos);
    const std::string tail = "EXAMPLE : TWN /mono /d=cd /w=e /m=n4 /f=*.exe /lw=list.twn\n"
                             "\nSyntax error in '/d=' option.\n";
    // Without this stop, a text shorter than tail would make the unsigned subtraction below wrap
    // round and substr throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string plain = usage_text("");
    const std::string example = "EXAMPLE : TWN /mono /d=cd /w=e /m=n4 /f=*.exe /lw=list.twn\n";
    // An empty message adds nothing, not even a blank line: the text ends with the line end of the
    // example.
    EXPECT_EQ(plain.substr(plain.size() - example.size()), example);
    int lines = 0;
    for (char c : plain)
        lines += c == '\n';
    // Two lines for the title and the blank line after it, then 27 for the option text. Adding a
    // line to the usage text means changing this count.
    EXPECT_EQ(lines, 2 + 27);
    EXPECT_NE(plain.find("\n   /j=       - JSON list output file, written over (alone: no text "
                         "list).\n   /s=       - Shell list output file: host paths, one a line "
                         "(the same).\n\n          When"),
              std::string::npos);
}

// ------------------------------------------------------------------- masks

TEST(ExpandMask, Table) {
    // Name and extension are filled separately, up to 8 and 3 characters, and what follows a full
    // extension is not looked at. So "A.BCD.E" passes with "BCD", while in "A.B.C" the second dot
    // falls inside the extension and the mask is invalid. "README" has no dot and matches any
    // extension; "README." asks for an empty one. Lower case is invalid here, because the command
    // line is upper-cased before it reaches this function.
    struct Case {
        const char* mask;
        int result;
        const char* name;
        const char* ext;
    } cases[] = {
        {"*.*", MASK_ALL, "????????", "???"},
        {"????????.???", MASK_ALL, "????????", "???"},
        {"*", MASK_ALL, "????????", "???"},
        {"*.EXE", MASK_SELECTIVE, "????????", "EXE"},
        {"A*B.C*D", MASK_SELECTIVE, "A???????", "C??"},
        {"README", MASK_SELECTIVE, "README", "???"},
        {"README.", MASK_SELECTIVE, "README", ""},
        {".EXE", MASK_SELECTIVE, "????????", "EXE"},
        {"ABCDEFGHIJ.TXT", MASK_SELECTIVE, "ABCDEFGH", "TXT"},
        {"A.TXTX", MASK_SELECTIVE, "A", "TXT"},
        {"A.B.C", MASK_INVALID, "", ""},
        {"A.BCD.E", MASK_SELECTIVE, "A", "BCD"},
        {"A+B.TXT", MASK_INVALID, "", ""},
        {"C:*.*", MASK_INVALID, "", ""},
        {"a.txt", MASK_INVALID, "", ""},
        {"A B", MASK_INVALID, "", ""},
        {"", MASK_INVALID, "", ""},
        {"!#$%&'()", MASK_SELECTIVE, "!#$%&'()", "???"},
        {"-@^_`{}~.?9Z", MASK_SELECTIVE, "-@^_`{}~", "?9Z"},
        {"A*+.TXT", MASK_SELECTIVE, "A???????", "TXT"}, // after "*" nothing is checked
    };
    for_each_case(cases, &Case::mask, [&](const Case& c) {
        // The starting texts are markers: after an invalid mask both must still be there, which
        // shows that nothing is written to the buffers before the mask is accepted.
        char name[9] = "unset";
        char ext[4] = "un";
        EXPECT_EQ(expand_mask(c.mask, name, ext), c.result);
        if (c.result == MASK_INVALID) {
            EXPECT_STREQ(name, "unset");
            EXPECT_STREQ(ext, "un");
        } else {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(ext, c.ext);
        }
    });
}

TEST(ExpandMask, ApplyingAResult) {
    // This test has no fixture, so it sets the state to its defaults itself instead of relying on
    // an earlier test.
    g_state = ProgramState{};
    apply_mask_result("*.EXE", MASK_SELECTIVE);
    EXPECT_STREQ(g_state.scan_mask, "*.EXE");
    EXPECT_EQ(g_state.mask_matches_all, 0);
    apply_mask_result("A+B", MASK_INVALID);
    // An invalid result leaves the previous mask in force.
    EXPECT_STREQ(g_state.scan_mask, "*.EXE");
    apply_mask_result("*", MASK_ALL);
    // The mask is stored as typed, not in its expanded form.
    EXPECT_STREQ(g_state.scan_mask, "*");
    EXPECT_EQ(g_state.mask_matches_all, 1);
}

// ------------------------------------------------------------ settings path

TEST(SettingsPath, Rules) {
    // The rules apply in this order: twncfg, the directory found by the search, then the program's
    // directory, or the current directory under DOS version 0x210. A path that does not fit its
    // field passes the choice to the next rule.
    struct Case {
        const char* twncfg;
        const char* found;
        // Major version times 256 plus minor, so 0x500 is 5.0.
        uint16_t version;
        const char* program;
        const char* expected;
        // 1 tells that a rule had to be passed over, even when out then holds a usable path from a
        // later one, as in the row ending in D:\CFG\TWN.SAV. A missing program path counts the
        // same way.
        int result;
    } cases[] = {
        {"C:\\TOOLS", nullptr, 0x500, "Z:\\BIN\\TWN", "C:\\TOOLS\\TWN.SAV", 0},
        {"C:\\TOOLS\\", nullptr, 0x500, "Z:\\BIN\\TWN", "C:\\TOOLS\\TWN.SAV", 0},
        {"c:\\tools", nullptr, 0x500, nullptr, "C:\\TOOLS\\TWN.SAV", 0},
        {"C:\\", nullptr, 0x500, nullptr, "C:\\TWN.SAV", 0},
        {"C:", nullptr, 0x500, nullptr, "C:\\TWN.SAV", 0},
        {nullptr, "D:\\CFG\\", 0x500, "Z:\\BIN\\TWN", "D:\\CFG\\TWN.SAV", 0},
        {nullptr, nullptr, 0x500, "Z:\\USR\\BIN\\TWN", "Z:\\USR\\BIN\\TWN.SAV", 0},
        {nullptr, nullptr, 0x500, "TWN", "TWN\\TWN.SAV", 0},
        {nullptr, nullptr, 0x210, "Z:\\BIN\\TWN", "C:\\WORK\\TWN.SAV", 0},
        // Longer than a path field: the next rule, at last the root of the
        // current drive.
        {"C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", nullptr, 0x500,
         "Z:\\BIN\\TWN", "Z:\\BIN\\TWN.SAV", 1},
        {"C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "D:\\CFG\\", 0x500,
         "Z:\\BIN\\TWN", "D:\\CFG\\TWN.SAV", 1},
        {"C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", nullptr, 0x500,
         "Z:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\TWN", "C:\\TWN.SAV",
         1},
        {nullptr, nullptr, 0x500, nullptr, "C:\\TWN.SAV", 1},
    };
    for_each_case(cases, &Case::expected, [&](const Case& c) {
        char out[DOS_PATH_FIELD] = "";
        // The current directory is the same for each row, which is why the last resort is the root
        // of C:.
        EXPECT_EQ(make_settings_path(c.twncfg, c.found, c.version, "C:\\WORK", c.program, out),
                  c.result);
        EXPECT_STREQ(out, c.expected);
    });
}

// dos_init runs again after each change of the environment or the files, before the path is built.
// The directories used are writable, so the per-user settings file does not take over.
TEST_F(DriveFixture, SettingsPathFromTheEnvironment) {
    setenv("TWNCFG", "D:\\X\\", 1);
    dos_init();
    build_settings_path();
    EXPECT_STREQ(g_state.settings_path, "D:\\X\\TWN.SAV");
    // With or without the trailing backslash, the value must give the same path.
    setenv("TWNCFG", "D:\\X", 1);
    dos_init();
    build_settings_path();
    EXPECT_STREQ(g_state.settings_path, "D:\\X\\TWN.SAV");
    // TWNCFG comes before the search, so it has to go before the current directory can be tried.
    // TearDown does not remove it either.
    unsetenv("TWNCFG");
    // Found in the current directory.
    write_file("c/work/twn.sav");
    dos_init();
    build_settings_path();
    EXPECT_STREQ(g_state.settings_path, "C:\\WORK\\TWN.SAV");
}

TEST_F(DriveFixture, WorkingDiskFromTwndisk) {
    // A letter counts with or without what follows it. A drive that is not available ("a", "q"), a
    // digit and an empty value fall back to the start drive, 2.
    struct Case {
        const char* value;
        int disk;
    } cases[] = {{"e", 4}, {"D:\\", 3}, {"a", 2}, {"q", 2}, {"1", 2}, {"", 2}};
    for_each_case(cases, &Case::value, [&](const Case& c) {
        setenv("TWNDISK", c.value, 1);
        dos_init();
        // This puts working_disk back to 2 and clears the explicit flag, so an accepted row cannot
        // hide a failure in the next one.
        reset_program();
        choose_working_disk();
        EXPECT_EQ(g_state.working_disk, c.disk);
        EXPECT_EQ(g_state.working_disk_explicit, c.disk != 2 ? 1 : 0);
    });
    // TearDown clears TWNDRIVES alone, so this variable would otherwise reach later tests.
    unsetenv("TWNDISK");
}

// ------------------------------------------------------------- drive table

TEST_F(DriveFixture, TableFromTwndrives) {
    std::string avail;
    for (int d = 0; d < 26; ++d)
        if (g_drives.flags[d] & DRIVE_AVAILABLE) avail += char('A' + d);
    EXPECT_EQ(avail, "CDE"); // A: is mapped in TWNDRIVES but never available
    EXPECT_EQ(selected_letters(), "C");
    EXPECT_EQ(g_state.start_disk, 2);
    // saved_dir holds the full path with its drive, unlike start_dir, which leaves out the drive
    // and the leading backslash.
    EXPECT_STREQ(g_drives.saved_dir[2], "C:\\WORK");
    EXPECT_STREQ(g_drives.saved_dir[3], "D:\\");
    // The size depends on the machine that runs the test, so any value above zero will do.
    EXPECT_GT(g_drives.total_bytes[2], 0u);
    // The call returns the number of drives and closes the list with -1, here in slot 3.
    EXPECT_EQ(build_available_list(), 3);
    EXPECT_EQ(g_drives.available_list[0], 2);
    EXPECT_EQ(g_drives.available_list[2], 4);
    EXPECT_EQ(g_drives.available_list[3], -1);
    EXPECT_EQ(dos_get_drive(), 2); // the start drive is current again
}

TEST_F(DriveFixture, SelectedDriveWalk) {
    // The order of the letters does not matter: the walk below goes upwards by drive number and
    // gives D: before E:.
    select_drives("AEDQ"); // A: and Q: are selected but not available
    reset_drive_iterator();
    EXPECT_EQ(next_selected_drive(), 3);
    EXPECT_EQ(next_selected_drive(), 4);
    // 0 marks the end of the walk. It cannot be mistaken for drive A:, which is never available.
    EXPECT_EQ(next_selected_drive(), 0);
    EXPECT_EQ(next_selected_drive(), 0);
    // At the end the iterator rests one past Z:, so further calls keep returning 0.
    EXPECT_EQ(g_drives.iterator, 26);
    select_drives("A");
    // Without the reset the iterator would still be at 26, and the 0 below would say nothing about
    // A: being skipped.
    reset_drive_iterator();
    EXPECT_EQ(next_selected_drive(), 0);
}

TEST_F(DriveFixture, LogDiskMovesOneDriveToItsRootAtATime) {
    // Each drive has its own current directory: this moves D: to X while C: stays the current
    // drive.
    ASSERT_EQ(dos_chdir("D:\\X"), 0);
    char dir[DOS_PATH_FIELD];
    ASSERT_EQ(log_disk(3), 1);
    EXPECT_EQ(dos_get_drive(), 3);
    dos_getcwd(3, dir);
    // A root directory reads as an empty string, because dos_getcwd gives the path without drive
    // and leading backslash.
    EXPECT_STREQ(dir, "");
    // Logging another drive first puts the one logged before back into its directory, and only
    // then takes the new one to its root.
    ASSERT_EQ(log_disk(2), 1);
    dos_getcwd(3, dir);
    EXPECT_STREQ(dir, "X"); // D: back where it was
    dos_getcwd(2, dir);
    EXPECT_STREQ(dir, "");
    // A drive that does not exist: the previous drive stays current.
    EXPECT_EQ(log_disk(16), 0);
    EXPECT_EQ(dos_get_drive(), 2);
    // After the failure no drive counts as logged, so there is none left to be moved back later.
    EXPECT_EQ(g_drives.logged_drive, -1);
    dos_getcwd(2, dir);
    EXPECT_STREQ(dir, "WORK"); // the logged C: was moved back first
    // This goes back to the directories recorded when the drive table was built. D: was at its
    // root then and moved to X later, so it ends at the root and not in X.
    restore_drive_dirs();
    dos_getcwd(2, dir);
    EXPECT_STREQ(dir, "WORK");
    dos_getcwd(3, dir);
    EXPECT_STREQ(dir, "");
}

// --------------------------------------------------------------- key queue

TEST(KeyQueue, HoldsFiveHundredTwelveAndResetsWhenDrained) {
    // The queue is global and may still hold keys from an earlier test.
    clear_key_queue();
    // Each key's value is its position, so the last value read tells which keys were dropped:
    // those from 513 to 600.
    for (int i = 0; i < 600; ++i)
        queue_key(uint16_t(i + 1));
    EXPECT_EQ(g_key_queue.count, 512);
    uint16_t k = 0;
    ASSERT_TRUE(dequeue_key(&k));
    EXPECT_EQ(k, 1);
    queue_key(999); // dropped: the queue is still full
    // The count starts at 1 for the key already taken above; the loop must yield the other 511.
    int n = 1;
    uint16_t last = 0;
    while (dequeue_key(&k)) {
        ++n;
        last = k;
    }
    EXPECT_EQ(n, 512);
    // Neither 513 nor the late 999 was stored.
    EXPECT_EQ(last, 512);
    // Taking the last key sets both the count and the read index back to 0. That is what makes
    // room again, since taking a single key from a full queue did not.
    EXPECT_EQ(g_key_queue.count, 0);
    EXPECT_EQ(g_key_queue.read_index, 0);
    queue_key(7);
    ASSERT_TRUE(dequeue_key(&k));
    EXPECT_EQ(k, 7);
    EXPECT_FALSE(dequeue_key(&k));
}

} // namespace
