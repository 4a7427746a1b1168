// Key scripts: the keys of a headless run, as text.
//
// Tokens are separated by white space; '#' at the start of a token begins a
// comment to the end of the line. Key names are case-insensitive: F1..F10,
// Shift-F1..Shift-F10, Alt-A..Alt-Z, Ctrl-A..Ctrl-Z, Ctrl-Left, Ctrl-Right,
// Ctrl-Home, Ctrl-End, Ctrl-PgUp, Ctrl-PgDn, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, Enter, Esc, Tab, Backspace, Space. "text"
// types each character of text (\" and \\ stand for " and \; a line break
// inside the quotes is Enter; UTF-8 characters that code page 437 has are
// typed as their CP437 codes). Any other token of one character types that
// character. A '!' in front of a key, a name or a "text" types it ahead:
// the program sees it waiting at its next poll. @screen and @attr dump the
// screen and its attributes, @status the line under the screen (also
// case-insensitive).
#pragma once

#include "platform/pc/pc.h"

#include <string>
#include <string_view>
#include <vector>

enum class ScriptItemKind : uint8_t {
    KEY,       // typed when the program reads a key and none is waiting
    KEY_AHEAD, // typed ahead: waiting at the next poll
    SCREEN,    // @screen
    ATTR,      // @attr
    STATUS,    // @status
    UNKNOWN,   // a token that is none of the above (text holds it)
};

struct ScriptItem {
    ScriptItemKind kind;
    PcKey key;
    std::string text;
};

// Parses a whole script into items, in order. Never fails: what it cannot
// read becomes an UNKNOWN item (an unterminated "text" types its characters
// and adds an UNKNOWN item for the missing quote).
void pc_script_parse(std::string_view script, std::vector<ScriptItem>* out);
