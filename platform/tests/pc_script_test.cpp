// Key scripts to key events and dump commands.
#include "platform/headless/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how the text of a key script is split into a list of items: keys, keys typed ahead, dump
// commands and unknown tokens. Each row of the table goes through pc_script_parse, and the
// resulting items are compared one by one, in script order, with those wanted. No key is read and
// no dump is written here, only the parsed list is looked at. A second test checks the text kept
// with an unknown token.
constexpr uint8_t SH = PC_SHIFT_LEFT, CT = PC_SHIFT_CTRL, AL = PC_SHIFT_ALT;

// One expected item written compactly: kind and key.
struct Want {
    ScriptItemKind kind;
    PcKey key;
};
constexpr ScriptItemKind KEY = ScriptItemKind::KEY;
// A leading ! gives this kind, and before a quoted text it holds for each character: !"ab" makes
// two such items.
constexpr ScriptItemKind AHEAD = ScriptItemKind::KEY_AHEAD;
constexpr ScriptItemKind SCREEN = ScriptItemKind::SCREEN;
constexpr ScriptItemKind ATTR = ScriptItemKind::ATTR;
// An unknown token takes a place in the list and parsing goes on after it, so "F11 Enter" makes
// two items.
constexpr ScriptItemKind UNKNOWN = ScriptItemKind::UNKNOWN;

struct ScriptCase {
    const char* script;
    std::vector<Want> want;
};

TEST(PcScript, TableOfScripts) {
    // Small differences in a token decide its kind. A # opens a comment where a token would start,
    // even in "#x", but is a key inside quotes. A lone @ is a key, @screen is a dump, and !@screen
    // is unknown. A single character is a key even when it takes three bytes, while the bare word
    // hello is unknown. A quote left open still gives its characters, then one unknown item.
    const std::vector<ScriptCase> cases = {
        {"", {}},
        {"   \n\t  ", {}},
        {"F1", {{KEY, {0x3B, 0, 0}}}},
        {"f10 F5", {{KEY, {0x44, 0, 0}}, {KEY, {0x3F, 0, 0}}}},
        {"Shift-F1 shift-f5 SHIFT-F10",
         {{KEY, {0x54, 0, SH}}, {KEY, {0x58, 0, SH}}, {KEY, {0x5D, 0, SH}}}},
        {"Alt-X alt-a", {{KEY, {0x2D, 0, AL}}, {KEY, {0x1E, 0, AL}}}},
        {"Ctrl-C ctrl-z", {{KEY, {0x2E, 0x03, CT}}, {KEY, {0x2C, 0x1A, CT}}}},
        {"Ctrl-Left Ctrl-Right Ctrl-Home Ctrl-End Ctrl-PgUp Ctrl-PgDn",
         {{KEY, {0x73, 0, CT}},
          {KEY, {0x74, 0, CT}},
          {KEY, {0x77, 0, CT}},
          {KEY, {0x75, 0, CT}},
          {KEY, {0x84, 0, CT}},
          {KEY, {0x76, 0, CT}}}},
        {"Up Down Left Right Home End PgUp PgDn Ins Del",
         {{KEY, {0x48, 0, 0}},
          {KEY, {0x50, 0, 0}},
          {KEY, {0x4B, 0, 0}},
          {KEY, {0x4D, 0, 0}},
          {KEY, {0x47, 0, 0}},
          {KEY, {0x4F, 0, 0}},
          {KEY, {0x49, 0, 0}},
          {KEY, {0x51, 0, 0}},
          {KEY, {0x52, 0, 0}},
          {KEY, {0x53, 0, 0}}}},
        {"Enter ESC tab BackSpace space",
         {{KEY, {0x1C, 0x0D, 0}},
          {KEY, {0x01, 0x1B, 0}},
          {KEY, {0x0F, 0x09, 0}},
          {KEY, {0x0E, 0x08, 0}},
          {KEY, {0x39, ' ', 0}}}},
        // Single characters, quoted text and its escapes.
        {"y N 5 ! #x",
         {{KEY, {0x15, 'y', 0}},
          {KEY, {0x31, 'N', SH}},
          {KEY, {0x06, '5', 0}},
          {KEY, {0x02, '!', SH}}}},
        {"\"ab\"", {{KEY, {0x1E, 'a', 0}}, {KEY, {0x30, 'b', 0}}}},
        {"\"a b\"", {{KEY, {0x1E, 'a', 0}}, {KEY, {0x39, ' ', 0}}, {KEY, {0x30, 'b', 0}}}},
        {"\"\\\"\\\\\"", {{KEY, {0x28, '"', SH}}, {KEY, {0x2B, '\\', 0}}}},
        {"\"#\" # a comment \"x\"\nF2", {{KEY, {0x04, '#', SH}}, {KEY, {0x3C, 0, 0}}}},
        {"\"\"", {}},
        {"\"\xc3\xa9\"", {{KEY, {0, 0x82, 0}}}}, // UTF-8 e acute types CP437 82h
        {"\xe2\x96\x91", {{KEY, {0, 0xB0, 0}}}}, // one character of three bytes
        // Comments.
        {"# only a comment", {}},
        {"F1 # Esc Enter\nF2", {{KEY, {0x3B, 0, 0}}, {KEY, {0x3C, 0, 0}}}},
        // Typed ahead.
        {"!Esc", {{AHEAD, {0x01, 0x1B, 0}}}},
        {"!esc !\"ab\" !x",
         {{AHEAD, {0x01, 0x1B, 0}},
          {AHEAD, {0x1E, 'a', 0}},
          {AHEAD, {0x30, 'b', 0}},
          {AHEAD, {0x2D, 'x', 0}}}},
        // Dumps.
        {"@screen @ATTR @Screen", {{SCREEN, {}}, {ATTR, {}}, {SCREEN, {}}}},
        {"@", {{KEY, {0x03, '@', SH}}}},
        // Unknown tokens are reported, not typed.
        {"F11 Enter", {{UNKNOWN, {}}, {KEY, {0x1C, 0x0D, 0}}}},
        {"hello", {{UNKNOWN, {}}}},
        {"Ctrl-1 Alt-", {{UNKNOWN, {}}, {UNKNOWN, {}}}},
        {"!@screen", {{UNKNOWN, {}}}},
        {"\"ab", {{KEY, {0x1E, 'a', 0}}, {KEY, {0x30, 'b', 0}}, {UNKNOWN, {}}}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        // A new list for each script keeps the items of one row out of the count of the next.
        std::vector<ScriptItem> items;
        pc_script_parse(c.script, &items);
        // The loop below uses one index for both lists, so unequal lengths must end the test here.
        ASSERT_EQ(items.size(), c.want.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(int(items[i].kind), int(c.want[i].kind));
            // Dumps and unknown tokens carry no key to compare; their rows leave it as {}.
            if (c.want[i].kind == KEY || c.want[i].kind == AHEAD) {
                EXPECT_EQ(items[i].key.scan, c.want[i].key.scan);
                EXPECT_EQ(items[i].key.ch, c.want[i].key.ch);
                EXPECT_EQ(items[i].key.shift, c.want[i].key.shift);
            }
        }
    }
}

TEST(PcScript, UnknownItemKeepsTheToken) {
    std::vector<ScriptItem> items;
    pc_script_parse("  Bogus-Key  ", &items);
    ASSERT_EQ(items.size(), 1u);
    // The blanks around the token are gone, but its capitals stay as written, although key names
    // match in any case.
    EXPECT_EQ(items[0].text, "Bogus-Key");
}

} // namespace
