/*
 * Runs a program as a child process with a scripted standard input, collects its output and the
 * screen dumps it leaves, and gives tests a temporary directory tree to work in. A run goes from
 * pipes and fork, through feeding the script and polling both outputs until they close or time
 * runs out, to reaping the child and sorting its dumps into screens, attributes and statuses. The
 * dumps travel through a temporary file whose name the child gets in its environment; it is read
 * only after the child has been reaped.
 */
#include "tests/run_twn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Works depth first, as rmdir takes only empty directories. lstat keeps it from following a
// symbolic link out of the tree: the link itself is unlinked. A path that does not exist, the
// empty one included, is left without a word.
void remove_tree(const std::string& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A directory without owner permissions could be neither listed nor emptied.
        chmod(p.c_str(), 0700);
        if (DIR* d = opendir(p.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                remove_tree(p + "/" + n);
            }
            closedir(d);
        }
        rmdir(p.c_str());
    } else {
        unlink(p.c_str());
    }
}

// Makes each parent in turn: "/tmp/a" gives "/tmp", then "/tmp/a". Starting at 1 skips the leading
// slash, and a directory that already exists just makes its mkdir fail, which is ignored.
void make_dirs(const std::string& p) {
    for (size_t i = 1; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
}

// Collects paths relative to base, directories with a trailing slash. A symbolic link to a
// directory is listed like a file and not entered.
void list_into(const std::string& base, const std::string& rel, std::vector<std::string>* out) {
    DIR* d = opendir((base + "/" + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (lstat((base + "/" + r).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out->push_back(r + "/");
            list_into(base, r, out);
        } else {
            out->push_back(r);
        }
    }
    closedir(d);
}

// A line "----" ends a dump; text after the last one is dropped.
std::vector<std::string> split_dumps(const std::string& text) {
    std::vector<std::string> dumps;
    std::string cur;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "----") {
            // Just one newline goes, so a blank line before the separator arrives as an empty
            // dump, which run_twn files as an empty status.
            if (!cur.empty() && cur.back() == '\n') cur.pop_back();
            dumps.push_back(cur);
            cur.clear();
        } else {
            cur += line + "\n";
        }
    }
    return dumps;
}

} // namespace

TempTree::TempTree() {
    char tmpl[] = "/tmp/twntest.XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) path = buf;
}

TempTree::~TempTree() {
    remove_tree(path);
}

std::string TempTree::write(const std::string& rel, const std::string& contents) const {
    std::string full = path + "/" + rel;
    auto slash = full.rfind('/');
    make_dirs(full.substr(0, slash));
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f << contents;
    return full;
}

std::string TempTree::mkdir(const std::string& rel) const {
    std::string full = path + "/" + rel;
    make_dirs(full);
    return full;
}

