// The files the program makes for itself and must take away again: the
// swap files, the capture file and the two temporary directories, named
// from "VIRT%d.TWN", "REDIR%d.TWN", "1TMP%d.TWN" and "2TMP%d.TWN".
#pragma once

#include <cctype>
#include <string>

// Whether the last part of a host path (a trailing "/" allowed) is one of
// them, in any case.
inline bool is_temporary(const std::string& name) {
    std::string base = name;
    if (!base.empty() && base.back() == '/') base.pop_back();
    base = base.substr(base.rfind('/') + 1);
    for (char& c : base)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    auto numbered = [&](const std::string& prefix) {
        if (base.rfind(prefix, 0) != 0 || base.size() < prefix.size() + 5) return false;
        if (base.substr(base.size() - 4) != ".TWN") return false;
        const std::string digits = base.substr(prefix.size(), base.size() - prefix.size() - 4);
        return digits.find_first_not_of("0123456789") == std::string::npos;
    };
    return numbered("VIRT") || numbered("REDIR") || numbered("1TMP") || numbered("2TMP");
}
