// The terminal backend (ncursesw): draws video memory, reads keys. It fills
// pc's backend record at start-up; see pc.h for the behaviour the program
// sees.
#pragma once

#include "platform/pc/pc.h"

#include <cstdint>

// Looks up the terminal in terminfo without touching the screen: its number
// of colours (0 for a monochrome terminal or an unknown one) and its key
// sequences. Called by pc_init (the record's probe).
void term_probe();
int term_colours();

bool term_started();
// The terminal's size in cells: as last drawn once started, else as the
// terminal reports it now (0 x 0 when it cannot be had).
void term_size(int* cols, int* rows);
// Draws the changed cells now (force: the whole screen). Starts the
// terminal's full-screen mode first if needed.
void term_flush(bool force);
// Draws when a frame's time (1/30 s) has passed since the last draw or
// the last key read (the program works). Costs a read of the coarse clock
// otherwise.
void term_flush_if_due();
PcKey term_read_key();
// True when a key waits; *next (may be null) gets it without taking it.
bool term_key_waiting(PcKey* next = nullptr);
void term_bell();
void term_suspend();
void term_resume();
// Leaves full-screen mode and prints the rows of the screen that hold text.
void term_shutdown();
// Crash-time restore: only async-signal-safe calls (write, tcsetattr).
void term_crash_restore();
