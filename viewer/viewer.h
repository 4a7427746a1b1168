// The file viewer: a full-screen browser for one text file of any size,
// with printing. The file is never loaded whole: a 12288-byte chunk is held
// with an index of its lines, and the chunk slides through the file by half
// a chunk (6144 bytes) when the display reaches its edge. The text area is
// written straight into video memory; the window library draws the frame,
// status line, help box, progress box and message boxes.
#pragma once

#include <array>
#include <cstdint>

constexpr int VIEW_CHUNK = 12288;    // bytes held of the file
constexpr int VIEW_SLIDE = 6144;     // chunks slide by this, except where a chunk holds more
                                     // lines than its index: then by 256-byte steps
constexpr int VIEW_MAX_LINES = 1000; // index entries of one chunk
constexpr int VIEW_LINE_CUT =
    256; // longer lines are split at file offsets that are multiples of 256
constexpr int VIEW_TEXT_ROWS = 23; // screen rows 2..24
constexpr int VIEW_MAX_COLUMN = 1967;

// One line of the chunk: start relative to the chunk, length in bytes.
struct ViewLine {
    uint16_t start;
    uint16_t length;
};

// Results of view_file.
enum : int {
    VIEW_OK = 0,        // left with Esc
    VIEW_NO_MEMORY = 1, // no memory for the chunk buffer
    VIEW_CANT_OPEN = 2, // the file cannot be opened
    VIEW_EMPTY = 3,     // the file has length 0
};

// Creates the viewer's five windows. 0, or -1 when one cannot be created.
// Called once before the first view_file.
int viewer_init();

// Shows the file until the user leaves with Esc. Nothing is shown for the
// results 1-3; the caller reports them. While the file is shown, the line
// under the screen (pc_set_extra_line) names host_label, or the host path
// of path when there is none; the line before is put back at Esc.
int view_file(const char* path, const char* host_label = nullptr);

// Builds the line index of a chunk: CR, LF and CR LF end lines; a line that
// reaches 256 bytes is cut at the last chunk position that is a multiple of
// 256; at most 1000 entries. In the last chunk of the file the unfinished
// last line is added too (a file ending with a line break gets a final
// empty line); in a full chunk it is left for the next chunk. Returns the
// number of entries; *end (when given) gets the chunk position where the
// pass stopped (length when it reached the end of the data).
int viewer_build_index(const uint8_t* chunk, int length, bool last_chunk, ViewLine* index,
                       int* end = nullptr);

// Expands one line for display into 80 cells' characters: NoTabs (tab_mode
// 2) takes the bytes from the column offset, tab modes 4 and 8 expand tabs;
// bit 7 cleared unless eight_bit. out gets exactly 80 characters.
void viewer_expand_line(const uint8_t* text, int length, int column_offset, int tab_mode,
                        bool eight_bit, uint8_t out[80]);

// UTF-8 text. A file is shown as UTF-8 when its first chunk holds at least
// one multi-byte sequence and every byte with bit 7 set belongs to a
// well-formed sequence; a sequence cut off by the end of the sample counts
// as well-formed unless the sample is the whole file. Plain ASCII is not
// UTF-8 (it looks the same either way, and W keeps its meaning for it).
bool viewer_is_utf8(const uint8_t* data, int length, bool whole_file);

// The cell that shows a character of UTF-8 text: ASCII as itself (control
// codes show their PC glyphs, as in the byte view), a character that code
// page 437 holds as its code, any other as VIEW_PLACEHOLDER.
constexpr uint8_t VIEW_PLACEHOLDER = 0xFE; // a small square
uint8_t viewer_glyph(uint32_t code_point);

// Expands one piece of a UTF-8 line into 80 cells: one cell per character
// (U+FEFF, the byte-order mark, takes none), one placeholder per byte that
// belongs to no well-formed sequence, tabs as in viewer_expand_line, and
// the column offset counted in cells. A line longer than 256 bytes is cut
// at byte offsets, which may fall inside a character: before (at most 3)
// bytes of the same line are readable in front of text, after (at most 3)
// behind it, so a character cut in two is shown once, at the end of the
// piece where it starts.
void viewer_expand_utf8(const uint8_t* text, int length, int before, int after, int column_offset,
                        int tab_mode, uint8_t out[80]);
