#include "platform/pc/pc_keys.h"

#include <array>

namespace {

struct BaseScan {
    uint8_t plain, shifted, ctrl, alt;
    uint8_t ch;       // character of the plain key (0 for none)
    uint8_t shift_ch; // character with Shift
    uint8_t ctrl_ch;  // character with Ctrl
};

// The scan codes of the IBM PC keyboard (enhanced layout) for the keys
// without a character of their own. Shifted cursor keys keep their plain
// scan code: only the shift state tells them apart, as on the BIOS.
constexpr std::array<BaseScan, size_t(PcBaseKey::COUNT)> BASE_SCANS = {{
    {0x3B, 0x54, 0x5E, 0x68, 0, 0, 0},          // F1
    {0x3C, 0x55, 0x5F, 0x69, 0, 0, 0},          // F2
    {0x3D, 0x56, 0x60, 0x6A, 0, 0, 0},          // F3
    {0x3E, 0x57, 0x61, 0x6B, 0, 0, 0},          // F4
    {0x3F, 0x58, 0x62, 0x6C, 0, 0, 0},          // F5
    {0x40, 0x59, 0x63, 0x6D, 0, 0, 0},          // F6
    {0x41, 0x5A, 0x64, 0x6E, 0, 0, 0},          // F7
    {0x42, 0x5B, 0x65, 0x6F, 0, 0, 0},          // F8
    {0x43, 0x5C, 0x66, 0x70, 0, 0, 0},          // F9
    {0x44, 0x5D, 0x67, 0x71, 0, 0, 0},          // F10
    {0x85, 0x87, 0x89, 0x8B, 0, 0, 0},          // F11
    {0x86, 0x88, 0x8A, 0x8C, 0, 0, 0},          // F12
    {0x48, 0x48, 0x8D, 0x98, 0, 0, 0},          // Up
    {0x50, 0x50, 0x91, 0xA0, 0, 0, 0},          // Down
    {0x4B, 0x4B, 0x73, 0x9B, 0, 0, 0},          // Left
    {0x4D, 0x4D, 0x74, 0x9D, 0, 0, 0},          // Right
    {0x47, 0x47, 0x77, 0x97, 0, 0, 0},          // Home
    {0x4F, 0x4F, 0x75, 0x9F, 0, 0, 0},          // End
    {0x49, 0x49, 0x84, 0x99, 0, 0, 0},          // PgUp
    {0x51, 0x51, 0x76, 0xA1, 0, 0, 0},          // PgDn
    {0x52, 0x52, 0x92, 0xA2, 0, 0, 0},          // Ins
    {0x53, 0x53, 0x93, 0xA3, 0, 0, 0},          // Del
    {0x0F, 0x0F, 0x94, 0xA5, 0x09, 0x00, 0x00}, // Tab (Shift-Tab is 0F00h)
    {0x1C, 0x1C, 0x1C, 0x1C, 0x0D, 0x0D, 0x0A}, // Enter (Ctrl-Enter gives LF)
    {0x01, 0x01, 0x01, 0x01, 0x1B, 0x1B, 0x1B}, // Esc
    {0x0E, 0x0E, 0x0E, 0x0E, 0x08, 0x08, 0x7F}, // Backspace (Ctrl gives DEL)
}};

// Scan code and Shift need of each printable ASCII character on the US
// layout, indexed by character - 0x20. Bit 7 of the entry: typed with Shift.
constexpr uint8_t S = 0x80;
// clang-format off
constexpr std::array<uint8_t, 95> ASCII_SCANS = {
    // space    !         "         #         $         %         &         '
    0x39,     S | 0x02, S | 0x28, S | 0x04, S | 0x05, S | 0x06, S | 0x08, 0x28,
    // (        )         *         +         ,         -         .         /
    S | 0x0A, S | 0x0B, S | 0x09, S | 0x0D, 0x33,     0x0C,     0x34,     0x35,
    // 0        1         2         3         4         5         6         7
    0x0B,     0x02,     0x03,     0x04,     0x05,     0x06,     0x07,     0x08,
    // 8        9         :         ;         <         =         >         ?
    0x09,     0x0A,     S | 0x27, 0x27,     S | 0x33, 0x0D,     S | 0x34, S | 0x35,
    // @        A         B         C         D         E         F         G
    S | 0x03, S | 0x1E, S | 0x30, S | 0x2E, S | 0x20, S | 0x12, S | 0x21, S | 0x22,
    // H        I         J         K         L         M         N         O
    S | 0x23, S | 0x17, S | 0x24, S | 0x25, S | 0x26, S | 0x32, S | 0x31, S | 0x18,
    // P        Q         R         S         T         U         V         W
    S | 0x19, S | 0x10, S | 0x13, S | 0x1F, S | 0x14, S | 0x16, S | 0x2F, S | 0x11,
    // X        Y         Z         [         backslash ]         ^         _
    S | 0x2D, S | 0x15, S | 0x2C, 0x1A,     0x2B,     0x1B,     S | 0x07, S | 0x0C,
    // `        a         b         c         d         e         f         g
    0x29,     0x1E,     0x30,     0x2E,     0x20,     0x12,     0x21,     0x22,
    // h        i         j         k         l         m         n         o
    0x23,     0x17,     0x24,     0x25,     0x26,     0x32,     0x31,     0x18,
    // p        q         r         s         t         u         v         w
    0x19,     0x10,     0x13,     0x1F,     0x14,     0x16,     0x2F,     0x11,
    // x        y         z         {         |         }         ~
    0x2D,     0x15,     0x2C,     S | 0x1A, S | 0x2B, S | 0x1B, S | 0x29,
};
// clang-format on

uint8_t ascii_scan(uint8_t ch) {
    return ASCII_SCANS[ch - 0x20] & 0x7F;
}

} // namespace

