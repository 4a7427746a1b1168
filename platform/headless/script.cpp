/*
 * Turns the text of a key script into a flat list of items, walking it once from left to right
 * with a single index. Each pass of the main loop skips white space or a comment, or consumes one
 * quoted text or one word. Words are tried as dump commands, then as key names, then as a single
 * character, and what fits none becomes an UNKNOWN item holding the token. Quoted texts and single
 * characters share one routine that converts UTF-8 to CP437 keys.
 */
#include "platform/headless/script.h"

#include "platform/pc/cp437.h"
#include "platform/pc/pc_keys.h"

#include <array>
#include <cctype>

namespace {

struct NamedKey {
    const char* name;
    PcBaseKey key;
    uint8_t mods;
};

// Names must be lower case, because named_key lowers the token before comparing. The array size
// must match the rows: a spare row would hold a null name, which the comparison cannot take.
constexpr std::array<NamedKey, 20> NAMED_KEYS = {{
    {"up", PcBaseKey::UP, 0},
    {"down", PcBaseKey::DOWN, 0},
    {"left", PcBaseKey::LEFT, 0},
    {"right", PcBaseKey::RIGHT, 0},
    {"home", PcBaseKey::HOME, 0},
    {"end", PcBaseKey::END, 0},
    {"pgup", PcBaseKey::PGUP, 0},
    {"pgdn", PcBaseKey::PGDN, 0},
    {"ins", PcBaseKey::INS, 0},
    {"del", PcBaseKey::DEL, 0},
    {"enter", PcBaseKey::ENTER, 0},
    {"esc", PcBaseKey::ESC, 0},
    {"tab", PcBaseKey::TAB, 0},
    {"backspace", PcBaseKey::BACKSPACE, 0},
    {"ctrl-left", PcBaseKey::LEFT, PC_SHIFT_CTRL},
    {"ctrl-right", PcBaseKey::RIGHT, PC_SHIFT_CTRL},
    {"ctrl-home", PcBaseKey::HOME, PC_SHIFT_CTRL},
    {"ctrl-end", PcBaseKey::END, PC_SHIFT_CTRL},
    {"ctrl-pgup", PcBaseKey::PGUP, PC_SHIFT_CTRL},
    {"ctrl-pgdn", PcBaseKey::PGDN, PC_SHIFT_CTRL},
}};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to uint8_t matters where char is signed: tolower is undefined for negative values
    // other than EOF.
    for (char& c : r)
        c = char(std::tolower(uint8_t(c)));
    return r;
}

// F1..F10 after the prefix: the function key number, or 0.
int fkey_number(std::string_view s) {
    // Expects lower-case input. "f0", "f11" and "f" all give 0.
    if (s.size() < 2 || s[0] != 'f') return 0;
    if (s == "f10") return 10;
    if (s.size() == 2 && s[1] >= '1' && s[1] <= '9') return s[1] - '0';
    return 0;
}

// Writes *key only when it returns true.
bool named_key(std::string_view token, PcKey* key) {
    std::string t = lower(token);
    if (t == "space") {
        *key = pc_char_key(' ');
        return true;
    }
    for (const NamedKey& n : NAMED_KEYS) {
        if (t == n.name) {
            *key = pc_base_key(n.key, n.mods);
            return true;
        }
    }
    // Numbers start at 1, so "f3" becomes F1 + 2; this needs F1 to F10 to be consecutive in
    // PcBaseKey.
    if (int f = fkey_number(t)) {
        *key = pc_base_key(PcBaseKey(int(PcBaseKey::F1) + f - 1));
        return true;
    }
    if (t.rfind("shift-", 0) == 0) {
        if (int f = fkey_number(std::string_view(t).substr(6))) {
            *key = pc_base_key(PcBaseKey(int(PcBaseKey::F1) + f - 1), PC_SHIFT_LEFT);
            return true;
        }
    }
    // Five characters of prefix and one letter make size 6, so t[5] is the letter.
    if (t.size() == 6 && (t.rfind("ctrl-", 0) == 0) && t[5] >= 'a' && t[5] <= 'z') {
        *key = pc_ctrl_letter(uint8_t(t[5]));
        return true;
    }
    if (t.size() == 5 && (t.rfind("alt-", 0) == 0) && t[4] >= 'a' && t[4] <= 'z') {
        *key = pc_alt_char(uint8_t(t[4]));
        return true;
    }
    return false;
}

