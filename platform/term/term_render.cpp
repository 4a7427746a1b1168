#include "platform/term/term_render.h"

#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 8> PC_TO_ANSI = {0, 4, 2, 6, 1, 5, 3, 7};

// A cell shows nothing when it holds a blank, a NUL or the no-break space.
bool is_blank(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

} // namespace

uint8_t term_ansi_colour(uint8_t pc_colour) {
    return uint8_t(PC_TO_ANSI[pc_colour & 7] | (pc_colour & 8));
}

TermStyle term_style(uint8_t attr, int colours) {
    TermStyle s;
    s.blink = (attr & 0x80) != 0;
    uint8_t fg = attr & 0x0F;
    uint8_t bg = (attr >> 4) & 0x07;
    if (colours < 8) {
        // The monochrome display adapter knows four looks: background 7 with
        // foreground 0 is reverse video, black on black is invisible,
        // foreground 1 on black is underlined, everything else is normal;
        // bit 3 is intensity.
        s.fg = 7, s.bg = 0;
        if (bg == 7 && (fg & 7) == 0) {
            s.reverse = true;
        } else if (bg == 0 && (fg & 7) == 0) {
            s.invisible = true;
        } else if (bg == 0 && (fg & 7) == 1) {
            s.underline = true;
        } else if (bg == 7) {
            s.reverse = true; // a light background reads as reverse video
        }
        s.bold = (fg & 8) != 0 && !s.invisible;
        return s;
    }
    s.bg = term_ansi_colour(bg);
    if (colours >= 16) {
        s.fg = term_ansi_colour(fg);
    } else {
        s.fg = term_ansi_colour(fg & 7);
        s.bold = (fg & 8) != 0;
    }
    return s;
}

void term_diff(const uint8_t* video, uint8_t* shown, bool force, std::vector<TermRun>* runs) {
    runs->clear();
    for (int row = 0; row < PC_ROWS; ++row) {
        const uint8_t* v = video + row * PC_COLS * 2;
        uint8_t* s = shown + row * PC_COLS * 2;
        if (!force && std::memcmp(v, s, PC_COLS * 2) == 0) continue;
        TermRun* run = nullptr;
        for (int col = 0; col < PC_COLS; ++col) {
            uint8_t ch = v[col * 2], attr = v[col * 2 + 1];
            bool changed = force || ch != s[col * 2] || attr != s[col * 2 + 1];
            if (!changed) {
                run = nullptr;
                continue;
            }
            if (!run || run->attr != attr) {
                runs->push_back({uint8_t(row), uint8_t(col), attr, {}});
                run = &runs->back();
            }
            run->chars.push_back(char(ch));
        }
        std::memcpy(s, v, PC_COLS * 2);
    }
}

bool term_fits(int cols, int rows) {
    return cols >= PC_COLS && rows >= PC_ROWS;
}

namespace {

// Appends text to the lines being wrapped at width: greedily by the pieces
// given (each piece a run that should stay on one line), a piece that does
// not fit on the current line starting a new one. A piece wider than the
// whole width starts a line of its own and is broken at its own blanks, except that a blank marked
// as binding (0x01) never breaks; a word still wider than the width is cut.
void wrap_pieces(const std::vector<std::string>& pieces, size_t width,
                 std::vector<std::string>* lines) {
    std::string line;
    auto add = [&](const std::string& piece) {
        if (!line.empty() && line.size() + 1 + piece.size() > width) {
            lines->push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += piece;
        while (line.size() > width) {
            lines->push_back(line.substr(0, width));
            line.erase(0, width);
        }
    };
    for (const std::string& piece : pieces) {
        if (piece.size() <= width) {
            add(piece);
            continue;
        }
        if (!line.empty()) {
            lines->push_back(line);
            line.clear();
        }
        size_t i = 0;
        while (i < piece.size()) {
            size_t j = piece.find(' ', i);
            if (j == std::string::npos) j = piece.size();
            add(piece.substr(i, j - i));
            i = j + 1;
        }
    }
    if (!line.empty()) lines->push_back(line);
    for (std::string& l : *lines)
        for (char& c : l)
            if (c == '\x01') c = ' ';
}

} // namespace

std::vector<std::string> term_small_message(int cols, int rows) {
    std::vector<std::string> lines;
    if (cols <= 0 || rows <= 0) return lines;
    // The request breaks between its phrases first and within a phrase
    // only where one does not fit; a size ("80 x 25") is never broken.
    auto size = [](int w, int h) { return std::to_string(w) + "\x01x\x01" + std::to_string(h); };
    const std::vector<std::string> phrases = {
        "Please enlarge the terminal",
        "to at least " + size(PC_COLS, PC_ROWS),
        "(it is " + size(cols, rows) + ").",
    };
    wrap_pieces(phrases, size_t(cols), &lines);
    if (lines.size() > size_t(rows)) lines.resize(size_t(rows));
    return lines;
}

std::string term_exit_text(const uint8_t* video) {
    int first = -1, last = -1;
    std::array<int, PC_ROWS> ends{};
    for (int row = 0; row < PC_ROWS; ++row) {
        int end = 0;
        for (int col = 0; col < PC_COLS; ++col) {
            if (!is_blank(video[(row * PC_COLS + col) * 2])) end = col + 1;
        }
        ends[size_t(row)] = end;
        if (end > 0) {
            if (first < 0) first = row;
            last = row;
        }
    }
    std::string out;
    if (first < 0) return out;
    for (int row = first; row <= last; ++row) {
        for (int col = 0; col < ends[size_t(row)]; ++col) {
            uint8_t ch = video[(row * PC_COLS + col) * 2];
            pc_cp437_append_utf8(is_blank(ch) ? ' ' : ch, &out);
        }
        out.push_back('\n');
    }
    return out;
}
