#include "platform/term/term.h"

#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/term/term_keys.h"
#include "platform/term/term_render.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace {

// How long a lone Esc waits for the rest of an escape sequence before it
// counts as the Esc key. Terminals send a whole sequence at once, so a
// short delay is enough; ESCDELAY (milliseconds, as for ncurses) overrides.
constexpr int DEFAULT_ESC_DELAY_MS = 100;
// While the program works, the screen is drawn at most this often (30
// frames a second: a moving bar looks smooth, and a frame costs the work
// nothing it would notice).
constexpr uint64_t FRAME_MS = 33;
// A program that polls the keyboard this long after start works long
// enough to need the screen.
constexpr uint64_t START_AFTER_MS = 250;

struct TermState {
    bool probed = false, started = false, suspended = false, finished = false;
    bool no_cursor_address = false; // a known terminal that cannot place text
    int colours = 0;                // 0 monochrome, 8 or 16
    int fg_count = 8;               // colours per colour pair row (16 with a bright palette)
    TermKeyMap keys;
    int esc_delay_ms = DEFAULT_ESC_DELAY_MS;
    uint64_t probe_ms = 0;

    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    int out_fd = 1;
    int in_fd = 0;
    int cols = 0, rows = 0;

    std::array<uint8_t, PC_VIDEO_BYTES> shown{};
    std::string shown_extra; // the line under the screen as drawn
    uint8_t shown_extra_attr = 0;
    bool force_next = true;
    bool small_shown = false;
    uint64_t last_flush_ms = 0;
    int cursor_visibility = -1; // what curs_set was last given
    int cursor_style = -1;      // DECSCUSR style last sent
    std::string set_style_cap;  // terminfo Ss (cursor style), may be empty
    std::string reset_style_cap;

    std::string pending; // bytes read but not yet a whole key
    uint64_t last_byte_ms = 0;
    std::deque<PcKey> queue;

    struct termios saved_termios {};
    bool have_termios = false;
    std::array<char, 256> restore_seq{};
    size_t restore_len = 0;
    int wake_pipe[2] = {-1, -1};
    std::vector<TermRun> runs;
};
TermState g_term;
volatile sig_atomic_t g_resized = 0;

// Capabilities sent outside the screen's own output go where the screen
// goes (the terminal, also when standard output is redirected), never to
// standard output as putp would send them.
int put_term_char(int c) {
    return std::fputc(c, g_term.out);
}
void put_cap(const char* cap) {
    tputs(cap, 1, put_term_char);
}

uint64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// The clock that times the frames: the coarse monotonic clock, read in a
// few nanoseconds without a system call, since long work asks for a frame
// after every step. Its few milliseconds of grain do not matter to frames
// of 33 ms.
uint64_t frame_clock_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

