// Terminal byte sequences to PC keystrokes.
#include "platform/pc/pc_keys.h"
#include "platform/term/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how terminal input becomes PC keystrokes, each a scan code, a character and a shift mask.
// A table of byte strings goes through term_decode_key, which reports a status, the bytes it used
// and the key. A second test fills a TermKeyMap from terminfo strings and decodes with it, and a
// third looks at the list of capability names. The last leaves terminal bytes out and calls the
// functions that build a PcKey from a base key or a character. The tests share only constants, so
// they can run in any order.
constexpr uint8_t SH = PC_SHIFT_LEFT, CT = PC_SHIFT_CTRL, AL = PC_SHIFT_ALT;

// One row of the decode table. The key is compared only when the status is KEY, so rows with
// another status leave it as {}.
struct DecodeCase {
    const char* name;
    // Built from a plain literal, so the text ends at the first NUL; a row holding a zero byte
    // would need a string made with an explicit length.
    std::string bytes;
    // True stands for the wait after an Esc having run out. The single byte 1Bh gives NEED_MORE
    // when this is false and the Esc key when it is true.
    bool timed_out;
    TermDecodeStatus status;
    // Bytes taken from the front, not the length of the input: "ab" uses 1 and leaves the b.
    // NEED_MORE uses 0, so the bytes stay for the next try, while IGNORED uses the whole sequence
    // it skips.
    size_t used;
    PcKey key;
};

// Makes control bytes readable in a failure trace: Esc [ A becomes "1B 5B 41 ", with a blank after
// the last byte too.
std::string hex(const std::string& s) {
    std::string r;
    // Two hex digits, a blank and the closing NUL fill the four bytes exactly.
    char b[4];
    // The unsigned type matters: where char is signed, C3h would reach %02X as a negative int,
    // print as FFFFFFC3 and be cut to "FFF" by the buffer.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        r += b;
    }
    return r;
}

const TermDecodeStatus K = TermDecodeStatus::KEY;
const TermDecodeStatus MORE = TermDecodeStatus::NEED_MORE;
const TermDecodeStatus IGN = TermDecodeStatus::IGNORED;

