// Program search, program load and exit handling.
#include "platform/dos/dos_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace dosi;

namespace {

// The screen layer's hand-over around a full-screen child (dos_set_handover).
struct Handover {
    void (*leave)();
    void (*take_back)();
};
Handover g_handover = {nullptr, nullptr};

// A candidate is found when it is a visible regular file (through a link:
// its target); a name without extension must also be executable on the
// host, since only host programs carry none.
bool candidate_ok(const std::string& dos, bool bare, std::string* full) {
    Resolved r;
    if (resolve(dos.c_str(), false, &r) != 0 || !r.exists) return false;
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !visible_kind(st, r.host))
        return false;
    if (bare && !(st.st_mode & 0111)) return false;
    *full = r.dos;
    return true;
}

// Splits a command tail into words at blanks and tabs; double quotes group
// a word (and are removed); nothing else is special.
std::vector<std::string> split_tail(const char* tail) {
    std::vector<std::string> words;
    if (!tail) return words;
    const char* p = tail;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        std::string w;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"')
                quoted = !quoted;
            else
                w += *p;
            ++p;
        }
        words.push_back(w);
    }
    return words;
}

// A word that starts with the letter and colon of a mapped drive is a DOS
// path and becomes the host path it names; in every other word "\" becomes
// "/".
std::string host_word(const std::string& w) {
    std::string host;
    if (w.size() >= 2 && w[1] == ':' && lenient_host_path(w.c_str(), &host)) return host;
    std::string r = w;
    for (char& c : r)
        if (c == '\\') c = '/';
    return r;
}

void child_defaults() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) sigaction(s, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// ---------------------------------------------------------- exit handling

constexpr int kMaxHandlers = 64;
void (*g_exit_handlers[kMaxHandlers])();
int g_exit_count = 0;
void (*g_crash_handlers[kMaxHandlers])();
int g_crash_count = 0;
volatile sig_atomic_t g_exiting = 0;
volatile sig_atomic_t g_crashing = 0;
bool g_signals_installed = false;
alignas(16) char g_alt_stack[64 * 1024];

// Every signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, the profiling timers, SIGIO, SIGPWR,
// the real-time signals) only notes the signal (the first one wins) and
// writes a byte into the signal pipe. The byte is never read back, so every later
// poll on the pipe's read end returns at once: whatever the program waits
// for, it wakes and reaches dos_check_signal, which runs the shutdown in
// normal context.
volatile sig_atomic_t g_pending_signal = 0;
int g_signal_pipe[2] = {-1, -1};
// While above 0, a pending signal waits (dos_hold_signals).
int g_signal_holds = 0;
bool g_child_stopped = false;    // the last captured child was stopped by a signal
uint64_t g_child_file_limit = 0; // RLIMIT_FSIZE of the children started now, 0: as ours

// The signals that end the process by default and so end it through the
// normal shutdown here. (SIGINT and SIGQUIT are ignored, SIGPIPE and
// SIGXFSZ too; the crash signals restore the terminal in on_crash.)
sigset_t terminating_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                  SIGPWR, SIGSTKFLT})
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset(&set, s);
    return set;
}

// A captured child (a lister, extractor or deleter) is not cut short by a
// signal for the program: it may be halfway through rewriting an archive.
// It gets this long to end by itself, then it is stopped.
int g_captured_grace_ms = 5000;

// A child that does not end within this time after the signal was passed on
// is killed, so that the program ends within a quarter of a second even
// when the child ignores the signal (an interactive shell ignores SIGTERM).
constexpr int CHILD_GRACE_MS = 150;

// Each handler is taken off the list before it runs, so it runs once even
// when it calls dos_exit itself (the rest then run from there).
void run_exit_handlers() {
    g_exiting = 1;
    while (g_exit_count > 0) {
        void (*h)() = g_exit_handlers[--g_exit_count];
        h();
    }
}

void on_term(int sig) {
    if (!g_pending_signal) g_pending_signal = sig;
    if (g_signal_pipe[1] >= 0) {
        const int saved = errno;
        [[maybe_unused]] ssize_t w = write(g_signal_pipe[1], "s", 1);
        errno = saved;
    }
}

