// The content modes' grouping as a plain base-and-candidates walk, kept
// for the tests as the measure of the program's linear pass: it leaves the
// same duplicate list (entries, order, counters) for the same records.
#pragma once

#include <cstdint>

void reference_equal_contents(int16_t mode);
