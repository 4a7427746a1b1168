// Program search and load, the environment view and exit handling.
#include "platform/tests/dos_fixture.h"
#include "tests/support/cases.h"

#include <chrono>
#include <set>
#include <csignal>
#include <sys/wait.h>

namespace {

// A child that prints its arguments one per line, its standard input, and
// a line on its standard error.
const char* kEcho = "#!/bin/sh\n"
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                    "cat\n"
                    "echo err >&2\n";

class DosExecTest : public DosTest {
  protected:
    int cap = -1;
    void SetUp() override {
        DosTest::SetUp();
        mkdir(host("c/bin").c_str(), 0755);
        write_host("c/bin/echoer", kEcho, 0755);
        setenv("PATH", (host("c/bin") + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override {
        if (cap >= 0) dos_close(cap);
        DosTest::TearDown();
    }
    // Runs a program captured, the way the runner does: rewind, cut, run.
    std::string run_captured(const char* prog, const char* tail, int* rc) {
        if (cap < 0) {
            EXPECT_EQ(dos_create("C:\\REDIR0.TWN", 0, &cap), 0);
        }
        uint32_t pos = 0;
        dos_seek(cap, 0, DOS_SEEK_SET, &pos);
        dos_truncate(cap);
        *rc = dos_exec(prog, tail, DosRunMode::CAPTURED, cap);
        return read_host("c/redir0.twn");
    }
};

TEST_F(DosExecTest, CapturedRunHasNoInputAndBothOutputsLandInTheHandle) {
    init_cd();
    int rc = -1;
    EXPECT_EQ(run_captured("ECHOER", "first second third", &rc), "first\nsecond\nthird\nerr\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(run_captured("ECHOER", "x", &rc),
              "x\nerr\n"); // a shorter run leaves only its own output
    EXPECT_EQ(rc, 0);
}

TEST_F(DosExecTest, ProgramsThatCannotStartGiveResult2) {
    write_host("c/bin/garbage", "\x01\x02\x03 not a program", 0755);
    write_host("c/bin/noexec", "#!/bin/sh\necho no\n", 0644);
    init_cd();
    int rc = -1;
    run_captured("GARBAGE", "", &rc);
    EXPECT_EQ(rc, DOS_E_FILE_NOT_FOUND);
    run_captured("NOSUCH", "", &rc);
    EXPECT_EQ(rc, DOS_E_FILE_NOT_FOUND);
    run_captured("NOEXEC", "", &rc); // a bare name must be executable
    EXPECT_EQ(rc, DOS_E_FILE_NOT_FOUND);
    run_captured("C:\\BIN\\NOEXEC", "", &rc);
    EXPECT_EQ(rc, DOS_E_FILE_NOT_FOUND);
    EXPECT_EQ(dos_exec("ECHOER", "", DosRunMode::CAPTURED, 99), DOS_E_FILE_NOT_FOUND);
}

TEST_F(DosExecTest, SearchTriesOwnPathThenPathBareComExe) {
    write_host("c/bin/tool", "#!/bin/sh\n", 0755);
    write_host("c/bin/tool.com", "#!/bin/sh\n", 0755);
    write_host("c/bin/other.com", "#!/bin/sh\n", 0755);
    write_host("c/bin/other.exe", "#!/bin/sh\n", 0755);
    write_host("c/bin/third.exe", "#!/bin/sh\n", 0755);
    write_host("c/bin/data", "", 0644);
    write_host("c/bin/data.exe", "", 0644);
    write_host("c/local", "#!/bin/sh\n", 0755);
    write_host("c/bin/local", "#!/bin/sh\n", 0755);
    init_cd();
    char out[DOS_PATH_FIELD];
    struct Case {
        const char* name;
        const char* found;
    } cases[] = {{"TOOL", "C:\\BIN\\TOOL"},
                 {"OTHER", "C:\\BIN\\OTHER.COM"},
                 {"THIRD", "C:\\BIN\\THIRD.EXE"},
                 {"DATA", "C:\\BIN\\DATA.EXE"},
                 {"other.exe", "C:\\BIN\\OTHER.EXE"},
                 {"LOCAL", "C:\\LOCAL"},
                 {"C:\\BIN\\LOCAL", "C:\\BIN\\LOCAL"},
                 {"BIN\\TOOL", "C:\\BIN\\TOOL"}};
    for_each_case(cases, &Case::name, [&](const Case& c) {
        ASSERT_EQ(dos_search_program(c.name, out), 0) << c.name;
        EXPECT_STREQ(out, c.found) << c.name;
    });
    EXPECT_NE(dos_search_program("ECHOER.COM", out), 0);
    EXPECT_NE(dos_search_program("D:\\TOOL", out), 0); // a path is not searched along PATH
    EXPECT_TRUE(dos_is_program("C:\\BIN\\TOOL"));
    EXPECT_TRUE(dos_is_program("C:\\BIN\\DATA.EXE"));
    EXPECT_FALSE(dos_is_program("C:\\BIN\\DATA"));
}

TEST_F(DosExecTest, CommandTailBecomesHostWordsWithoutAShell) {
    mkdir(host("c/my dir").c_str(), 0755);
    write_host("c/my dir/file.txt", "");
    init_cd();
    int rc = -1;
    std::string out =
        run_captured("ECHOER",
                     "C:\\MYDIR~1\\FILE.TXT d:\\New\\Deeper\\x.txt back\\slash \"two  words\" "
                     "a;b $(echo hi) 'q' `id` *.txt",
                     &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(out, host("c/my dir/file.txt") + "\n" + host("d/new/deeper/x.txt") +
                       "\nback/slash\ntwo  words\na;b\n$(echo\nhi)\n'q'\n`id`\n*.txt\nerr\n");
}

TEST_F(DosExecTest, AProgramNamedWithShellCharactersOrThroughALinkRuns) {
    write_host("c/bin/run;$(x)'me", "#!/bin/sh\necho ran weird\n", 0755);
    ASSERT_EQ(symlink("echoer", host("c/bin/viaLink").c_str()), 0);
    init_cd();
    std::vector<std::string> names = list("C:\\BIN\\*.*", 0);
    EXPECT_EQ(names, (std::vector<std::string>{"ECHOER", "RUN_$(~1"})); // the link is not listed
    int rc = -1;
    EXPECT_EQ(run_captured("C:\\BIN\\RUN_$(~1", "", &rc), "ran weird\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(run_captured("VIALINK", "hello", &rc), "hello\nerr\n");
    EXPECT_EQ(rc, 0);
    // The file's host name reaches the child as one plain word.
    EXPECT_EQ(run_captured("ECHOER", "C:\\BIN\\RUN_$(~1", &rc),
              host("c/bin/run;$(x)'me") + "\nerr\n");
    EXPECT_EQ(rc, 0);
}

TEST_F(DosExecTest, FullScreenChildStartsInTheCurrentDirectoryWithTheHostEnvironment) {
    mkdir(host("d/work").c_str(), 0755);
    write_host("c/bin/where", "#!/bin/sh\npwd > where.out\nprintf '%s' \"$PATH\" >> where.out\n",
               0755);
    init_cd();
    setenv("TWN_HEADLESS", "1", 1); // the hand-over does nothing without a terminal
    ASSERT_EQ(dos_chdir("D:\\WORK"), 0);
    ASSERT_EQ(dos_set_drive(3), 0);
    EXPECT_EQ(dos_exec("C:\\BIN\\WHERE", "", DosRunMode::FULL_SCREEN, -1), 0);
    EXPECT_EQ(read_host("d/work/where.out"), host("d/work") + "\n" + getenv("PATH"));
    EXPECT_EQ(dos_exec("NOSUCH", "", DosRunMode::SHELL, -1), DOS_E_FILE_NOT_FOUND);
}

// The start-up resolves the links of the working directory, the drive
// roots and the PATH entries together, remembering what each name on the
// way is: the view must hold what resolving each entry on its own gives,
// for links absolute, relative, through "..", chained, looping, dangling,
// to files and through other links.
TEST_F(DosExecTest, PathEntriesThroughLinksResolveAsEachOnItsOwn) {
    mkdir(host("c/tools").c_str(), 0755);
    mkdir(host("c/bin/inner").c_str(), 0755);
    mkdir(host("d/real").c_str(), 0755);
    write_host("d/file", "x");
    const std::pair<const char*, const char*> links[] = {
        {"d/abs", nullptr}, // -> <tmp>/c/bin
        {"d/rel", "../c/tools"},      {"d/chain", "rel"},        {"d/loop1", "loop2"},
        {"d/loop2", "loop1"},         {"d/dangling", "nowhere"}, {"d/tofile", "file"},
        {"d/up", "real/../../c/bin"}, {"d/real/back", ".."},
    };
    for (const auto& [at, to] : links)
        ASSERT_EQ(symlink(to ? to : host("c/bin").c_str(), host(at).c_str()), 0) << at;
    const std::string entries[] = {
        host("d/abs"),
        host("c/bin"),
        host("d/chain"),
        host("d/loop1"),
        host("d/dangling"),
        host("d/tofile"),
        host("d/file/x"),
        host("d/abs/inner"),
        host("d/up/inner"),
        host("d/real/back/rel"),
        host("d/./rel"),
        host("d/rel/../bin"),
        host("d/chain/"),
        host("d/real/back/abs/inner"),
        "/",
        host("d/missing/x"),
    };
    std::string path;
    for (const std::string& e : entries)
        path += (path.empty() ? "" : ":") + e;
    setenv("PATH", path.c_str(), 1);
    setenv("SHELL", host("d/abs/echoer").c_str(), 1);
    init_cd(";E=" + host("d/chain") + ";F=" + host("d/real/back/up"));
    // Each entry on its own, as the layer resolves a host path for a caller.
    std::string want;
    std::set<std::string> seen;
    for (const std::string& e : entries) {
        char d[DOS_PATH_FIELD];
        if (dos_from_host(e, d) != 0 || !seen.insert(d).second) continue;
        want += (want.empty() ? "" : ";") + std::string(d);
    }
    // The longest root wins: F: is c/bin, E: c/tools.
    EXPECT_EQ(want, "F:\\;E:\\;D:\\FILE;D:\\FILE\\X;F:\\INNER");
    EXPECT_STREQ(dos_getenv("PATH"), want.c_str());
    EXPECT_STREQ(dos_getenv("COMSPEC"), "F:\\ECHOER");
    EXPECT_EQ(dos_drive_host_root(4), host("c/tools"));
    EXPECT_EQ(dos_drive_host_root(5), host("c/bin"));
}

TEST_F(DosExecTest, EnvironmentViewShowsDosPaths) {
    mkdir(host("d/tools").c_str(), 0755);
    write_host("c/bin/mysh", "#!/bin/sh\n", 0755);
    setenv("PATH",
           (host("c/bin") + ":/nonexistent:" + tmp + ":relative::" + host("d/tools") + ":" +
            host("c/bin/../bin"))
               .c_str(),
           1);
    setenv("SHELL", host("c/bin/mysh").c_str(), 1);
    setenv("TWNCFG", host("d/tools/twn.sav").c_str(), 1);
    setenv("TWN_OTHER", "/as/it/is", 1);
    init_cd();
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\BIN;D:\\TOOLS");
    EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\BIN\\MYSH");
    EXPECT_STREQ(dos_getenv("TWNCFG"), "D:\\TOOLS\\TWN.SAV");
    EXPECT_STREQ(dos_getenv("TWN_OTHER"), "/as/it/is");
    EXPECT_EQ(dos_getenv("NO_SUCH_VARIABLE"), nullptr);
    bool seen = false;
    for (const char* const* e = dos_environment(); *e; ++e)
        seen = seen || std::string(*e) == "PATH=C:\\BIN;D:\\TOOLS";
    EXPECT_TRUE(seen);
    // A value in DOS form stays; COMSPEC set as a DOS path stays; without
    // $SHELL the default is /bin/sh, outside the drives here, so none.
    setenv("PATH", "C:\\BIN;D:\\TOOLS;Q:\\X", 1);
    setenv("COMSPEC", "C:\\COMMAND.COM", 1);
    ASSERT_EQ(dos_init(), 0);
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\BIN;D:\\TOOLS;Q:\\X");
    EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    ASSERT_EQ(dos_init(), 0);
    EXPECT_EQ(dos_getenv("COMSPEC"), nullptr);
    unsetenv("TWNDRIVES");
    ASSERT_EQ(dos_init(), 0);
    char sh[DOS_PATH_FIELD];
    ASSERT_EQ(dos_from_host("/bin/sh", sh), 0);
    EXPECT_STREQ(dos_getenv("COMSPEC"), sh);
    EXPECT_EQ(sh[0], 'Z');
    unsetenv("TWNCFG");
    unsetenv("TWN_OTHER");
}

TEST_F(DosExecTest, VersionCountryAndProgramPath) {
    init_cd();
    EXPECT_EQ(dos_version(), 0x0500);
    DosCountry c{};
    ASSERT_EQ(dos_country(&c), 0);
    EXPECT_LE(c.date_format, 2);
    EXPECT_NE(c.date_sep, 0);
    EXPECT_NE(c.time_sep, 0);
    unsetenv("TWNDRIVES");
    ASSERT_EQ(dos_init(), 0);
    char p[DOS_PATH_FIELD];
    if (dos_program_path(p) == 0) {
        std::string hp;
        ASSERT_EQ(dos_to_host(p, &hp), 0);
        char self[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        char a[PATH_MAX], b[PATH_MAX];
        ASSERT_NE(realpath(hp.c_str(), a), nullptr);
        ASSERT_NE(realpath(self, b), nullptr);
        EXPECT_STREQ(a, b);
    }
}

// Exit handling is tried in child processes.
int child_status(void (*body)()) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

std::string g_trace_path;
void trace(const char* s) {
    FILE* f = fopen(g_trace_path.c_str(), "a");
    fputs(s, f);
    fclose(f);
}

// The screen goes to a full-screen child and comes back through the hooks
// the layer above set, around the child's run; a captured child never has
// it.
TEST_F(DosExecTest, AFullScreenChildRunsBetweenTheScreenHandOverHooks) {
    init_cd();
    g_trace_path = host("trace");
    write_host("c/bin/mark", "#!/bin/sh\nprintf child >> \"$1\"\n", 0755);
    dos_set_handover([] { trace("<"); }, [] { trace(">"); });
    const std::string tail = "\"" + g_trace_path + "\"";
    EXPECT_EQ(dos_exec("MARK", tail.c_str(), DosRunMode::FULL_SCREEN, -1), 0);
    EXPECT_EQ(dos_exec("MARK", tail.c_str(), DosRunMode::SHELL, -1), 0);
    int rc = -1;
    run_captured("MARK", tail.c_str(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_host("trace"), "<child><child>child");
    dos_set_handover(nullptr, nullptr);
}

TEST_F(DosTest, ExitHandlersRunOnceLastFirstOnExitAndOnTerm) {
    init_cd();
    g_trace_path = host("trace");
    int st = child_status([] {
        dos_at_exit([] { trace("1"); });
        dos_at_exit([] {
            trace("2");
            dos_exit(5); // re-entry: the rest still runs once
        });
        dos_at_crash([] { trace("C"); });
        dos_exit(3);
    });
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(read_host("trace"), "21");
    unlink(g_trace_path.c_str());
    for (int sig : {SIGTERM, SIGHUP}) {
        static int s_sig;
        s_sig = sig;
        st = child_status([] {
            dos_at_exit([] { trace("T"); });
            raise(SIGINT);  // ignored
            raise(SIGQUIT); // ignored
            raise(s_sig);   // noted; the program ends at its next check
            trace("N");
            dos_check_signal();
            trace("not reached");
        });
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << sig;
    }
    EXPECT_EQ(read_host("trace"), "NTNT");
    unlink(g_trace_path.c_str());
    st = child_status([] {
        dos_at_exit([] { trace("E"); });
        dos_at_crash([] { trace("C"); });
        raise(SIGSEGV);
    });
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGSEGV);
    EXPECT_EQ(read_host("trace"), "C");
}

} // namespace

namespace {

// A signal while a captured child runs is passed on to the child, which is
// waited for (and killed when it ignores the signal); then the exit
// handlers run and the program ends by the signal, all within a quarter of
// a second or so.
// A captured child (a deleter rewriting an archive) is let finish after a
// signal for the program, which ends once the child is gone; one that is
// still running after its grace time is stopped, its whole group with it.
TEST_F(DosExecTest, SignalDuringCapturedRunWaitsForTheChild) {
    write_host("c/bin/short", "#!/bin/sh\necho $$ > \"$1\"\nsleep 0.4\necho done >> \"$1\"\n",
               0755);
    write_host("c/bin/stubborn", "#!/bin/sh\ntrap '' TERM HUP\necho $$ > \"$1\"\nsleep 30 & wait\n",
               0755);
    init_cd();
    struct Case {
        const char* program;
        int sig;
        long min_ms, max_ms; // from the signal to the program's end
        bool finished;       // the child ended by itself
    };
    for (const Case& c :
         {Case{"SHORT", SIGTERM, 250, 1500, true}, Case{"SHORT", SIGUSR1, 250, 1500, true},
          Case{"STUBBORN", SIGHUP, 550, 2000, false}}) {
        unlink(host("c/pid").c_str());
        g_trace_path = host("trace");
        unlink(g_trace_path.c_str());
        static const char* s_program;
        s_program = c.program;
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            dos_set_captured_grace_ms(600);
            dos_at_exit([] { trace("E"); });
            int h = -1;
            dos_create("C:\\REDIR1.TWN", 0, &h);
            // Held, the signal waits until the caller has seen to what the
            // child left.
            dos_hold_signals(true);
            dos_exec(s_program, "C:\\PID", DosRunMode::CAPTURED, h);
            trace(dos_child_stopped() ? "stopped " : "returned ");
            dos_check_signal();
            dos_hold_signals(false);
            dos_check_signal();
            _exit(0);
        }
        std::string child_pid;
        for (int i = 0; i < 500 && child_pid.empty(); ++i) {
            usleep(10000);
            child_pid = read_host("c/pid");
        }
        ASSERT_FALSE(child_pid.empty()) << c.program;
        usleep(50000); // the stubborn one has set its trap
        const auto start = std::chrono::steady_clock::now();
        kill(pid, c.sig);
        int st = 0;
        waitpid(pid, &st, 0);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.sig) << c.program << " " << st;
        EXPECT_GE(ms, c.min_ms) << c.program;
        EXPECT_LT(ms, c.max_ms) << c.program;
        EXPECT_EQ(read_host("trace"), c.finished ? "returned E" : "stopped E") << c.program;
        EXPECT_EQ(read_host("c/pid").find("done") != std::string::npos, c.finished);
        EXPECT_NE(kill(std::stoi(child_pid), 0), 0) << c.program << ": the child still runs";
    }
}

} // namespace