std::string cap_string(const char* name) {
    char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

void on_winch(int) {
    g_resized = 1;
    if (g_term.wake_pipe[1] >= 0) {
        int saved = errno;
        [[maybe_unused]] ssize_t r = write(g_term.wake_pipe[1], "w", 1);
        errno = saved;
    }
}

// ncursesw needs a UTF-8 character type to send the CP437 glyphs. Only
// LC_CTYPE is set, so number formats and messages stay as the program has
// them.
void use_utf8_ctype() {
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    if (!cs || std::strcmp(cs, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void add_restore(const std::string& s) {
    if (g_term.restore_len + s.size() > g_term.restore_seq.size()) return;
    std::memcpy(g_term.restore_seq.data() + g_term.restore_len, s.data(), s.size());
    g_term.restore_len += s.size();
}

void init_colours() {
    if (g_term.colours < 8 || !has_colors()) {
        g_term.colours = 0;
        return;
    }
    start_color();
    g_term.fg_count = (COLORS >= 16 && COLOR_PAIRS >= 128) ? 16 : 8;
    if (COLOR_PAIRS < 64) {
        g_term.colours = 0;
        return;
    }
    g_term.colours = g_term.fg_count;
    // Pair 0 is the terminal's default colours; made white on black it
    // serves the PC's normal attribute 07h. The index of (fg, bg) is
    // (bg * count + fg) XOR 7, which puts white on black at 0 and every
    // other pair in 1 .. 8 * count - 1.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < g_term.fg_count; ++fg) {
            int idx = (bg * g_term.fg_count + fg) ^ 7;
            if (idx != 0) init_pair(short(idx), short(fg), short(bg));
        }
    }
}

void start() {
    if (g_term.started || g_term.finished) return;
    if (!g_term.probed) term_probe();
    if (g_term.no_cursor_address) {
        const char* t = std::getenv("TERM");
        std::fprintf(stderr, "This terminal cannot show the screen (TERM=%s).\n", t ? t : "");
        g_term.finished = true;
        dos_exit(1);
    }
    use_utf8_ctype();
    g_term.out = stdout;
    g_term.out_fd = 1;
    if (!isatty(1)) {
        // Output redirected: the screen still belongs on the terminal.
        if (FILE* tty = std::fopen("/dev/tty", "w")) {
            g_term.out = tty;
            g_term.out_fd = fileno(tty);
        }
    }
    if (tcgetattr(g_term.in_fd, &g_term.saved_termios) == 0) g_term.have_termios = true;
    if (pipe2(g_term.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_term.wake_pipe[0] = g_term.wake_pipe[1] = -1;
    }
    // Our handler goes in first: ncurses then leaves SIGWINCH to us, and the
    // size is taken at the next draw.
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);

    g_term.screen = newterm(nullptr, g_term.out, stdin);
    if (!g_term.screen) g_term.screen = newterm("xterm", g_term.out, stdin);
    if (!g_term.screen) {
        const char* t = std::getenv("TERM");
        std::fprintf(stderr, "Cannot use the terminal (TERM=%s).\n", t ? t : "");
        g_term.finished = true;
        dos_exit(1);
    }
    set_term(g_term.screen);
    g_term.started = true;
    // Raw: every key reaches the program, including ^C, ^Z, ^S and ^Q;
    // Enter arrives as CR. ncurses does no key decoding of its own.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    typeahead(-1);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    init_colours();
    g_term.set_style_cap = cap_string("Ss");
    g_term.reset_style_cap = cap_string("Se");
    add_restore(cap_string("sgr0"));
    add_restore(cap_string("rmcup"));
    add_restore(cap_string("cnorm"));
    add_restore(g_term.reset_style_cap);
    getmaxyx(stdscr, g_term.rows, g_term.cols);
    g_term.force_next = true;
    g_term.cursor_visibility = g_term.cursor_style = -1;
}

void drain_wake_pipe() {
    if (g_term.wake_pipe[0] < 0) return;
    char buf[64];
    while (read(g_term.wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

void check_resize() {
    if (!g_resized) return;
    g_resized = 0;
    drain_wake_pipe();
    struct winsize ws {};
    if (ioctl(g_term.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resizeterm(ws.ws_row, ws.ws_col);
    }
    getmaxyx(stdscr, g_term.rows, g_term.cols);
    g_term.force_next = true;
}

void draw_small() {
    erase();
    std::vector<std::string> msg = term_small_message(g_term.cols, g_term.rows);
    int top = (g_term.rows - int(msg.size())) / 2;
    attrset(A_NORMAL);
    for (size_t i = 0; i < msg.size(); ++i) {
        int left = (g_term.cols - int(msg[i].size())) / 2;
        mvaddstr(top + int(i), left < 0 ? 0 : left, msg[i].c_str());
    }
    curs_set(0);
    g_term.cursor_visibility = 0;
    wnoutrefresh(stdscr);
    doupdate();
    g_term.small_shown = true;
}

// The ncurses attributes and colour pair of a PC attribute byte.
void curses_look(const TermStyle& st, attr_t* a, short* pair) {
    *a = A_NORMAL;
    if (st.bold) *a |= A_BOLD;
    if (st.blink) *a |= A_BLINK;
    if (st.reverse) *a |= A_REVERSE;
    if (st.underline) *a |= A_UNDERLINE;
    *pair = 0;
    if (g_term.colours) *pair = short((st.bg * g_term.fg_count + st.fg) ^ 7);
}

void draw_runs() {
    std::vector<cchar_t> cells;
    for (const TermRun& run : g_term.runs) {
        TermStyle st = term_style(run.attr, g_term.colours);
        attr_t a;
        short pair;
        curses_look(st, &a, &pair);
        cells.resize(run.chars.size());
        for (size_t i = 0; i < run.chars.size(); ++i) {
            wchar_t w[2] = {wchar_t(st.invisible ? ' ' : pc_cp437_unicode(uint8_t(run.chars[i]))),
                            0};
            setcchar(&cells[i], w, a, pair, nullptr);
        }
        mvadd_wchnstr(run.row, run.col, cells.data(), int(cells.size()));
    }
}

// The line under the screen, on a terminal that has a row there: drawn
// when it changed or the whole screen is drawn again.
void draw_extra_line(bool force) {
    if (g_term.rows <= PC_ROWS) return;
    const std::string text = pc_extra_line_fit(pc_extra_line(), g_term.cols);
    const uint8_t attr = pc_extra_line_attr();
    if (!force && text == g_term.shown_extra && attr == g_term.shown_extra_attr) return;
    g_term.shown_extra = text;
    g_term.shown_extra_attr = attr;
    attrset(A_NORMAL);
    move(PC_ROWS, 0);
    clrtoeol();
    if (!text.empty()) {
        TermStyle st = term_style(attr, g_term.colours);
        attr_t a;
        short pair;
        curses_look(st, &a, &pair);
        attr_set(a, pair, nullptr);
        mvaddstr(PC_ROWS, 0, text.c_str());
        attrset(A_NORMAL);
    }
}

// The cursor: hidden (start line bit 5), an underline for a thin shape, a
// block for a tall one (the insert-mode half block included).
void place_cursor() {
    uint8_t start, end, row, col;
    pc_get_cursor_shape(&start, &end);
    pc_get_cursor_pos(&row, &col);
    bool hidden = (start & 0x20) || row >= PC_ROWS || col >= PC_COLS;
    bool block = !hidden && (end >= start) && (end - start) >= 2;
    int vis = hidden ? 0 : 1;
    if (!hidden) move(row, col);
    if (!hidden && !g_term.set_style_cap.empty()) {
        int style = block ? 2 : 4; // steady block, steady underline
        if (style != g_term.cursor_style) {
            put_cap(tiparm(g_term.set_style_cap.c_str(), style));
            g_term.cursor_style = style;
        }
    } else if (!hidden && block) {
        vis = 2; // no cursor-style capability: the "very visible" cursor
    }
    if (vis != g_term.cursor_visibility) {
        curs_set(vis);
        g_term.cursor_visibility = vis;
    }
}

void hang_up() {
    // The terminal is gone (end of input or an I/O error on it): nothing can
    // be read or shown any more, so the program ends through its shutdown.
    g_term.finished = true;
    dos_exit(1);
}

// Reads what the terminal has sent, waiting up to timeout_ms (-1: until
// something arrives or a signal comes).
// A SIGTERM or SIGHUP wakes the wait through the signal pipe and ends the
// program here.
void fill_input(int timeout_ms) {
    dos_check_signal();
    pollfd fds[3] = {
        {g_term.in_fd, POLLIN, 0}, {dos_signal_fd(), POLLIN, 0}, {g_term.wake_pipe[0], POLLIN, 0}};
    int n = poll(fds, g_term.wake_pipe[0] >= 0 ? 3 : 2, timeout_ms);
    dos_check_signal();
    if (n <= 0) return;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[512];
        ssize_t got = read(g_term.in_fd, buf, sizeof buf);
        if (got > 0) {
            g_term.pending.append(buf, size_t(got));
            g_term.last_byte_ms = now_ms();
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            hang_up();
        }
    }
}

void decode_pending() {
    while (!g_term.pending.empty()) {
        bool timed_out = now_ms() - g_term.last_byte_ms >= uint64_t(g_term.esc_delay_ms);
        TermDecoded d = term_decode_key(g_term.pending, timed_out, &g_term.keys);
        if (d.status == TermDecodeStatus::NEED_MORE) break;
        if (d.status == TermDecodeStatus::KEY) g_term.queue.push_back(d.key);
        g_term.pending.erase(0, d.used ? d.used : 1);
    }
}

} // namespace

void term_probe() {
    if (g_term.probed) return;
    g_term.probed = true;
    g_term.probe_ms = now_ms();
    if (const char* d = std::getenv("ESCDELAY")) {
        int v = std::atoi(d);
        if (v > 0 && v < 10000) g_term.esc_delay_ms = v;
    }
    int err = 0;
    int fd = isatty(1) ? 1 : 0;
    if (setupterm(nullptr, fd, &err) != OK) {
        g_term.colours = 0;
        return;
    }
    // A terminal that cannot move its cursor (TERM=dumb, an editor's shell
    // buffer) cannot show a full screen.
    g_term.no_cursor_address = cap_string("cup").empty();
    int colours = tigetnum("colors");
    int pairs = tigetnum("pairs");
    g_term.colours = (colours >= 8 && pairs >= 64) ? (colours >= 16 ? 16 : 8) : 0;
    bool vt220 = term_keys_vt220_numbering(cap_string("kf13"));
    for (const char* const* name = term_keys_capability_names(); *name; ++name) {
        std::string seq = cap_string(*name);
        if (!seq.empty()) term_keys_add_capability(&g_term.keys, *name, seq, vt220);
    }
    del_curterm(cur_term);
}

int term_colours() {
    if (!g_term.probed) term_probe();
    return g_term.colours;
}

bool term_started() {
    return g_term.started && !g_term.finished;
}

void term_size(int* cols, int* rows) {
    *cols = *rows = 0;
    if (g_term.started && !g_term.finished) {
        check_resize();
        *cols = g_term.cols;
        *rows = g_term.rows;
        return;
    }
    struct winsize ws {};
    for (int fd : {1, 0}) {
        if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            *cols = ws.ws_col;
            *rows = ws.ws_row;
            return;
        }
    }
}

void term_flush(bool force) {
    start();
    if (!g_term.started || g_term.suspended || g_term.finished) return;
    check_resize();
    g_term.last_flush_ms = frame_clock_ms();
    if (!term_fits(g_term.cols, g_term.rows)) {
        if (!g_term.small_shown || force || g_term.force_next) draw_small();
        g_term.force_next = false;
        return;
    }
    if (g_term.small_shown || g_term.force_next) {
        force = true;
        g_term.small_shown = false;
        g_term.force_next = false;
    }
    // Cleared first, so whatever lies right of and below the 80 x 25 screen
    // on a larger terminal is blank.
    if (force) erase();
    term_diff(pc_video(), g_term.shown.data(), force, &g_term.runs);
    draw_runs();
    draw_extra_line(force);
    place_cursor();
    wnoutrefresh(stdscr);
    doupdate();
}

void term_flush_if_due() {
    if (!term_started() || g_term.suspended) return;
    if (frame_clock_ms() - g_term.last_flush_ms >= FRAME_MS) term_flush(false);
}

namespace {

// A key read while a child has the terminal ("Hit any key to return"):
// the normal screen stays, but the key must come without Enter and without
// echo, so the terminal runs raw for the wait only.
struct RawWhileSuspended {
    struct termios saved {};
    bool active = false;
    RawWhileSuspended() {
        if (!g_term.suspended || tcgetattr(g_term.in_fd, &saved) != 0) return;
        struct termios raw = saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active = tcsetattr(g_term.in_fd, TCSANOW, &raw) == 0;
    }
    ~RawWhileSuspended() {
        if (active) tcsetattr(g_term.in_fd, TCSANOW, &saved);
    }
};

} // namespace

PcKey term_read_key() {
    start();
    RawWhileSuspended raw_mode;
    // Every key read shows the screen first, also for a key typed ahead.
    if (!g_term.suspended) term_flush(false);
    for (;;) {
        fill_input(0);
        decode_pending();
        if (!g_term.queue.empty()) {
            PcKey k = g_term.queue.front();
            g_term.queue.pop_front();
            // The screen is up to date as the key comes: the work the key
            // starts gets its first frame a frame's time from now, so work
            // that ends sooner shows only its result (no window flashes up
            // and goes).
            g_term.last_flush_ms = frame_clock_ms();
            return k;
        }
        // The screen is always up to date while we wait (unless a child
        // has the terminal).
        if (!g_term.suspended) term_flush(false);
        int timeout = -1;
        if (!g_term.pending.empty()) {
            uint64_t waited = now_ms() - g_term.last_byte_ms;
            timeout =
                waited >= uint64_t(g_term.esc_delay_ms) ? 0 : int(g_term.esc_delay_ms - waited);
        }
        fill_input(timeout);
    }
}

bool term_key_waiting(PcKey* next) {
    if (!term_started()) {
        if (g_term.finished || now_ms() - g_term.probe_ms < START_AFTER_MS) return false;
        start();
    }
    if (g_term.suspended) return false;
    fill_input(0);
    decode_pending();
    term_flush_if_due();
    if (g_term.queue.empty()) return false;
    if (next) *next = g_term.queue.front();
    return true;
}

// The bell rings only on the program's own screen: a tone before the screen
// is shown (the start-up tone that times the speaker on a PC) or while a
// child has the terminal stays silent.
void term_bell() {
    if (term_started() && !g_term.suspended) beep();
}

void term_suspend() {
    if (!term_started() || g_term.suspended) return;
    def_prog_mode();
    endwin();
    if (!g_term.reset_style_cap.empty()) put_cap(g_term.reset_style_cap.c_str());
    std::fflush(g_term.out);
    g_term.suspended = true;
}

void term_resume() {
    if (!term_started() || !g_term.suspended) return;
    g_term.suspended = false;
    reset_prog_mode();
    // The child wrote over the terminal: nothing of what it shows is known.
    clearok(curscr, TRUE);
    g_resized = 1;
    g_term.force_next = true;
    g_term.cursor_visibility = g_term.cursor_style = -1;
    term_flush(true);
}

void term_shutdown() {
    if (!g_term.started || g_term.finished) return;
    g_term.finished = true;
    if (!g_term.suspended) endwin();
    // A child that had the terminal (ended by a signal passed on to it) may
    // have left it in a mode of its own.
    else if (g_term.have_termios)
        tcsetattr(g_term.in_fd, TCSANOW, &g_term.saved_termios);
    if (!g_term.reset_style_cap.empty()) put_cap(g_term.reset_style_cap.c_str());
    std::fflush(g_term.out);
    signal(SIGWINCH, SIG_DFL);
    // The last screen stays readable on the normal screen, as on DOS, with
    // the shell prompt below it.
    std::string text = term_exit_text(pc_video());
    std::fwrite(text.data(), 1, text.size(), g_term.out);
    std::fflush(g_term.out);
}

void term_crash_restore() {
    if (!g_term.started || g_term.finished) return;
    g_term.finished = true;
    if (g_term.restore_len) {
        [[maybe_unused]] ssize_t r =
            write(g_term.out_fd, g_term.restore_seq.data(), g_term.restore_len);
    }
    if (g_term.have_termios) tcsetattr(g_term.in_fd, TCSANOW, &g_term.saved_termios);
}

namespace {

// In the order of the record's fields (terminfo's header defines some of
// their names, such as bell, as macros, so they cannot be designated here).
constexpr PcBackend TERMINAL_BACKEND = {
    [] {
        term_probe();
        return term_colours();
    },
    term_flush,
    term_flush_if_due,
    [] {
        if (term_started()) term_flush(false);
    },
    term_read_key,
    term_key_waiting,
    term_suspend,
    term_resume,
    term_bell,
    term_size,
    term_shutdown,
    term_crash_restore,
};
[[maybe_unused]] const bool g_registered =
    pc_set_backend(PcBackendKind::TERMINAL, &TERMINAL_BACKEND);

} // namespace
