// A private tmux server for whole-program tests in a real terminal: the
// program runs in its pane, keys are sent once it waits for one, and the
// pane is read back with capture-pane.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tmux_test {

// What a shell command prints; *status gets its exit status (-1 when it
// could not be run).
inline std::string run_output(const std::string& cmd, int* status = nullptr) {
    std::string out;
    int rc = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        rc = pclose(p);
    }
    if (status) *status = rc;
    return out;
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline bool have_tmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// A tmux server of our own (a socket name no other test uses), killed when
// the object goes away.
class Tmux {
  public:
    explicit Tmux(const std::string& command, int columns = 100, int rows = 30) {
        static std::atomic<int> serial{0};
        socket_ = "twn-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        run_output(tmux() + " -f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " " + quote(command) + " 2>&1");
        path_ = run_output(tmux() + " display-message -p '#{socket_path}' 2>/dev/null");
        path_ = path_.substr(0, path_.find('\n'));
    }
    // The server goes, and its socket file with it.
    ~Tmux() {
        run_output(tmux() + " kill-server 2>/dev/null");
        if (!path_.empty()) unlink(path_.c_str());
    }
    std::string capture() const { return run_output(tmux() + " capture-pane -p 2>/dev/null"); }
    // A tmux format of the pane ("#{alternate_on}"), with its newline.
    std::string format(const std::string& f) const {
        return run_output(tmux() + " display-message -p " + quote(f) + " 2>/dev/null");
    }
    // Sends keys once the program waits for a key: the command loop throws
    // away keys typed ahead of it, so a key sent while it still works
    // could be lost.
    void keys(const std::string& k) const {
        wait_reading();
        send(k);
    }
    // Sends keys at once (to a child program that has the terminal).
    void send(const std::string& k) const {
        run_output(tmux() + " send-keys " + k + " 2>/dev/null");
    }
    // Waits (bounded) until the program blocks in poll() without a
    // timeout, which is how the terminal backend waits for a key.
    void wait_reading() const {
        const std::string pane = run_output(tmux() + " list-panes -F '#{pane_pid}' 2>/dev/null");
        for (int i = 0; i < 600; ++i) {
            std::string pid = run_output("pgrep -P " + std::to_string(std::atoi(pane.c_str())));
            pid = pid.substr(0, pid.find('\n'));
            std::ifstream f("/proc/" + pid + "/syscall");
            std::string nr, fds, count, timeout;
            if (!pid.empty() && f >> nr >> fds >> count >> timeout && nr == "7" &&
                timeout == "0xffffffff")
                return;
            usleep(20 * 1000);
        }
    }
    // Waits (at most 30 s, looking every 50 ms) until the pane shows text,
    // or, with present false, until it no longer does.
    bool wait_for(const std::string& text, bool present = true) const {
        for (int i = 0; i < 600; ++i) {
            if ((capture().find(text) != std::string::npos) == present) return true;
            usleep(50 * 1000);
        }
        return false;
    }

  private:
    std::string tmux() const { return "tmux -L " + socket_; }
    std::string socket_;
    std::string path_; // the socket file
};

} // namespace tmux_test
