// The headless backend: keys from a key script, screen dumps to the file
// named by TWN_SCREEN, nothing drawn. It fills pc's backend record at
// start-up; pc_init uses it when standard input is not a terminal or
// TWN_HEADLESS=1.
#pragma once

#include "platform/pc/pc.h"

#include <string>
#include <string_view>

// The next key of the script, running the dumps met on the way. When the
// script has ended: "No more keys." on standard error and dos_exit(9). The
// script is read from standard input at the first call (unless one was set).
PcKey headless_read_key();
// True when the next key of the script is typed ahead ("!KEY"). Dumps in
// front of it run now. Never reads standard input (a batch run polls with
// nobody typing and must not wait for end of input).
bool headless_key_waiting(PcKey* next = nullptr);
void headless_set_script(std::string_view script);

// The line under the screen as a screen of TWN_HEADLESS_SIZE shows it: one
// line, ended by '\n' (empty when that screen has no row under the 80 x 25
// screen or no line is set).
void headless_status_text(std::string* out);

// Dumps of video memory: 25 lines of 80 characters (UTF-8) / of 80
// attribute bytes as two upper-case hex digits, each line ended by '\n'.
void headless_screen_text(const uint8_t* video, std::string* out);
void headless_attr_text(const uint8_t* video, std::string* out);

// Key scripts (used by the headless backend and by tests): replaces the
// remaining script with text (standard input is then not read). The grammar
// is in platform/headless/script.h; an unknown token is reported on
// standard error ("Key script: unknown key ...") and skipped. @screen and
// @attr append to the file named by TWN_SCREEN (standard output when it is
// not set).
void pc_headless_set_script(std::string_view script);
// The screen as 25 lines of 80 UTF-8 characters (no trailing "----").
void pc_headless_screen_text(std::string* out);
// The size the headless screen stands for: 80 x 25 unless TWN_HEADLESS_SIZE
// gives COLSxROWS (at least 80 x 25, at most 1000 x 1000; anything else
// counts as 80 x 25). Only the line under the screen depends on it: the
// video dumps stay 25 lines of 80 cells, and "@status" dumps that line.
void pc_headless_size(int* cols, int* rows);
