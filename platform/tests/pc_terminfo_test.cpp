// The key decoder against the terminfo entries installed on this host: the
// sequences a real terminal description names must decode to the keys the
// capabilities stand for.
#include "platform/term/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace {

struct Entry {
    std::string name, seq;
};

std::string find_seq(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries) {
        if (e.name == name) return e.seq;
    }
    return {};
}

// The key capabilities of one terminal, or nothing when this host has no
// description of it.
std::vector<Entry> key_entries(const char* term) {
    std::vector<Entry> out;
    int err = 0;
    if (setupterm(term, 1, &err) != OK) return out;
    for (const char* const* n = term_keys_capability_names(); *n; ++n) {
        char* s = tigetstr(*n);
        if (s && s != reinterpret_cast<char*>(-1)) out.push_back({*n, s});
    }
    del_curterm(cur_term);
    return out;
}

std::string printable(const std::string& s) {
    std::string r;
    for (unsigned char c : s)
        r += c == 0x1b ? std::string("\\E") : std::string(1, char(c));
    return r;
}

// For the xterm family the built-in forms alone already give every key
// its terminfo entry names; with the entry added the same holds for the
// others (rxvt, the Linux console), whose forms partly differ.
TEST(PcTerminfo, KeySequencesOfInstalledTerminals) {
    struct Term {
        const char* name;
        bool builtin_must_agree;
    };
    const Term terms[] = {{"xterm-256color", true}, {"xterm", true},  {"tmux-256color", true},
                          {"screen", true},         {"linux", false}, {"rxvt-unicode", false},
                          {"vt220", false}};
    int checked = 0;
    for (const Term& t : terms) {
        std::vector<Entry> entries = key_entries(t.name);
        if (entries.empty()) continue;
        ++checked;
        bool vt220 = term_keys_vt220_numbering(find_seq(entries, "kf13"));
        EXPECT_EQ(vt220, !t.builtin_must_agree) << t.name;
        TermKeyMap map;
        for (const Entry& e : entries)
            term_keys_add_capability(&map, e.name, e.seq, vt220);
        for (const Entry& e : entries) {
            if (e.seq.size() < 2) continue;
            SCOPED_TRACE(std::string(t.name) + " " + e.name + "=" + printable(e.seq));
            TermKeyMap one;
            if (!term_keys_add_capability(&one, e.name, e.seq, vt220))
                continue; // kf21.. on a VT220
            const PcKey want = one.entries.at(0).key;
            TermDecoded d = term_decode_key(e.seq, false, &map);
            ASSERT_EQ(int(d.status), int(TermDecodeStatus::KEY));
            EXPECT_EQ(d.used, e.seq.size());
            // Two names for one sequence: the first given wins, and both
            // name keys that the program cannot tell apart here.
            if (t.builtin_must_agree) {
                TermDecoded b = term_decode_key(e.seq, false, nullptr);
                ASSERT_EQ(int(b.status), int(TermDecodeStatus::KEY));
                EXPECT_EQ(b.used, e.seq.size());
                EXPECT_EQ(b.key.scan, want.scan);
                EXPECT_EQ(b.key.ch, want.ch);
                EXPECT_EQ(b.key.shift, want.shift);
            }
        }
    }
    if (checked == 0) GTEST_SKIP() << "no terminfo descriptions installed";
}

// On the Linux console Shift-F1 and Shift-F2 send what F11 and F12 send;
// with its terminfo entry they are Shift-F1 and Shift-F2, and Shift-F5 is
// Shift-F5 with or without it.
TEST(PcTerminfo, LinuxConsoleShiftedFunctionKeys) {
    std::vector<Entry> entries = key_entries("linux");
    if (entries.empty()) GTEST_SKIP() << "no terminfo description of linux";
    ASSERT_TRUE(term_keys_vt220_numbering(find_seq(entries, "kf13")));
    TermKeyMap map;
    for (const Entry& e : entries)
        term_keys_add_capability(&map, e.name, e.seq, true);
    EXPECT_EQ(term_decode_key("\x1b[23~", false, &map).key.scan, 0x54); // Shift-F1
    EXPECT_EQ(term_decode_key("\x1b[24~", false, &map).key.scan, 0x55); // Shift-F2
    EXPECT_EQ(term_decode_key("\x1b[28~", false, &map).key.scan, 0x58); // Shift-F5
    EXPECT_EQ(term_decode_key("\x1b[28~", false, nullptr).key.scan, 0x58);
    EXPECT_EQ(term_decode_key("\x1b[[A", false, &map).key.scan, 0x3B); // F1
}

} // namespace