PcKey pc_base_key(PcBaseKey key, uint8_t shift) {
    const BaseScan& b = BASE_SCANS[size_t(key)];
    if (shift & PC_SHIFT_ALT) return {b.alt, 0, shift};
    if (shift & PC_SHIFT_CTRL) return {b.ctrl, b.ctrl_ch, shift};
    if (shift & (PC_SHIFT_LEFT | PC_SHIFT_RIGHT)) return {b.shifted, b.shift_ch, shift};
    return {b.plain, b.ch, shift};
}

PcKey pc_ctrl_letter(uint8_t letter) {
    uint8_t up = (letter >= 'a' && letter <= 'z') ? uint8_t(letter - 32) : letter;
    if (up < 'A' || up > 'Z') return pc_char_key(letter);
    return {ascii_scan(up), uint8_t(up - 'A' + 1), PC_SHIFT_CTRL};
}

PcKey pc_char_key(uint8_t ch) {
    switch (ch) {
    case 0x08:
        return pc_base_key(PcBaseKey::BACKSPACE);
    case 0x09:
        return pc_base_key(PcBaseKey::TAB);
    case 0x0D:
        return pc_base_key(PcBaseKey::ENTER);
    case 0x1B:
        return pc_base_key(PcBaseKey::ESC);
    case 0x7F:
        return pc_base_key(PcBaseKey::BACKSPACE, PC_SHIFT_CTRL);
    case 0x00:
        return {0x03, 0x00, PC_SHIFT_CTRL}; // Ctrl-2 (Ctrl-@)
    case 0x1C:
        return {0x2B, 0x1C, PC_SHIFT_CTRL}; // Ctrl-\ .
    case 0x1D:
        return {0x1B, 0x1D, PC_SHIFT_CTRL}; // Ctrl-]
    case 0x1E:
        return {0x07, 0x1E, PC_SHIFT_CTRL}; // Ctrl-6 (Ctrl-^)
    case 0x1F:
        return {0x0C, 0x1F, PC_SHIFT_CTRL}; // Ctrl-- (Ctrl-_)
    default:
        break;
    }
    if (ch < 0x20) return pc_ctrl_letter(uint8_t('A' + ch - 1));
    if (ch < 0x7F) {
        uint8_t e = ASCII_SCANS[ch - 0x20];
        return {uint8_t(e & 0x7F), ch, uint8_t((e & S) ? PC_SHIFT_LEFT : 0)};
    }
    return {0, ch, 0};
}