// Appends the keys that type text (UTF-8) to out. Returns false when a
// character has no CP437 code (it is skipped).
bool type_text(std::string_view text, ScriptItemKind kind, std::vector<ScriptItem>* out) {
    bool ok = true;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        int n = pc_utf8_decode(text.data() + i, text.size() - i, &cp);
        // Adding 100h marks a raw byte: 81h becomes 181h.
        if (n <= 0) { // not UTF-8: the byte is taken as a CP437 code
            cp = 0x100 | uint8_t(text[i]);
            n = 1;
        }
        i += size_t(n);
        // A real character from U+0100 to U+01FF takes two bytes in UTF-8, so n == 1 tells a
        // marked byte from it.
        int code = cp >= 0x100 && cp < 0x200 && n == 1 ? int(cp & 0xFF) : pc_cp437_from_unicode(cp);
        if (code < 0) {
            ok = false;
            continue;
        }
        if (code == '\n') code = '\r'; // a line break in a text is Enter
        out->push_back({kind, pc_char_key(uint8_t(code)), {}});
    }
    return ok;
}

// Length in bytes of the first character of s (a UTF-8 sequence, or one
// byte when s is not UTF-8 there).
size_t first_char_len(std::string_view s) {
    uint32_t cp;
    int n = pc_utf8_decode(s.data(), s.size(), &cp);
    return n > 0 ? size_t(n) : 1;
}

} // namespace

void pc_script_parse(std::string_view script, std::vector<ScriptItem>* out) {
    out->clear();
    size_t i = 0;
    const size_t n = script.size();
    while (i < n) {
        if (is_space(script[i])) {
            ++i;
            continue;
        }
        if (script[i] == '#') {
            while (i < n && script[i] != '\n')
                ++i;
            continue;
        }
        size_t start = i;
        ScriptItemKind kind = ScriptItemKind::KEY;
        // A '!' alone or before white space is the plain key '!', and "!!" types a '!' ahead. The
        // comment test has already passed, so "!#" types '#' ahead.
        if (script[i] == '!' && i + 1 < n && !is_space(script[i + 1])) {
            kind = ScriptItemKind::KEY_AHEAD;
            ++i;
        }
        if (script[i] == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = script[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash before any other character is kept and typed.
                if (c == '\\' && i < n && (script[i] == '"' || script[i] == '\\')) c = script[i++];
                text.push_back(c);
            }
            // The keys that could be converted are already in the list; the UNKNOWN item follows
            // them.
            if (!type_text(text, kind, out)) {
                out->push_back({ScriptItemKind::UNKNOWN, {0, 0, 0}, "\"" + text + "\""});
            }
            if (!closed) {
                out->push_back({ScriptItemKind::UNKNOWN,
                                {0, 0, 0},
                                std::string(script.substr(start)) + " (no closing quote)"});
            }
            // No white space is needed after the closing quote: "a"up gives the key a, then Up.
            continue;
        }
        size_t end = i;
        while (end < n && !is_space(script[end]))
            ++end;
        std::string_view word = script.substr(i, end - i);
        std::string_view token = script.substr(start, end - start);
        i = end;
        PcKey key;
        std::string lw = lower(word);
        // A dump cannot be typed ahead: "!@screen" falls through to UNKNOWN, with its '!' kept in
        // the text.
        if (kind == ScriptItemKind::KEY && lw == "@screen") {
            out->push_back({ScriptItemKind::SCREEN, {0, 0, 0}, {}});
        } else if (kind == ScriptItemKind::KEY && lw == "@attr") {
            out->push_back({ScriptItemKind::ATTR, {0, 0, 0}, {}});
        } else if (kind == ScriptItemKind::KEY && lw == "@status") {
            out->push_back({ScriptItemKind::STATUS, {0, 0, 0}, {}});
        } else if (named_key(word, &key)) {
            out->push_back({kind, key, {}});
        } else if (first_char_len(word) == word.size()) {
            // The length test counts bytes, so a two-byte UTF-8 character still passes as one
            // character.
            if (!type_text(word, kind, out)) {
                out->push_back({ScriptItemKind::UNKNOWN, {0, 0, 0}, std::string(token)});
            }
        } else {
            out->push_back({ScriptItemKind::UNKNOWN, {0, 0, 0}, std::string(token)});
        }
    }
}
