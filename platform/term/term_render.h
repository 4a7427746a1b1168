// The pure part of drawing video memory on a terminal: which cells changed,
// how an attribute byte looks on a colour or a monochrome terminal, what a
// terminal too small for the screen shows, and the text left on the normal
// screen at exit. The ncurses side (term.cpp) only carries these out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How one attribute byte is shown. Colours are ANSI numbers (0 black,
// 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8 bright).
struct TermStyle {
    uint8_t fg = 7, bg = 0;
    bool bold = false;      // intensity without a bright colour of its own
    bool blink = false;     // attribute bit 7
    bool reverse = false;   // monochrome: dark on light
    bool underline = false; // monochrome: foreground 1 on black
    bool invisible = false; // monochrome: foreground and background black
};

// colours: the number of colours of the terminal (0 or less than 8 means a
// monochrome terminal; 16 or more gives bright foregrounds as colours 8-15,
// else as bold).
TermStyle term_style(uint8_t attr, int colours);

// The PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 grey) as ANSI colour numbers.
uint8_t term_ansi_colour(uint8_t pc_colour);

// A run of changed cells in one row that share an attribute.
struct TermRun {
    uint8_t row, col, attr;
    std::string chars; // CP437 codes of the cells
};

// Compares video memory (4000 bytes) with what the terminal shows (shown,
// 4000 bytes), gives the runs of cells that differ, and makes shown equal
// to video. force: every cell counts as changed (the terminal was cleared).
void term_diff(const uint8_t* video, uint8_t* shown, bool force, std::vector<TermRun>* runs);

// Whether the 80 x 25 screen fits a terminal of cols x rows.
bool term_fits(int cols, int rows);

// The request shown instead of the screen on a terminal that is too small:
// lines no wider than cols, at most rows of them, to be centred.
std::vector<std::string> term_small_message(int cols, int rows);

// What stays on the normal screen when the program ends: the rows of the
// screen that hold text, UTF-8, each without trailing blanks and ended by a
// newline; empty rows before the first and after the last row with text
// are dropped. Empty when the screen holds no text.
std::string term_exit_text(const uint8_t* video);