PcKey pc_alt_char(uint8_t ch) {
    switch (ch) {
    case 0x08:
    case 0x7F:
        return pc_base_key(PcBaseKey::BACKSPACE, PC_SHIFT_ALT);
    case 0x09:
        return pc_base_key(PcBaseKey::TAB, PC_SHIFT_ALT);
    case 0x0D:
        return pc_base_key(PcBaseKey::ENTER, PC_SHIFT_ALT);
    case 0x1B:
        return pc_base_key(PcBaseKey::ESC, PC_SHIFT_ALT);
    default:
        break;
    }
    // The space bar keeps its character under Alt, as it does under Ctrl.
    if (ch == ' ') return {0x39, 0x20, PC_SHIFT_ALT};
    if (ch >= 0x20 && ch < 0x7F) {
        uint8_t e = ASCII_SCANS[ch - 0x20];
        uint8_t scan = e & 0x7F;
        // The digit row (1 .. 0, - and =, shifted or not) has Alt codes of
        // its own, 78h .. 83h: Alt-! is Alt-1.
        if (scan >= 0x02 && scan <= 0x0D) scan = uint8_t(scan + 0x76);
        return {scan, 0, uint8_t(PC_SHIFT_ALT | ((e & S) ? PC_SHIFT_LEFT : 0))};
    }
    if (ch >= 1 && ch <= 26) { // Alt with a Ctrl-letter: Ctrl-Alt-letter
        return {ascii_scan(uint8_t('A' + ch - 1)), 0, PC_SHIFT_ALT | PC_SHIFT_CTRL};
    }
    return {0, ch, PC_SHIFT_ALT};
}

namespace {

// Ctrl held with a printable character key. Letters give their control
// codes; of the other keys only 2, 6, -, [, ], \ and the space bar have a
// Ctrl form with a character. Every other key gives its scan code and no
// character, as a Ctrl key without one (the BIOS would drop it; a Ctrl-1
// must not type a 1).
PcKey ctrl_char(uint8_t ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return pc_ctrl_letter(ch);
    const uint8_t scan = ascii_scan(ch);
    switch (scan) {
    case 0x03:
        return {0x03, 0x00, PC_SHIFT_CTRL}; // Ctrl-2 (Ctrl-@)
    case 0x07:
        return {0x07, 0x1E, PC_SHIFT_CTRL}; // Ctrl-6 (Ctrl-^)
    case 0x0C:
        return {0x0C, 0x1F, PC_SHIFT_CTRL}; // Ctrl-- (Ctrl-_)
    case 0x1A:
        return {0x1A, 0x1B, PC_SHIFT_CTRL}; // Ctrl-[
    case 0x1B:
        return {0x1B, 0x1D, PC_SHIFT_CTRL}; // Ctrl-]
    case 0x2B:
        return {0x2B, 0x1C, PC_SHIFT_CTRL}; // Ctrl-\ .
    case 0x39:
        return {0x39, 0x20, PC_SHIFT_CTRL}; // Ctrl-Space
    default:
        return {scan, 0x00, PC_SHIFT_CTRL};
    }
}

} // namespace

PcKey pc_char_key_with(uint8_t ch, uint8_t shift) {
    PcKey k;
    if (shift & PC_SHIFT_ALT) {
        k = pc_alt_char(ch);
    } else if ((shift & PC_SHIFT_CTRL) && ch >= 0x20 && ch < 0x7F) {
        k = ctrl_char(ch);
    } else {
        k = pc_char_key(ch);
    }
    k.shift |= shift;
    return k;
}
