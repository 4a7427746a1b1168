// pc_demo: a framed box in video memory and the keys read echoed inside
// it, on whichever backend pc_init chooses. 'q' ends it with exit code 0;
// 'c' crashes (abort); 's' hands the terminal over and takes it back after one key, as for a
// child program; otherwise it runs until a signal ends it. With PC_DEMO_PIDFILE set it
// writes its process id there first (the tmux tests send it SIGTERM).
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void put(int row, int col, const char* text, uint8_t attr) {
    uint8_t* v = pc_video();
    for (; *text && col < PC_COLS; ++text, ++col) {
        v[(row * PC_COLS + col) * 2] = uint8_t(*text);
        v[(row * PC_COLS + col) * 2 + 1] = attr;
    }
}

void put_char(int row, int col, uint8_t ch, uint8_t attr) {
    uint8_t* v = pc_video();
    v[(row * PC_COLS + col) * 2] = ch;
    v[(row * PC_COLS + col) * 2 + 1] = attr;
}

// A double-line frame from (top, left) to (bottom, right), inclusive.
void frame(int top, int left, int bottom, int right, uint8_t attr) {
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            uint8_t ch = ' ';
            bool tb = r == top || r == bottom, lr = c == left || c == right;
            if (tb && lr) {
                ch = r == top ? (c == left ? 0xC9 : 0xBB) : (c == left ? 0xC8 : 0xBC);
            } else if (tb) {
                ch = 0xCD;
            } else if (lr) {
                ch = 0xBA;
            }
            put_char(r, c, ch, attr);
        }
    }
}

} // namespace

int main() {
    if (const char* pidfile = std::getenv("PC_DEMO_PIDFILE")) {
        if (FILE* f = std::fopen(pidfile, "w")) {
            std::fprintf(f, "%d\n", int(getpid()));
            std::fclose(f);
        }
    }
    dos_init(); // exit handling and signals, as in the real program
    pc_init();
    frame(2, 10, 12, 69, 0x1F);
    put(2, 33, " PC DEMO BOX ", 0x1E);
    put(4, 13, "Press keys; q quits.", 0x1F);
    put(14, 10, "Last screen line of the demo", 0x07);
    int line = 0;
    for (;;) {
        pc_set_cursor_pos(4, 34);
        PcKey k = pc_read_key();
        char buf[64];
        std::snprintf(buf, sizeof buf, "KEY scan=%02X ch=%02X shift=%02X", k.scan, k.ch, k.shift);
        put(6 + line, 13, buf, 0x1F);
        line = (line + 1) % 6;
        put(6 + line, 13, "                                ", 0x1F);
        if (k.ch == 'q') dos_exit(0);
        if (k.ch == 'c') std::abort(); // a crash: only the terminal is restored
        if (k.ch == 's') {             // hands the terminal over as for a child program
            pc_suspend();
            std::fputs("\nSUSPENDED - hit any key\n", stdout);
            std::fflush(stdout);
            PcKey any = pc_read_key();
            pc_resume();
            std::snprintf(buf, sizeof buf, "BACK scan=%02X", any.scan);
            put(13, 13, buf, 0x1F);
        }
    }
}
