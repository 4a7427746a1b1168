// Small helpers of the whole-program tests: the lines of a screen dump,
// whether it shows a text, a row of the Duplicate Window, and host
// commands run in a directory.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace host_screen {

inline std::vector<std::string> lines_of(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

inline bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// Text of Duplicate Window row r (after the left border).
inline std::string dup_row(const std::string& screen, int r) {
    const auto rows = lines_of(screen);
    if (10 + r >= int(rows.size())) return "";
    return rows[10 + r].substr(3); // the border is one 3-byte character
}

// Whether a program is on the PATH.
inline bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A host command run in dir, its output thrown away: whether it succeeded.
inline bool host_run(const std::string& dir, const std::string& command) {
    std::string line = "cd '" + dir + "' && " + command + " >/dev/null 2>&1 </dev/null";
    return std::system(line.c_str()) == 0;
}

} // namespace host_screen