TEST(PcKeyDecode, TableOfSequences) {
    // In the CSI rows the number after the semicolon is one more than a mask of Shift 1, Alt 2 and
    // Ctrl 4. So "1;5D" is 5 - 1 = 4, Ctrl-Left, and "1;6P" is 6 - 1 = 5, Ctrl with Shift on F1. A
    // \x escape swallows every hex digit that follows it, which is why Alt-1 is written as two
    // literals: joined, the 1 would become part of the escape.
    const std::vector<DecodeCase> cases = {
        // Characters and control bytes.
        {"a", "a", false, K, 1, {0x1E, 'a', 0}},
        {"A", "A", false, K, 1, {0x1E, 'A', SH}},
        {"digit", "7", false, K, 1, {0x08, '7', 0}},
        {"question", "?", false, K, 1, {0x35, '?', SH}},
        {"space", " ", false, K, 1, {0x39, ' ', 0}},
        {"Enter", "\r", false, K, 1, {0x1C, 0x0D, 0}},
        {"Tab", "\t", false, K, 1, {0x0F, 0x09, 0}},
        {"Backspace 127", "\x7f", false, K, 1, {0x0E, 0x08, 0}},
        {"Backspace 8", "\x08", false, K, 1, {0x0E, 0x08, 0}},
        {"Ctrl-A", "\x01", false, K, 1, {0x1E, 0x01, CT}},
        {"Ctrl-C", "\x03", false, K, 1, {0x2E, 0x03, CT}},
        {"Ctrl-Z", "\x1a", false, K, 1, {0x2C, 0x1A, CT}},
        {"UTF-8 e acute", "\xc3\xa9", false, K, 2, {0x00, 0x82, 0}},
        {"UTF-8 incomplete", "\xc3", false, MORE, 0, {}},
        {"UTF-8 not in CP437", "\xe2\x82\xac", false, IGN, 3, {}},
        {"invalid byte", "\xff", false, IGN, 1, {}},
        // Esc alone: only after the delay.
        {"Esc waiting", "\x1b", false, MORE, 0, {}},
        {"Esc after delay", "\x1b", true, K, 1, {0x01, 0x1B, 0}},
        {"Esc Esc waiting", "\x1b\x1b", false, MORE, 0, {}},
        {"Esc Esc after delay", "\x1b\x1b", true, K, 1, {0x01, 0x1B, 0}},
        // Alt as an Esc prefix.
        {"Alt-x", "\x1bx", false, K, 2, {0x2D, 0, AL}},
        {"Alt-X shifted", "\x1bX", false, K, 2, {0x2D, 0, AL | SH}},
        {"Alt-1",
         "\x1b"
         "1",
         false,
         K,
         2,
         {0x78, 0, AL}},
        {"Alt-Backspace", "\x1b\x7f", false, K, 2, {0x0E, 0, AL}},
        {"Alt-O after delay", "\x1bO", true, K, 2, {0x18, 0, AL | SH}},
        {"Alt-[ after delay", "\x1b[", true, K, 2, {0x1A, 0, AL}},
        // Function keys: VT100 application keys, xterm, VT220, Linux console.
        {"F1 SS3", "\x1bOP", false, K, 3, {0x3B, 0, 0}},
        {"F4 SS3", "\x1bOS", false, K, 3, {0x3E, 0, 0}},
        {"F1 vt220", "\x1b[11~", false, K, 5, {0x3B, 0, 0}},
        {"F5", "\x1b[15~", false, K, 5, {0x3F, 0, 0}},
        {"F6", "\x1b[17~", false, K, 5, {0x40, 0, 0}},
        {"F10", "\x1b[21~", false, K, 5, {0x44, 0, 0}},
        {"F12", "\x1b[24~", false, K, 5, {0x86, 0, 0}},
        {"F2 linux", "\x1b[[B", false, K, 4, {0x3C, 0, 0}},
        {"Shift-F1", "\x1b[1;2P", false, K, 6, {0x54, 0, SH}},
        {"Shift-F4", "\x1b[1;2S", false, K, 6, {0x57, 0, SH}},
        {"Shift-F5", "\x1b[15;2~", false, K, 7, {0x58, 0, SH}},
        {"Shift-F10", "\x1b[21;2~", false, K, 7, {0x5D, 0, SH}},
        {"Shift-F5 as VT220 F15", "\x1b[28~", false, K, 5, {0x58, 0, SH}},
        {"Shift-F10 as VT220 F20", "\x1b[34~", false, K, 5, {0x5D, 0, SH}},
        {"Ctrl-F1", "\x1b[1;5P", false, K, 6, {0x5E, 0, CT}},
        {"Alt-F4", "\x1b[1;3S", false, K, 6, {0x6B, 0, AL}},
        {"Alt-F10", "\x1b[21;3~", false, K, 7, {0x71, 0, AL}},
        {"Ctrl-Shift-F1 picks Ctrl", "\x1b[1;6P", false, K, 6, {0x5E, 0, CT | SH}},
        // Cursor and editing keys, plain and modified.
        {"Up", "\x1b[A", false, K, 3, {0x48, 0, 0}},
        {"Down SS3", "\x1bOB", false, K, 3, {0x50, 0, 0}},
        {"Left", "\x1b[D", false, K, 3, {0x4B, 0, 0}},
        {"Right", "\x1b[C", false, K, 3, {0x4D, 0, 0}},
        {"Home", "\x1b[H", false, K, 3, {0x47, 0, 0}},
        {"End", "\x1b[F", false, K, 3, {0x4F, 0, 0}},
        {"Home vt220", "\x1b[1~", false, K, 4, {0x47, 0, 0}},
        {"End rxvt", "\x1b[8~", false, K, 4, {0x4F, 0, 0}},
        {"Ins", "\x1b[2~", false, K, 4, {0x52, 0, 0}},
        {"Del", "\x1b[3~", false, K, 4, {0x53, 0, 0}},
        {"PgUp", "\x1b[5~", false, K, 4, {0x49, 0, 0}},
        {"PgDn", "\x1b[6~", false, K, 4, {0x51, 0, 0}},
        {"Ctrl-Left", "\x1b[1;5D", false, K, 6, {0x73, 0, CT}},
        {"Ctrl-Right", "\x1b[1;5C", false, K, 6, {0x74, 0, CT}},
        {"Ctrl-Home", "\x1b[1;5H", false, K, 6, {0x77, 0, CT}},
        {"Ctrl-End", "\x1b[1;5F", false, K, 6, {0x75, 0, CT}},
        {"Ctrl-PgUp", "\x1b[5;5~", false, K, 6, {0x84, 0, CT}},
        {"Ctrl-PgDn", "\x1b[6;5~", false, K, 6, {0x76, 0, CT}},
        {"Ctrl-Del", "\x1b[3;5~", false, K, 6, {0x93, 0, CT}},
        {"Alt-Up", "\x1b[1;3A", false, K, 6, {0x98, 0, AL}},
        {"Alt-Up Esc prefix", "\x1b\x1b[A", false, K, 4, {0x98, 0, AL}},
        {"Shift-Up keeps scan", "\x1b[1;2A", false, K, 6, {0x48, 0, SH}},
        {"Ctrl-Left rxvt", "\x1bOd", false, K, 3, {0x73, 0, CT}},
        {"Shift-Tab", "\x1b[Z", false, K, 3, {0x0F, 0, SH}},
        {"keypad Enter", "\x1bOM", false, K, 3, {0x1C, 0x0D, 0}},
        {"keypad 5 digit", "\x1bOu", false, K, 3, {0x06, '5', 0}},
        // Incomplete and unknown sequences.
        {"CSI incomplete", "\x1b[1;5", false, MORE, 0, {}},
        {"CSI fragment after delay", "\x1b[1;5", true, K, 1, {0x01, 0x1B, 0}},
        {"SS3 incomplete", "\x1bO", false, MORE, 0, {}},
        {"unknown CSI taken whole", "\x1b[99~x", false, IGN, 5, {}},
        {"mouse report ignored", "\x1b[<0;10;5M", false, IGN, 10, {}},
        {"focus event ignored", "\x1b[I", false, IGN, 3, {}},
        {"kitty Ctrl-Enter", "\x1b[13;5u", false, K, 7, {0x1C, 0x0A, CT}},
        {"modifyOtherKeys Alt-a", "\x1b[27;3;97~", false, K, 10, {0x1E, 0, AL}},
        // Ctrl with keys other than letters: the BIOS Ctrl forms, and no
        // character where the BIOS has none (Ctrl-1 must not type a 1).
        {"modifyOtherKeys Ctrl-2", "\x1b[27;5;50~", false, K, 10, {0x03, 0, CT}},
        {"kitty Ctrl-1", "\x1b[49;5u", false, K, 7, {0x02, 0, CT}},
        {"kitty Ctrl-]", "\x1b[93;5u", false, K, 7, {0x1B, 0x1D, CT}},
        {"kitty Ctrl-Space", "\x1b[32;5u", false, K, 7, {0x39, 0x20, CT}},
        {"kitty Ctrl-Shift-6", "\x1b[94;6u", false, K, 7, {0x07, 0x1E, CT | SH}},
        // Alt with the digit row, shifted or not: 78h .. 83h.
        {"Alt-! is Alt-1", "\x1b!", false, K, 2, {0x78, 0, AL | SH}},
        {"Alt-)", "\x1b)", false, K, 2, {0x81, 0, AL | SH}},
        {"Alt-=", "\x1b=", false, K, 2, {0x83, 0, AL}},
        {"Alt-+", "\x1b+", false, K, 2, {0x83, 0, AL | SH}},
        {"Alt-_", "\x1b_", false, K, 2, {0x82, 0, AL | SH}},
        {"Alt-Space keeps the blank", "\x1b ", false, K, 2, {0x39, 0x20, AL}},
        {"Alt-;", "\x1b;", false, K, 2, {0x27, 0, AL}},
        // Only the first key is taken.
        {"two keys", "ab", false, K, 1, {0x1E, 'a', 0}},
        {"key then more", "\x1b[Ax", false, K, 3, {0x48, 0, 0}},
        {"empty", "", true, MORE, 0, {}},
    };
    for (const DecodeCase& c : cases) {
        // The checks below do not stop the loop, so the trace is what ties a failure to its row.
        SCOPED_TRACE(std::string(c.name) + ": " + hex(c.bytes));
        // No map is passed, so these rows test the built-in sequences alone.
        TermDecoded d = term_decode_key(c.bytes, c.timed_out);
        // Compared as int so that a mismatch prints as plain numbers.
        EXPECT_EQ(int(d.status), int(c.status));
        EXPECT_EQ(d.used, c.used);
        if (c.status == K) {
            EXPECT_EQ(d.key.scan, c.key.scan);
            EXPECT_EQ(d.key.ch, c.key.ch);
            EXPECT_EQ(d.key.shift, c.key.shift);
        }
    }
}

