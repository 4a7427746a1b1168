/*
 * Feeds the program keys from a parsed text script and writes screen dumps in place of drawing.
 * The script sits in one queue shared by reading and polling: both take dumps off its front, but
 * only reading removes keys. It comes from a caller's string or, at the first key read, from
 * standard input. Registration during static initialisation lets pc_init pick this backend, after
 * which pc calls in through the record's function pointers.
 */
#include "platform/headless/headless.h"

#include "platform/dos/dos.h"
#include "platform/headless/script.h"
#include "platform/pc/cp437.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <cstdlib>
#include <deque>
#include <unistd.h>
#include <vector>

namespace {

// An empty queue alone cannot tell a script not yet read from one used up; loaded makes that
// difference, so standard input is read at most once, even when it holds no tokens.
struct HeadlessState {
    bool loaded = false;
    std::deque<ScriptItem> items;
};
HeadlessState g_headless;

void load(std::string_view script) {
    std::vector<ScriptItem> items;
    pc_script_parse(script, &items);
    g_headless.items.assign(items.begin(), items.end());
    g_headless.loaded = true;
    for (const ScriptItem& it : g_headless.items) {
        if (it.kind == ScriptItemKind::UNKNOWN) {
            std::fprintf(stderr, "Key script: unknown key %s (skipped)\n", it.text.c_str());
        }
    }
}

// Standard input may stay open without sending more: the read waits in
// poll, beside the signal pipe, so that SIGTERM and SIGHUP end the program
// at once.
void load_from_stdin() {
    std::string text;
    char buf[4096];
    for (;;) {
        dos_check_signal();
        pollfd fds[2] = {{0, POLLIN, 0}, {dos_signal_fd(), POLLIN, 0}};
        // After EINTR the revents fields are still 0, so the loop checks the signal and polls
        // again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        dos_check_signal();
        // A closed pipe may report POLLHUP without POLLIN; read must still run then to return 0
        // and end the loop, which would otherwise spin.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        if (fds[0].revents & POLLNVAL) break;
        ssize_t n = read(0, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    load(text);
}

// Appends a dump and its "----" line to the TWN_SCREEN file (standard
// output when it is not set).
void dump(ScriptItemKind kind) {
    std::string text;
    if (kind == ScriptItemKind::ATTR) {
        headless_attr_text(pc_video(), &text);
    } else if (kind == ScriptItemKind::STATUS) {
        headless_status_text(&text);
    } else {
        headless_screen_text(pc_video(), &text);
    }
    text += "----\n";
    const char* name = std::getenv("TWN_SCREEN");
    // Append mode with a close after each dump lets successive dumps add up in one file.
    FILE* f = (name && *name) ? std::fopen(name, "a") : stdout;
    if (!f) {
        std::fprintf(stderr, "Cannot write the screen dump to %s\n", name);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    if (f == stdout) {
        std::fflush(f);
    } else {
        std::fclose(f);
    }
}

// Runs the dumps at the head of the script; unknown tokens were reported
// when the script was read.
void run_dumps() {
    // On return the queue is empty or starts with a KEY or KEY_AHEAD item; headless_read_key
    // relies on this when it takes the front.
    auto& items = g_headless.items;
    while (!items.empty()) {
        ScriptItemKind k = items.front().kind;
        if (k == ScriptItemKind::SCREEN || k == ScriptItemKind::ATTR ||
            k == ScriptItemKind::STATUS) {
            dump(k);
        } else if (k != ScriptItemKind::UNKNOWN) {
            return;
        }
        items.pop_front();
    }
}

} // namespace

void headless_set_script(std::string_view script) {
    load(script);
}

PcKey headless_read_key() {
    if (!g_headless.loaded) load_from_stdin();
    run_dumps();
    if (g_headless.items.empty()) {
        std::fputs("No more keys.\n", stderr);
        std::fflush(stderr);
        // The code below needs an item at the front, so control must not come back from here.
        dos_exit(9);
    }
    PcKey key = g_headless.items.front().key;
    g_headless.items.pop_front();
    return key;
}

// With "@screen !F1" queued, a poll dumps the screen and reports F1; with "@screen F1" it returns
// false and the dump waits for the next read. The key itself stays queued, so repeated polls
// report it until headless_read_key takes it.
bool headless_key_waiting(PcKey* next) {
    if (!g_headless.loaded) return false;
    // Look past dumps and unknown tokens: only when a typed-ahead key
    // follows them do they belong to this moment.
    for (const ScriptItem& it : g_headless.items) {
        if (it.kind == ScriptItemKind::KEY) return false;
        if (it.kind == ScriptItemKind::KEY_AHEAD) {
            if (next) *next = it.key;
            // This pops items the loop is walking over, so the return must follow directly.
            run_dumps();
            return true;
        }
    }
    return false;
}

void headless_status_text(std::string* out) {
    *out = pc_extra_line_fit(pc_extra_line(), pc_extra_line_width());
    out->push_back('\n');
}

void headless_screen_text(const uint8_t* video, std::string* out) {
    out->clear();
    for (int row = 0; row < PC_ROWS; ++row) {
        for (int col = 0; col < PC_COLS; ++col) {
            // A cell is two bytes, character then attribute: row 1, column 2 is at (80 + 2) * 2 =
            // 164, its attribute at 165.
            pc_cp437_append_utf8(video[(row * PC_COLS + col) * 2], out);
        }
        out->push_back('\n');
    }
}

void headless_attr_text(const uint8_t* video, std::string* out) {
    static const char HEX[] = "0123456789ABCDEF";
    out->clear();
    for (int row = 0; row < PC_ROWS; ++row) {
        for (int col = 0; col < PC_COLS; ++col) {
            uint8_t a = video[(row * PC_COLS + col) * 2 + 1];
            out->push_back(HEX[a >> 4]);
            out->push_back(HEX[a & 15]);
        }
        out->push_back('\n');
    }
}

void pc_headless_set_script(std::string_view script) {
    pc_init();
    headless_set_script(script);
}

void pc_headless_screen_text(std::string* out) {
    headless_screen_text(pc_video(), out);
}

void pc_headless_size(int* cols, int* rows) {
    *cols = PC_COLS;
    *rows = PC_ROWS;
    const char* size = std::getenv("TWN_HEADLESS_SIZE");
    if (!size) return;
    int c = 0, r = 0;
    char x = 0, rest = 0;
    // The fourth conversion catches trailing text: "100x30" converts 3 fields and passes,
    // "100x30a" converts 4 and "100x" 2, so both keep the default.
    if (std::sscanf(size, "%d%c%d%c", &c, &x, &r, &rest) != 3 || (x != 'x' && x != 'X')) return;
    if (c < PC_COLS || r < PC_ROWS || c > 1000 || r > 1000) return;
    *cols = c;
    *rows = r;
}

namespace {

// Nothing is drawn, rung or handed over: the record has the keys and the
// size only.
constexpr PcBackend HEADLESS_BACKEND = {
    .probe = nullptr,
    .flush = nullptr,
    .flush_if_due = nullptr,
    .flush_if_started = nullptr,
    .read_key = headless_read_key,
    .key_waiting = headless_key_waiting,
    .suspend = nullptr,
    .resume = nullptr,
    .bell = nullptr,
    .size = pc_headless_size,
    .shutdown = nullptr,
    .crash_restore = nullptr,
};
// pc keeps only the pointer, so the record needs static lifetime. It tests the optional entries
// for null, but calls read_key, key_waiting and size unchecked.
[[maybe_unused]] const bool g_registered =
    pc_set_backend(PcBackendKind::HEADLESS, &HEADLESS_BACKEND);

} // namespace
