#include "platform/term/term_keys.h"

#include "platform/pc/cp437.h"
#include "platform/pc/pc_keys.h"

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr char ESC = 0x1B;

// What a sequence means before it is turned into a keystroke: a base key or
// a character, with the modifiers held.
struct Raw {
    TermDecodeStatus status;
    size_t used;
    bool is_base;
    PcBaseKey base;
    uint8_t ch;
    uint8_t mods;
};

Raw need_more() {
    return {TermDecodeStatus::NEED_MORE, 0, false, PcBaseKey::ESC, 0, 0};
}
Raw ignored(size_t used) {
    return {TermDecodeStatus::IGNORED, used, false, PcBaseKey::ESC, 0, 0};
}
Raw base_key(size_t used, PcBaseKey k, uint8_t mods = 0) {
    return {TermDecodeStatus::KEY, used, true, k, 0, mods};
}
Raw char_key(size_t used, uint8_t ch, uint8_t mods = 0) {
    return {TermDecodeStatus::KEY, used, false, PcBaseKey::ESC, ch, mods};
}

PcKey compose(const Raw& r) {
    return r.is_base ? pc_base_key(r.base, r.mods) : pc_char_key_with(r.ch, r.mods);
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
// Meta counts as Alt: terminals set up to send Meta for the Alt key use it.
uint8_t xterm_mods(int param) {
    if (param < 2) return 0;
    int m = param - 1;
    uint8_t s = 0;
    if (m & 1) s |= PC_SHIFT_LEFT;
    if (m & (2 | 8)) s |= PC_SHIFT_ALT;
    if (m & 4) s |= PC_SHIFT_CTRL;
    return s;
}

// Single bytes that stand for a key with a character of its own. A
// terminal sends 127 (or 8, depending on its stty erase setting) for
// Backspace; Tab and Enter (CR, since the terminal runs without CR-to-LF
// translation) are themselves. Every other control byte is Ctrl with a
// letter; ^H, ^I and ^M cannot be told apart from Backspace, Tab and Enter.
Raw decode_byte(uint8_t b) {
    switch (b) {
    case 0x08:
    case 0x7F:
        return base_key(1, PcBaseKey::BACKSPACE);
    case 0x09:
        return base_key(1, PcBaseKey::TAB);
    case 0x0D:
        return base_key(1, PcBaseKey::ENTER);
    case 0x1B:
        return base_key(1, PcBaseKey::ESC);
    default:
        return char_key(1, b);
    }
}

// A character key outside ASCII arrives as UTF-8; it reaches the program
// when code page 437 has it.
Raw decode_text(std::string_view in, bool timed_out) {
    auto b = uint8_t(in[0]);
    if (b < 0x80) return decode_byte(b);
    uint32_t cp = 0;
    int n = pc_utf8_decode(in.data(), in.size(), &cp);
    if (n == 0) return timed_out ? ignored(in.size()) : need_more();
    if (n < 0) return ignored(1);
    int c = pc_cp437_from_unicode(cp);
    if (c < 0) return ignored(size_t(n));
    return char_key(size_t(n), uint8_t(c));
}

// "ESC [ code ~" keys of the VT220 / xterm family (7 and 8 are rxvt's Home
// and End). The VT220's F13..F20 (25~ .. 34~) are what the Linux console
// and rxvt send for Shift-F3 .. Shift-F10; no xterm sends them. Their
// Shift-F1 and Shift-F2 are F11 and F12, told apart only by terminfo.
struct TildeKey {
    int code;
    PcBaseKey key;
    uint8_t mods;
};
constexpr uint8_t SHIFT = PC_SHIFT_LEFT;
constexpr std::array<TildeKey, 28> TILDE_KEYS = {{
    {1, PcBaseKey::HOME, 0},     {2, PcBaseKey::INS, 0},     {3, PcBaseKey::DEL, 0},
    {4, PcBaseKey::END, 0},      {5, PcBaseKey::PGUP, 0},    {6, PcBaseKey::PGDN, 0},
    {7, PcBaseKey::HOME, 0},     {8, PcBaseKey::END, 0},     {11, PcBaseKey::F1, 0},
    {12, PcBaseKey::F2, 0},      {13, PcBaseKey::F3, 0},     {14, PcBaseKey::F4, 0},
    {15, PcBaseKey::F5, 0},      {17, PcBaseKey::F6, 0},     {18, PcBaseKey::F7, 0},
    {19, PcBaseKey::F8, 0},      {20, PcBaseKey::F9, 0},     {21, PcBaseKey::F10, 0},
    {23, PcBaseKey::F11, 0},     {24, PcBaseKey::F12, 0},    {25, PcBaseKey::F3, SHIFT},
    {26, PcBaseKey::F4, SHIFT},  {28, PcBaseKey::F5, SHIFT}, {29, PcBaseKey::F6, SHIFT},
    {31, PcBaseKey::F7, SHIFT},  {32, PcBaseKey::F8, SHIFT}, {33, PcBaseKey::F9, SHIFT},
    {34, PcBaseKey::F10, SHIFT},
}};

// Sequences that end in a letter: "ESC [ <mods> X" and "ESC O <mods> X".
// rxvt sends lower-case arrows for Shift (CSI) and Ctrl (SS3).
struct FinalKey {
    char final;
    PcBaseKey key;
    uint8_t mods;
};
// Both introducers end the cursor keys, Home, End and F1 to F4 alike;
// each adds five finals of its own.
constexpr std::array<FinalKey, 10> SHARED_FINALS = {{
    {'A', PcBaseKey::UP, 0},
    {'B', PcBaseKey::DOWN, 0},
    {'C', PcBaseKey::RIGHT, 0},
    {'D', PcBaseKey::LEFT, 0},
    {'H', PcBaseKey::HOME, 0},
    {'F', PcBaseKey::END, 0},
    {'P', PcBaseKey::F1, 0},
    {'Q', PcBaseKey::F2, 0},
    {'R', PcBaseKey::F3, 0},
    {'S', PcBaseKey::F4, 0},
}};
constexpr std::array<FinalKey, 15> finals_with(const std::array<FinalKey, 5>& own) {
    std::array<FinalKey, 15> all{};
    for (size_t i = 0; i < SHARED_FINALS.size(); ++i)
        all[i] = SHARED_FINALS[i];
    for (size_t i = 0; i < own.size(); ++i)
        all[SHARED_FINALS.size() + i] = own[i];
    return all;
}
constexpr std::array<FinalKey, 15> CSI_FINALS = finals_with({{
    {'Z', PcBaseKey::TAB, PC_SHIFT_LEFT}, // back tab
    {'a', PcBaseKey::UP, PC_SHIFT_LEFT},
    {'b', PcBaseKey::DOWN, PC_SHIFT_LEFT},
    {'c', PcBaseKey::RIGHT, PC_SHIFT_LEFT},
    {'d', PcBaseKey::LEFT, PC_SHIFT_LEFT},
}});
constexpr std::array<FinalKey, 15> SS3_FINALS = finals_with({{
    {'M', PcBaseKey::ENTER, 0}, // keypad Enter
    {'a', PcBaseKey::UP, PC_SHIFT_CTRL},
    {'b', PcBaseKey::DOWN, PC_SHIFT_CTRL},
    {'c', PcBaseKey::RIGHT, PC_SHIFT_CTRL},
    {'d', PcBaseKey::LEFT, PC_SHIFT_CTRL},
}});
// The keypad in application mode ("ESC O j" .. "ESC O y") types its
// characters.
constexpr std::string_view SS3_KEYPAD_FINALS = "jklmnopqrstuvwxyX";
constexpr std::string_view SS3_KEYPAD_CHARS = "*+,-./0123456789=";

// A key code of the fixterms / kitty form "ESC [ code ; mods u" and of
// xterm's modifyOtherKeys "ESC [ 27 ; mods ; code ~".
Raw unicode_key(size_t used, int code, uint8_t mods) {
    switch (code) {
    case 8:
    case 127:
        return base_key(used, PcBaseKey::BACKSPACE, mods);
    case 9:
        return base_key(used, PcBaseKey::TAB, mods);
    case 13:
        return base_key(used, PcBaseKey::ENTER, mods);
    case 27:
        return base_key(used, PcBaseKey::ESC, mods);
    default:
        break;
    }
    if (code < 0x20) return ignored(used);
    int c = pc_cp437_from_unicode(uint32_t(code));
    if (c < 0) return ignored(used);
    return char_key(used, uint8_t(c), mods);
}

// Control sequence: ESC [ parameters intermediates final (ECMA-48 byte
// ranges). Sequences we do not know (mouse, focus, paste, replies) are
// taken whole and ignored, so they never type garbage.
Raw decode_csi(std::string_view in, bool timed_out) {
    constexpr size_t MAX_CSI = 48;
    size_t i = 2;
    if (i < in.size() && in[i] == '[') { // Linux console: ESC [ [ A .. E are F1 .. F5
        if (i + 1 >= in.size()) return timed_out ? base_key(1, PcBaseKey::ESC) : need_more();
        char f = in[i + 1];
        if (f >= 'A' && f <= 'E') return base_key(4, PcBaseKey(int(PcBaseKey::F1) + (f - 'A')));
        return ignored(4);
    }
    size_t params_begin = i;
    while (i < in.size() && uint8_t(in[i]) >= 0x30 && uint8_t(in[i]) <= 0x3F)
        ++i;
    size_t params_end = i;
    while (i < in.size() && uint8_t(in[i]) >= 0x20 && uint8_t(in[i]) <= 0x2F)
        ++i;
    if (i >= in.size()) {
        if (i > MAX_CSI) return ignored(i);
        if (!timed_out) return need_more();
        // Alt-[ sends "ESC [" and nothing more; a longer fragment is an Esc
        // followed by typing.
        return i == 2 ? char_key(2, '[', PC_SHIFT_ALT) : base_key(1, PcBaseKey::ESC);
    }
    auto f = uint8_t(in[i]);
    if (f < 0x40 || f > 0x7E) return base_key(1, PcBaseKey::ESC); // not a sequence after all
    size_t used = i + 1;
    if (params_end != i) return ignored(used); // intermediates: no key has them

    std::string_view params = in.substr(params_begin, params_end - params_begin);
    if (!params.empty() &&
        (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?')) {
        return ignored(used); // private replies and mouse reports
    }
    std::array<int, 4> p = {-1, -1, -1, -1};
    size_t np = 0;
    if (!params.empty()) {
        np = 1;
        for (char c : params) {
            if (c == ';' || c == ':') {
                if (np < p.size()) ++np;
                continue;
            }
            if (c < '0' || c > '9' || np > p.size()) continue;
            int& v = p[np - 1];
            v = (v < 0 ? 0 : v);
            if (v < 100000) v = v * 10 + (c - '0');
        }
    }
    uint8_t mods = np >= 2 ? xterm_mods(p[1]) : 0;
    switch (f) {
    case '~':
    case '^':
    case '$':
    case '@': {
        if (p[0] == 27 && np >= 3) return unicode_key(used, p[2], mods);
        // rxvt marks Ctrl and Shift by the final byte instead of a parameter.
        if (f == '^') mods |= PC_SHIFT_CTRL;
        if (f == '$') mods |= PC_SHIFT_LEFT;
        if (f == '@') mods |= PC_SHIFT_CTRL | PC_SHIFT_LEFT;
        for (const TildeKey& t : TILDE_KEYS) {
            if (t.code == p[0]) return base_key(used, t.key, uint8_t(t.mods | mods));
        }
        return ignored(used);
    }
    case 'u':
        return unicode_key(used, p[0], mods);
    default:
        break;
    }
    for (const FinalKey& k : CSI_FINALS) {
        if (k.final == char(f)) return base_key(used, k.key, uint8_t(k.mods | mods));
    }
    return ignored(used);
}

// SS3: ESC O [modifier digits] final, the keys of VT100 application mode.
Raw decode_ss3(std::string_view in, bool timed_out) {
    size_t i = 2;
    int param = 0;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9' && i < 6)
        param = param * 10 + (in[i++] - '0');
    if (i >= in.size()) {
        if (!timed_out) return need_more();
        // Alt-O sends "ESC O": only the delay tells it from a cursor key.
        return i == 2 ? char_key(2, 'O', PC_SHIFT_ALT) : base_key(1, PcBaseKey::ESC);
    }
    char f = in[i];
    size_t used = i + 1;
    uint8_t mods = xterm_mods(param);
    for (const FinalKey& k : SS3_FINALS) {
        if (k.final == f) return base_key(used, k.key, uint8_t(k.mods | mods));
    }
    size_t pos = SS3_KEYPAD_FINALS.find(f);
    if (pos != std::string_view::npos) return char_key(used, uint8_t(SS3_KEYPAD_CHARS[pos]), mods);
    if (uint8_t(f) < 0x20 || uint8_t(f) > 0x7E) return base_key(1, PcBaseKey::ESC);
    return ignored(used);
}

Raw decode_raw(std::string_view in, bool timed_out);

// ESC then something: a sequence, or Alt with a key (terminals send Alt-x
// as ESC x), or Esc itself.
Raw decode_escape(std::string_view in, bool timed_out) {
    if (in.size() == 1) return timed_out ? base_key(1, PcBaseKey::ESC) : need_more();
    char c = in[1];
    if (c == '[') return decode_csi(in, timed_out);
    if (c == 'O') return decode_ss3(in, timed_out);
    Raw rest = decode_raw(in.substr(1), timed_out);
    if (rest.status == TermDecodeStatus::NEED_MORE) return rest;
    if (c == ESC) {
        // ESC ESC [ A is Alt-Up on terminals that prefix Alt to sequences;
        // a doubled Esc otherwise is two Esc keys.
        bool sequence = in.size() > 2 && (in[2] == '[' || in[2] == 'O');
        if (rest.status != TermDecodeStatus::KEY || !sequence) return base_key(1, PcBaseKey::ESC);
    }
    if (rest.status == TermDecodeStatus::IGNORED) return ignored(rest.used + 1);
    rest.used += 1;
    rest.mods |= PC_SHIFT_ALT;
    return rest;
}

Raw decode_raw(std::string_view in, bool timed_out) {
    if (in.empty()) return need_more();
    if (in[0] == ESC) return decode_escape(in, timed_out);
    return decode_text(in, timed_out);
}

// Terminfo capabilities and the keys they name.
struct CapKey {
    const char* name;
    PcBaseKey key;
    uint8_t mods;
};
constexpr std::array<CapKey, 23> CAP_KEYS = {{
    {"kcuu1", PcBaseKey::UP, 0},
    {"kcud1", PcBaseKey::DOWN, 0},
    {"kcub1", PcBaseKey::LEFT, 0},
    {"kcuf1", PcBaseKey::RIGHT, 0},
    {"khome", PcBaseKey::HOME, 0},
    {"kend", PcBaseKey::END, 0},
    {"kpp", PcBaseKey::PGUP, 0},
    {"knp", PcBaseKey::PGDN, 0},
    {"kich1", PcBaseKey::INS, 0},
    {"kdch1", PcBaseKey::DEL, 0},
    {"kcbt", PcBaseKey::TAB, PC_SHIFT_LEFT},
    {"kent", PcBaseKey::ENTER, 0},
    {"kbs", PcBaseKey::BACKSPACE, 0},
    {"kri", PcBaseKey::UP, PC_SHIFT_LEFT},
    {"kind", PcBaseKey::DOWN, PC_SHIFT_LEFT},
    {"kLFT", PcBaseKey::LEFT, PC_SHIFT_LEFT},
    {"kRIT", PcBaseKey::RIGHT, PC_SHIFT_LEFT},
    {"kHOM", PcBaseKey::HOME, PC_SHIFT_LEFT},
    {"kEND", PcBaseKey::END, PC_SHIFT_LEFT},
    {"kPRV", PcBaseKey::PGUP, PC_SHIFT_LEFT},
    {"kNXT", PcBaseKey::PGDN, PC_SHIFT_LEFT},
    {"kIC", PcBaseKey::INS, PC_SHIFT_LEFT},
    {"kDC", PcBaseKey::DEL, PC_SHIFT_LEFT},
}};
// ncurses' extended names for modified keys: the base name and the xterm
// modifier parameter (kLFT5 is Ctrl-Left, kDC3 Alt-Del).
struct ExtKey {
    const char* name;
    PcBaseKey key;
};
constexpr std::array<ExtKey, 10> EXT_KEYS = {{
    {"kUP", PcBaseKey::UP},
    {"kDN", PcBaseKey::DOWN},
    {"kLFT", PcBaseKey::LEFT},
    {"kRIT", PcBaseKey::RIGHT},
    {"kHOM", PcBaseKey::HOME},
    {"kEND", PcBaseKey::END},
    {"kPRV", PcBaseKey::PGUP},
    {"kNXT", PcBaseKey::PGDN},
    {"kIC", PcBaseKey::INS},
    {"kDC", PcBaseKey::DEL},
}};

bool cap_key(std::string_view name, bool vt220_shift, PcBaseKey* key, uint8_t* mods) {
    for (const CapKey& c : CAP_KEYS) {
        if (name == c.name) {
            *key = c.key, *mods = c.mods;
            return true;
        }
    }
    // kf1..kf12 plain, kf13..24 Shift, kf25..36 Ctrl, kf37..48 Ctrl-Shift,
    // kf49..60 Alt: the numbering ncurses uses for xterm-like terminals.
    if (name.size() >= 3 && name.substr(0, 2) == "kf" && name[2] != '0') {
        int n = 0;
        for (char c : name.substr(2)) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 60) return false;
        if (vt220_shift && n >= 11) {
            if (n > 20) return false;
            *key = PcBaseKey(int(PcBaseKey::F1) + n - 11);
            *mods = PC_SHIFT_LEFT;
            return true;
        }
        static constexpr std::array<uint8_t, 5> GROUP_MODS = {
            0, PC_SHIFT_LEFT, PC_SHIFT_CTRL, PC_SHIFT_CTRL | PC_SHIFT_LEFT, PC_SHIFT_ALT};
        *key = PcBaseKey(int(PcBaseKey::F1) + (n - 1) % 12);
        *mods = GROUP_MODS[size_t((n - 1) / 12)];
        return true;
    }
    if (name.size() >= 3 && name.back() >= '2' && name.back() <= '8') {
        std::string_view base = name.substr(0, name.size() - 1);
        for (const ExtKey& e : EXT_KEYS) {
            if (base == e.name) {
                *key = e.key, *mods = xterm_mods(name.back() - '0');
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool term_keys_vt220_numbering(std::string_view kf13) {
    return !kf13.empty() && kf13.find(';') == std::string_view::npos;
}

bool term_keys_add_capability(TermKeyMap* map, std::string_view capname, std::string_view seq,
                              bool vt220_shift) {
    PcBaseKey key;
    uint8_t mods;
    if (!cap_key(capname, vt220_shift, &key, &mods)) return false;
    if (seq.size() < 2) return true; // control bytes have their own table
    for (TermKeyEntry& e : map->entries) {
        if (e.seq == seq) return true; // the first name given for a sequence wins
    }
    map->entries.push_back({std::string(seq), pc_base_key(key, mods)});
    return true;
}

const char* const* term_keys_capability_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const CapKey& c : CAP_KEYS)
            v.emplace_back(c.name);
        for (int n = 1; n <= 60; ++n)
            v.push_back("kf" + std::to_string(n));
        for (const ExtKey& e : EXT_KEYS) {
            for (char d = '2'; d <= '8'; ++d)
                v.push_back(std::string(e.name) + d);
        }
        return v;
    }();
    static const std::vector<const char*> ptrs = [] {
        std::vector<const char*> v;
        for (const std::string& s : names)
            v.push_back(s.c_str());
        v.push_back(nullptr);
        return v;
    }();
    return ptrs.data();
}

TermDecoded term_decode_key(std::string_view input, bool esc_timed_out, const TermKeyMap* map) {
    if (input.empty()) return {TermDecodeStatus::NEED_MORE, 0, {0, 0, 0}};
    if (map) {
        // The terminal's own entry wins over the built-in forms; the longest
        // entry that the input starts with is the key.
        const TermKeyEntry* best = nullptr;
        bool prefix_of_longer = false;
        for (const TermKeyEntry& e : map->entries) {
            if (input.size() >= e.seq.size() && input.substr(0, e.seq.size()) == e.seq) {
                if (!best || e.seq.size() > best->seq.size()) best = &e;
            } else if (e.seq.size() > input.size() && e.seq.compare(0, input.size(), input) == 0) {
                prefix_of_longer = true;
            }
        }
        if (best) return {TermDecodeStatus::KEY, best->seq.size(), best->key};
        if (prefix_of_longer && !esc_timed_out) return {TermDecodeStatus::NEED_MORE, 0, {0, 0, 0}};
    }
    Raw r = decode_raw(input, esc_timed_out);
    if (r.status != TermDecodeStatus::KEY) return {r.status, r.used, {0, 0, 0}};
    return {TermDecodeStatus::KEY, r.used, compose(r)};
}