// Ends the process by the pending signal, with its default action.
[[noreturn]] void die_by_signal(int sig) {
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void on_crash(int sig) {
    if (!g_crashing) {
        g_crashing = 1;
        while (g_crash_count > 0) {
            void (*h)() = g_crash_handlers[--g_crash_count];
            h();
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

uint64_t monotonic_ms() {
    return uint64_t(dosi::monotonic_ns()) / 1000000;
}

// Waits for the child to end. A signal for the program is passed on to a
// full-screen child at once (an interactive shell), and the child is
// waited for; one that outlives the grace time is killed. A captured child
// (in a session of its own) first gets g_captured_grace_ms to end by itself,
// then SIGTERM for its whole process group, then SIGKILL after the grace
// time; *stopped tells that it was. The wait sleeps in poll on a
// descriptor of the child (pidfd) when the kernel has them, else it looks
// every 20 ms.
void wait_child(pid_t pid, bool own_group, bool* stopped) {
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    bool passed_on = false, killed = false, noticed = false;
    uint64_t passed_at = 0, noticed_at = 0;
    for (;;) {
        pid_t w = waitpid(pid, nullptr, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) break;
        if (g_pending_signal && !noticed) {
            noticed = true;
            noticed_at = monotonic_ms();
        }
        if (noticed && !passed_on &&
            (!own_group || monotonic_ms() - noticed_at >= uint64_t(g_captured_grace_ms))) {
            passed_on = true;
            passed_at = monotonic_ms();
            *stopped = own_group;
            const int sig = own_group ? SIGTERM : int(g_pending_signal);
            if (own_group) kill(-pid, sig);
            kill(pid, sig);
        }
        int timeout = pidfd >= 0 ? -1 : 20;
        if (noticed && !passed_on) {
            const uint64_t waited = monotonic_ms() - noticed_at;
            const uint64_t left =
                waited < uint64_t(g_captured_grace_ms) ? g_captured_grace_ms - waited : 0;
            if (timeout < 0 || uint64_t(timeout) > left) timeout = int(left);
        }
        if (passed_on) {
            const uint64_t waited = monotonic_ms() - passed_at;
            if (waited >= uint64_t(CHILD_GRACE_MS)) {
                if (!killed) {
                    killed = true;
                    if (own_group) kill(-pid, SIGKILL);
                    kill(pid, SIGKILL);
                }
                timeout = pidfd >= 0 ? -1 : 5;
            } else if (timeout < 0 || uint64_t(timeout) > CHILD_GRACE_MS - waited) {
                timeout = int(CHILD_GRACE_MS - waited);
            }
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
        // Once a signal has come, the signal pipe (always ready from then
        // on) is left out, so the grace times are slept, not spun.
        if (!noticed && g_signal_pipe[0] >= 0) fds[n++] = {g_signal_pipe[0], POLLIN, 0};
        poll(fds, n, timeout);
    }
    if (pidfd >= 0) close(pidfd);
}

} // namespace

namespace dosi {

void install_signals() {
    if (g_signals_installed) return;
    g_signals_installed = true;
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit then fails as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    if (pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_signal_pipe[0] = g_signal_pipe[1] = -1;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_term;
    // Restarted calls keep stray reads and writes whole; the waits that
    // must wake (poll, nanosleep) are never restarted, and watch the pipe.
    sa.sa_flags = SA_RESTART;
    sa.sa_mask = terminating_signals();
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&sa.sa_mask, sig) == 1) sigaction(sig, &sa, nullptr);
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction ca;
    memset(&ca, 0, sizeof ca);
    ca.sa_handler = on_crash;
    ca.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&ca.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP})
        sigaction(s, &ca, nullptr);
}

} // namespace dosi

// ---------------------------------------------------------- program load

// The name as given: with a drive or directory only there, else the
// current directory and then each PATH directory of the view. A name with
// an extension is tried as it is; one without is tried bare (a host
// program: it must be executable), then with .COM, then with .EXE.
int dos_search_program(const char* name, char out[DOS_PATH_FIELD]) {
    if (!name || !*name) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    std::string n(name);
    size_t cut = n.find_last_of("\\/:");
    bool has_path = cut != std::string::npos;
    bool has_ext = n.find('.', has_path ? cut + 1 : 0) != std::string::npos;
    std::vector<std::string> dirs;
    if (has_path)
        dirs.push_back("");
    else {
        dirs.push_back("");
        for (const std::string& d : dos_path_entries())
            dirs.push_back(d);
    }
    for (const std::string& d : dirs) {
        std::string base =
            d.empty() ? n : (d.back() == '\\' || d.back() == '/' ? d + n : d + "\\" + n);
        std::string full;
        if (has_ext) {
            if (candidate_ok(base, false, &full)) {
                snprintf(out, DOS_PATH_FIELD, "%s", full.c_str());
                return DOS_OK;
            }
            continue;
        }
        if (candidate_ok(base, true, &full) || candidate_ok(base + ".COM", false, &full) ||
            candidate_ok(base + ".EXE", false, &full)) {
            snprintf(out, DOS_PATH_FIELD, "%s", full.c_str());
            return DOS_OK;
        }
    }
    return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
}

// The child is started with fork and execve, never through a shell, with
// the real host environment, in the host working directory (which follows
// the current drive's directory). A failing execve is reported back
// through a close-on-exec pipe, so "cannot be started" is known for sure.
// The child gets the default signal dispositions and an empty signal mask.
//
// CAPTURED: standard input is /dev/null; standard output and error both go
// to the open file description of capture_handle, so the child writes at
// that handle's position (the caller truncates the file first: seek to 0
// and dos_write of 0 bytes, or dos_truncate); the child also runs in a new
// session, without a controlling terminal, so it cannot read keys or draw
// through /dev/tty. FULL_SCREEN and SHELL: the terminal is handed over and
// taken back through the hooks the screen layer set (dos_set_handover);
// the child inherits the standard handles as they are.
int dos_exec(const char* program, const char* tail, DosRunMode mode, int capture_handle) {
    dosi::ahead_forget(); // names or contents may change
    char full[DOS_PATH_FIELD];
    if (dos_search_program(program, full) != 0) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    std::string host;
    if (dos_to_host(full, &host) != 0) return fail(DOS_E_FILE_NOT_FOUND, ENOENT);
    int cap_fd = -1;
    if (mode == DosRunMode::CAPTURED) {
        cap_fd = handle_fd(capture_handle);
        if (cap_fd < 0) {
            fail(DOS_E_INVALID_HANDLE, EBADF);
            return DOS_E_FILE_NOT_FOUND;
        }
    }
    std::vector<std::string> words;
    words.push_back(host);
    for (const std::string& w : split_tail(tail))
        words.push_back(host_word(w));
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int nul = -1;
    if (mode == DosRunMode::CAPTURED) {
        nul = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nul < 0) {
            fail_errno(errno, DOS_E_FILE_NOT_FOUND);
            return DOS_E_FILE_NOT_FOUND;
        }
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
        if (nul >= 0) close(nul);
        return fail(DOS_E_FILE_NOT_FOUND, errno);
    }
    bool full_screen = mode != DosRunMode::CAPTURED;
    if (full_screen && g_handover.leave) g_handover.leave();
    fflush(nullptr);
    // Until the child has its own dispositions, a signal must not run our
    // handler in it (it would write into the program's signal pipe).
    sigset_t term_set = terminating_signals(), old_mask;
    sigprocmask(SIG_BLOCK, &term_set, &old_mask);
    pid_t pid = fork();
    if (pid == 0) {
        child_defaults();
        if (g_child_file_limit != 0) {
            struct rlimit lim {};
            if (getrlimit(RLIMIT_FSIZE, &lim) == 0) {
                if (lim.rlim_max == RLIM_INFINITY || g_child_file_limit < lim.rlim_max)
                    lim.rlim_cur = rlim_t(g_child_file_limit);
                setrlimit(RLIMIT_FSIZE, &lim);
            }
        }
        if (mode == DosRunMode::CAPTURED) {
            setsid();
            dup2(nul, 0);
            dup2(cap_fd, 1);
            dup2(cap_fd, 2);
        }
        execve(host.c_str(), argv.data(), environ);
        int e = errno;
        ssize_t w = write(p[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    const int fork_errno = errno;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    close(p[1]);
    if (nul >= 0) close(nul);
    int result = DOS_OK;
    if (pid < 0) {
        fail(DOS_E_FILE_NOT_FOUND, fork_errno);
        result = DOS_E_FILE_NOT_FOUND;
    } else {
        bool stopped = false;
        wait_child(pid, mode == DosRunMode::CAPTURED, &stopped);
        g_child_stopped = stopped;
        // The child is gone, so the report pipe holds the exec error or
        // nothing (its write end closed at exec or exit).
        int e = 0;
        ssize_t n;
        do
            n = read(p[0], &e, sizeof e);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            fail(DOS_E_FILE_NOT_FOUND, e);
            result = DOS_E_FILE_NOT_FOUND;
        }
    }
    close(p[0]);
    // A signal during the run ends the program here: the terminal is still
    // handed over, and the shutdown takes it back to the normal screen.
    dos_check_signal();
    if (full_screen && g_handover.take_back) g_handover.take_back();
    return result;
}

void dos_set_handover(void (*leave)(), void (*take_back)()) {
    g_handover = {leave, take_back};
}

// ---------------------------------------------------------- exit handling

void dos_at_exit(void (*handler)()) {
    if (handler && g_exit_count < kMaxHandlers) g_exit_handlers[g_exit_count++] = handler;
}

void dos_at_crash(void (*handler)()) {
    if (handler && g_crash_count < kMaxHandlers) g_crash_handlers[g_crash_count++] = handler;
}

void dos_exit(int code) {
    run_exit_handlers();
    fflush(nullptr);
    // A signal that came while the program was ending still ends it by that
    // signal: whoever sent it learns that it took effect.
    if (g_pending_signal) die_by_signal(g_pending_signal);
    std::exit(code);
}

int dos_pending_signal() {
    return g_pending_signal;
}

int dos_signal_fd() {
    return g_signal_pipe[0];
}

void dos_hold_signals(bool hold) {
    g_signal_holds += hold ? 1 : -1;
    if (g_signal_holds < 0) g_signal_holds = 0;
}

void dos_set_child_file_limit(uint64_t bytes) {
    g_child_file_limit = bytes;
}

void dos_set_captured_grace_ms(int ms) {
    g_captured_grace_ms = ms < 0 ? 0 : ms;
}

bool dos_child_stopped() {
    return g_child_stopped;
}

void dos_check_signal() {
    if (!g_pending_signal || g_exiting || g_signal_holds > 0) return;
    const int sig = g_pending_signal;
    run_exit_handlers();
    die_by_signal(sig);
}
