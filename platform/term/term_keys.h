// Terminal input to PC keystrokes.
//
// A terminal sends bytes: printable characters as themselves (UTF-8),
// control keys as control codes, and every other key as an escape sequence
// that differs between terminals. This decoder turns the bytes into the
// keystrokes an IBM PC keyboard would give (scan code, character, shift
// state). It knows the sequences of the xterm family (with the modifier
// parameter "ESC [ 1 ; 5 D" for Ctrl-Left), the VT100 application-mode
// keys (ESC O x), the Linux console and rxvt; the terminfo entry of the
// actual terminal is added on top through term_keys_add_capability.
//
// The decoder is a pure function: it reads no clock and no file. Whether
// the bytes already read are all that will come for now (the Esc delay has
// passed) is passed in, because a lone Esc byte is both the Esc key and the
// start of every escape sequence, and only time tells them apart.
#pragma once

#include "platform/pc/pc.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Escape sequences of one terminal, from its terminfo entry.
struct TermKeyEntry {
    std::string seq;
    PcKey key;
};
struct TermKeyMap {
    std::vector<TermKeyEntry> entries;
};

// Adds the key a terminfo capability names (kf1..kf60, kcuu1, khome, kLFT5,
// kDC3, kcbt, ...) with the sequence the terminal sends for it. Sequences
// of a single byte are left to the control-code table. Returns false for a
// capability that names no PC key.
//
// vt220_shift: the terminal numbers its function keys as the VT220 does
// (the Linux console, rxvt, vt220 itself): F11..F20 are what Shift-F1 ..
// Shift-F10 send, so kf11..kf20 stand for those, not for F11/F12 and the
// xterm-style kf13 = Shift-F1. term_keys_vt220_numbering tells from the
// kf13 entry.
bool term_keys_add_capability(TermKeyMap* map, std::string_view capname, std::string_view seq,
                              bool vt220_shift = false);
// True when kf13 of a terminal (empty when it has none) is a VT220-style
// F13 ("ESC [ 25 ~") rather than xterm's Shift-F1 with a modifier.
bool term_keys_vt220_numbering(std::string_view kf13);

// The capability names term_keys_add_capability knows, ended by nullptr
// (the terminal backend looks each up in terminfo).
const char* const* term_keys_capability_names();

enum class TermDecodeStatus : uint8_t {
    KEY,       // key holds a keystroke made of the first used bytes
    NEED_MORE, // the bytes begin a sequence that is not complete yet
    IGNORED,   // the first used bytes are a sequence with no PC key
};

struct TermDecoded {
    TermDecodeStatus status;
    size_t used; // bytes taken (0 with NEED_MORE)
    PcKey key;
};

// Decodes the first keystroke of input. esc_timed_out: no further byte
// arrived within the Esc delay, so an incomplete sequence is taken as it
// stands (a lone Esc is the Esc key). map may be null. With empty input
// the result is NEED_MORE.
TermDecoded term_decode_key(std::string_view input, bool esc_timed_out,
                            const TermKeyMap* map = nullptr);
