// The one test world of the report tests: drives C:, D: and W: mapped to
// temporary host directories, the headless screen with the main windows,
// and the four paged stores (their swap files on W:).
#pragma once

#include <filesystem>
#include <string>

extern std::filesystem::path g_report_root; // holds c/, d/, w/ and printer.out

// Before each test: the program's records back to their start values (no
// archive definitions), the program state and drive table as the world set
// them up.
void begin_report_test();

std::string slurp(const std::filesystem::path& p);
