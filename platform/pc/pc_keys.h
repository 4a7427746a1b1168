// Keystrokes as an IBM PC keyboard and its BIOS deliver them: the scan code
// of the key, the character code (0 for keys without a character, and for
// Alt combinations) and the shift state. Shared by the terminal key decoder
// and the key-script parser so both give exactly the same events.
#pragma once

#include "platform/pc/pc.h"

#include <cstdint>

// Keys without a character of their own (and the four with one that have
// distinct Shift/Ctrl/Alt forms).
enum class PcBaseKey : uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    UP,
    DOWN,
    LEFT,
    RIGHT,
    HOME,
    END,
    PGUP,
    PGDN,
    INS,
    DEL,
    TAB,
    ENTER,
    ESC,
    BACKSPACE,
    COUNT
};

// The keystroke of a base key with the modifiers in shift (PC_SHIFT_*).
// When several are held the BIOS picks the Alt form first, then Ctrl, then
// Shift (Ctrl-Shift-F1 is Ctrl-F1 with both bits in the shift state).
PcKey pc_base_key(PcBaseKey key, uint8_t shift = 0);

// The keystroke that types the CP437 character ch on a US keyboard: letters,
// digits and punctuation with their scan codes (and the left Shift bit for
// shifted characters); control codes as the keys that give them (8
// Backspace, 9 Tab, 13 Enter, 27 Esc, 1..26 Ctrl-A..Ctrl-Z, 0 Ctrl-2,
// 28..31 Ctrl-\ Ctrl-] Ctrl-6 Ctrl--); 127 Ctrl-Backspace; codes of 128 and
// more (typed on DOS through Alt and the keypad) with scan code 0.
PcKey pc_char_key(uint8_t ch);

// Ctrl held with a letter 'A'..'Z' (either case): scan code of the letter,
// character 1..26.
PcKey pc_ctrl_letter(uint8_t letter);

// Alt held with a character key: the scan code of that key and character 0
// (the digit row, shifted or not, has its own scan codes 78h..83h: Alt-1 and
// Alt-! are 7800h; the space bar keeps its blank, 3920h). A character
// without a key of its own gives scan 0 and the character itself.
PcKey pc_alt_char(uint8_t ch);

// Adds modifiers to a typed character: Ctrl with a letter gives the control
// code, with 2, 6, -, [, ], \ or the space bar their BIOS Ctrl forms, with
// any other printable character its scan code and no character; Alt gives
// pc_alt_char; Shift only sets its bit.
PcKey pc_char_key_with(uint8_t ch, uint8_t shift);
