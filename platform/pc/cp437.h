// Code page 437, the character set of the PC's text screen, and Unicode.
// One 256-entry table gives the glyph of every code, including the symbols
// the adapter shows for the control codes 00h-1Fh and 7Fh (smileys, card
// suits, arrows), so the screen looks as it does on a PC.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point shown for a CP437 code (00h is a blank, FFh the
// no-break space).
uint32_t pc_cp437_unicode(uint8_t code);

// Appends the UTF-8 form of a CP437 code to out.
void pc_cp437_append_utf8(uint8_t code, std::string* out);

// The CP437 code of a Unicode character typed or scripted: ASCII as itself,
// the characters of codes 80h-FFh as those codes; -1 for anything else. The
// control-code glyphs are not mapped back (a typed smiley is not Ctrl-A).
int pc_cp437_from_unicode(uint32_t cp);

// Appends the UTF-8 form of a Unicode code point to out.
void pc_utf8_append(uint32_t cp, std::string* out);

// Decodes one UTF-8 sequence at the start of s (n bytes available): the
// code point and its length; length 0 when the sequence is incomplete, -1
// when it is invalid (then 1 byte should be skipped).
int pc_utf8_decode(const char* s, size_t n, uint32_t* cp);
