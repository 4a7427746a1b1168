// The scan mask: validation, expansion into name and extension patterns,
// and the test of a name against the patterns.
#pragma once

#include <string_view>

#include "twn/core/state.h"

// ------------------------------------------------------------- scan mask

// Characters accepted inside a name or extension pattern (53 characters).
constexpr const char MASK_PATTERN_CHARS[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?";
// Characters the mask dialog's input field accepts.
constexpr const char MASK_EDIT_CHARS[] =
    "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?.*\\:";
static_assert(sizeof(MASK_PATTERN_CHARS) - 1 == 53);

bool is_mask_pattern_char(char c);

// Mask validation results.
enum : int { MASK_INVALID = 0, MASK_SELECTIVE = 1, MASK_ALL = 2 };

// Validates mask and expands it into an 8-character name pattern and a
// 3-character (or shorter) extension pattern, wild positions as "?".
// Returns MASK_INVALID, MASK_SELECTIVE or MASK_ALL; the outputs are written
// only for the last two.
int expand_mask(const char* mask, char name_out[9], char ext_out[4]);
// Applies a validation result: for 1 or 2 the mask becomes scan_mask (its
// first 12 characters) and mask_matches_all follows; 0 changes nothing.
void apply_mask_result(const char* mask, int result);

// The wildcard test of the scan mask, the archive definitions and the PATH
// scan: name is split at its first "." into a name part and an extension
// part (at most 3 characters); each part matches its pattern when every
// character equals the pattern's (case-sensitive) or meets a "?", and every
// pattern character left over is "?".
bool name_matches(std::string_view name, std::string_view name_pattern,
                  std::string_view ext_pattern);