TEST(PcKeyDecode, TerminfoEntriesComeFirst) {
    TermKeyMap map;
    // A terminal whose F1 and Ctrl-Left are sequences no built-in form knows.
    EXPECT_TRUE(term_keys_add_capability(&map, "kf1", "\x1b[weird1"));
    EXPECT_TRUE(term_keys_add_capability(&map, "kLFT5", "\x1bZL5"));
    // Terminfo counts twelve plain function keys, so kf13 is the first shifted one. The VT220 rows
    // in the table above count differently: there F15 is Shift-F5 and F20 is Shift-F10.
    EXPECT_TRUE(term_keys_add_capability(&map, "kf13", "\x1b[xx"));
    EXPECT_TRUE(term_keys_add_capability(&map, "kbs", "\x08")); // single byte: left to the table
    // cup moves the cursor and is no key, so it is refused and adds nothing to the map.
    EXPECT_FALSE(term_keys_add_capability(&map, "cup", "\x1b[%i%p1%d;%p2%dH"));
    // Four names were accepted but three are stored: kf1, kLFT5 and kf13. A true result for kbs
    // therefore does not mean that an entry was added.
    EXPECT_EQ(map.entries.size(), 3u);

    TermDecoded d = term_decode_key("\x1b[weird1", false, &map);
    EXPECT_EQ(int(d.status), int(K));
    // Esc counts as one byte and "[weird1" as seven. By the CSI rules the w would already end the
    // sequence after three bytes, so 8 shows that the map is tried first.
    EXPECT_EQ(d.used, 8u);
    EXPECT_EQ(d.key.scan, 0x3B);
    d = term_decode_key("\x1bZL5", false, &map);
    EXPECT_EQ(d.key.scan, 0x73);
    // The shift state comes from the capability name, as the bytes carry no modifier number; scan
    // code and shift match the built-in Ctrl-Left.
    EXPECT_EQ(d.key.shift, CT);
    d = term_decode_key("\x1b[xx", false, &map);
    EXPECT_EQ(d.key.scan, 0x54); // kf13 is Shift-F1
    // A prefix of an entry waits for the rest; without the map "ESC Z" is Alt-Z.
    EXPECT_EQ(int(term_decode_key("\x1bZL", false, &map).status), int(MORE));
    d = term_decode_key("\x1bZ", false, nullptr);
    EXPECT_EQ(d.key.scan, 0x2C);
    // The capital Z adds Shift to the Alt that the Esc prefix stands for.
    EXPECT_EQ(d.key.shift, AL | SH);
    // Built-in forms still work with a map.
    EXPECT_EQ(term_decode_key("\x1b[1;5D", false, &map).key.scan, 0x73);
}