// A missing file reads as an empty string; exists() tells the two apart.
std::string TempTree::read(const std::string& rel) const {
    std::ifstream f(path + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool TempTree::exists(const std::string& rel) const {
    struct stat st;
    return lstat((path + "/" + rel).c_str(), &st) == 0;
}

std::vector<std::string> TempTree::list() const {
    std::vector<std::string> out;
    list_into(path, "", &out);
    std::sort(out.begin(), out.end());
    return out;
}

std::string twn_binary() {
    const char* b = std::getenv("TWN_BUILD_DIR");
    return std::string(b ? b : "build") + "/twn";
}

// exit_code is -1 after a timeout or a death by signal, and term_signal tells the signal unless
// the run timed out. The child exits with 127 when its setup or execv fails.
TwnRun run_twn(const TwnOptions& opt) {
    TwnRun r;
    char screen_tmpl[] = "/tmp/twnscreen.XXXXXX";
    int sfd = mkstemp(screen_tmpl);
    if (sfd >= 0) close(sfd);
    std::string screen_file = screen_tmpl;

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return r;
    std::string bin = opt.program.empty() ? twn_binary() : opt.program;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must not keep in_pipe[1], or it would hold its own input open and never see
        // the end of the script.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(127);
        if (opt.file_size_limit) {
            struct rlimit lim {
                opt.file_size_limit, opt.file_size_limit
            };
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
        }
        setenv("TWN_HEADLESS", "1", 1);
        setenv("TWN_SCREEN", screen_file.c_str(), 1);
        // A per-user settings folder of the run's own, so no run reads or
        // leaves settings in the home of the user who runs the tests (a
        // test may name another).
        setenv("XDG_CONFIG_HOME", (screen_file + ".config").c_str(), 1);
        // These come after the defaults, so a test can replace them. putenv keeps the pointer it
        // is given, hence the copy.
        for (const auto& e : opt.env)
            putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(strdup(bin.c_str()));
        for (const auto& a : opt.args)
            argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    // With the parent's write ends left open, the reads below would never reach end of file and
    // each run would last until its deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A child that exits before reading its script then makes write fail, which ends the loop,
    // instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    // The script is small; write it all, then close so the program sees its end.
    const char* s = opt.script.data();
    size_t left = opt.script.size();
    while (left > 0) {
        ssize_t w = write(in_pipe[1], s, left);
        if (w <= 0) break;
        s += w;
        left -= static_cast<size_t>(w);
    }
    int stdin_fd = in_pipe[1];
    // When a signal is wanted the pipe stays open, so that the child blocks on its input after the
    // script rather than seeing its end.
    if (opt.signal_when_reading_keys == 0) {
        close(stdin_fd);
        stdin_fd = -1;
    }
    bool term_sent = false;
    // True while the child waits for its standard input: blocked in read()
    // on descriptor 0, or in poll() (the headless backend waits for the
    // script there, beside its signal pipe), as /proc shows it.
    auto reading_stdin = [&]() {
        std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
        std::string nr, fd;
        // The system call number comes first, then its arguments in hex; on x86-64, 0 is read and
        // 7 is poll. A process that is not blocked shows the single word "running", so the second
        // extraction fails and the result is false.
        return f >> nr >> fd && ((nr == "0" && fd == "0x0") || nr == "7");
    };

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    bool timed_out = false;
    while (open_fds > 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            timed_out = true;
            break;
        }
        int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (stdin_fd >= 0) {
            if (!term_sent && reading_stdin()) {
                // The signal goes out before the pipe is closed, so it finds the child still
                // waiting and not already leaving at end of input.
                kill(pid, opt.signal_when_reading_keys);
                term_sent = true;
                close(stdin_fd);
                stdin_fd = -1;
            } else if (ms > 20) {
                // poll watches only the outputs and would not wake when the child starts to wait
                // for input.
                ms = 20; // look again soon
            }
        }
        int n = poll(fds, 2, ms);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with nothing left may report POLLHUP alone; the read then returns 0
            // and the descriptor is retired. poll skips entries set to -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    if (stdin_fd >= 0) close(stdin_fd);
    // Must come before waitpid, which would otherwise wait for a hung child without limit.
    if (timed_out) kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    r.term_signal = (!timed_out && WIFSIGNALED(status)) ? WTERMSIG(status) : 0;

    std::ifstream sf(screen_file, std::ios::binary);
    std::stringstream ss;
    ss << sf.rdbuf();
    unlink(screen_file.c_str());
    remove_tree(screen_file + ".config");
    // Screens and attribute dumps alternate in the order the script asked
    // for them; an attribute dump is 25 lines of 160 hex digits, a status
    // dump one line.
    for (auto& d : split_dumps(ss.str())) {
        // An empty dump has no newline either and counts as a status.
        if (d.find('\n') == std::string::npos) {
            r.statuses.push_back(d);
            continue;
        }
        // A full attribute dump is 25 * 160 digits and 24 newlines, 4024 characters. The minimum
        // of 160 keeps a short screen made only of hex digits among the screens.
        bool is_attr = !d.empty() &&
                       d.find_first_not_of("0123456789ABCDEFabcdef\n") == std::string::npos &&
                       d.size() >= 160;
        (is_attr ? r.attrs : r.screens).push_back(d);
    }
    return r;
}
