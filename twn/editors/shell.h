// The DOS shell and the results browser, both resting on the program
// runner.
#pragma once

#include <cstdint>

// S: the command interpreter with the temporary files protected; ends the
// program with 255 when they cannot be restored afterwards.
void shell_to_dos();
// Browses a text file five lines at a time. 0 after Esc, -1 no path or the
// file cannot be opened, -2 the file is empty.
int show_results(const char* path, const char* text);

// ---- the browser's pieces, shared with the listing-format definition

constexpr int RESULTS_ROWS = 5;         // lines shown at a time
constexpr int RESULTS_COLS = 58;        // columns shown of each line
constexpr int RESULTS_LINE_MAX = 256;   // characters kept of a line
constexpr int RESULTS_MAX_OFFSET = 198; // largest horizontal offset

// The state of one browsing: the open file and what is shown.
struct ResultsView {
    int handle = -1;                    // the open file
    uint32_t first = 0;                 // file offset of the first line to show
    int offset = 0;                     // horizontal offset 0..198
    int shown = 0;                      // lines shown by the last display
    uint32_t starts[RESULTS_ROWS] = {}; // file offsets of the lines shown
    // The sample listing of the format teaching shows empty lines too, so
    // that header lines of any lister are counted as the listing reader
    // counts them; "See Results" stops at the first empty line.
    bool whole = false;
};

// The sample window (60 x 8 at column 10, row 8), made at the first call;
// -1 when it cannot be made.
int results_window();
// Reads up to five lines from view.first into the line buffer (the
// g_screen_copy area, slots of 257 bytes) and shows them in the sample
// window; an empty line ends what is shown.
void results_show_lines(ResultsView& view);
// The file offset of the line before the one at view.first.
uint32_t results_previous_line(const ResultsView& view);
// Slot i (0..4) of the line buffer: 256 characters, blank-padded.
const char* results_line(int slot);