TEST(PcKeyDecode, CapabilityNamesCoverFunctionAndModifiedKeys) {
    // Held as std::string so that std::find below compares the text; two const char* would be
    // compared by address.
    std::vector<std::string> names;
    // The list has no count and ends with a null pointer, which stops the loop.
    for (const char* const* n = term_keys_capability_names(); *n; ++n)
        names.push_back(*n);
    // Only a sample: further names in the list do not fail the test, but dropping one of these
    // does.
    for (const char* want :
         {"kf1", "kf10", "kf20", "kcuu1", "kLFT5", "kRIT5", "kHOM5", "kDC", "kcbt"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    }
}

TEST(PcKeys, BiosFormsOfBaseKeys) {
    struct Case {
        PcBaseKey key;
        uint8_t shift;
        PcKey want;
    };
    // Function keys have a block of scan codes for each modifier: F1 is 3Bh plain, 54h with Shift,
    // 5Eh with Ctrl and 68h with Alt. Within a block the codes go up by one, so Ctrl-F10 is 5Eh +
    // 9 = 67h. With Alt and Ctrl together the Alt block is chosen. Shift-Tab keeps its scan code
    // and loses its character instead.
    const Case cases[] = {
        {PcBaseKey::F1, 0, {0x3B, 0, 0}},
        {PcBaseKey::F1, SH, {0x54, 0, SH}},
        {PcBaseKey::F5, SH, {0x58, 0, SH}},
        {PcBaseKey::F10, CT, {0x67, 0, CT}},
        {PcBaseKey::F1, AL | CT, {0x68, 0, AL | CT}},
        {PcBaseKey::ENTER, 0, {0x1C, 0x0D, 0}},
        {PcBaseKey::ENTER, CT, {0x1C, 0x0A, CT}},
        {PcBaseKey::ESC, 0, {0x01, 0x1B, 0}},
        {PcBaseKey::BACKSPACE, 0, {0x0E, 0x08, 0}},
        {PcBaseKey::TAB, 0, {0x0F, 0x09, 0}},
        {PcBaseKey::TAB, SH, {0x0F, 0x00, SH}},
        {PcBaseKey::PGUP, CT, {0x84, 0, CT}},
        {PcBaseKey::DEL, 0, {0x53, 0, 0}},
    };
    for (const Case& c : cases) {
        PcKey k = pc_base_key(c.key, c.shift);
        SCOPED_TRACE(int(c.key));
        EXPECT_EQ(k.scan, c.want.scan);
        EXPECT_EQ(k.ch, c.want.ch);
        // The whole mask comes back, including a modifier that did not decide the scan code, such
        // as Ctrl in Alt-Ctrl-F1.
        EXPECT_EQ(k.shift, c.want.shift);
    }
    // Every printable ASCII character has a scan code and types itself.
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        PcKey k = pc_char_key(uint8_t(ch));
        // Scan code 0 is what a character without a key of its own gets, such as e acute in the
        // decode table.
        EXPECT_NE(k.scan, 0) << ch;
        EXPECT_EQ(k.ch, ch);
    }
    EXPECT_EQ(pc_alt_char('x').scan, 0x2D);
    // 0 stands after 9 on the digit row, so it is the tenth code from 78h: 78h + 9 = 81h.
    EXPECT_EQ(pc_alt_char('0').scan, 0x81);
    // A Ctrl letter types its place in the alphabet, and z is the 26th.
    EXPECT_EQ(pc_ctrl_letter('z').ch, 26);
}

} // namespace
