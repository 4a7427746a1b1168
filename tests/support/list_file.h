// Reading a written duplicate list back: its groups as sets of DOS paths.
#pragma once

#include <set>
#include <sstream>
#include <string>

namespace list_file {

using Groups = std::set<std::set<std::string>>;

// The groups of a written list (its last report when it holds several):
// the rows after the rule, a blank line between groups. empty_list tells
// whether the report said it holds no duplicates. With sizes, each path is
// followed by "|" and the row's file length.
inline Groups groups(const std::string& text, bool* empty_list = nullptr, bool sizes = false) {
    const size_t ff = text.rfind('\f');
    const std::string report = text.substr(ff == std::string::npos ? 0 : ff);
    const std::string rule(74, '-');
    const size_t start = report.find(rule + "\n");
    Groups out;
    if (empty_list) *empty_list = false;
    if (start == std::string::npos) return out;
    std::istringstream in(report.substr(start + rule.size() + 1));
    std::string line;
    std::set<std::string> group;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("NO DUPLICATE FILES IN LIST", 0) == 0) {
            if (empty_list) *empty_list = true;
            break;
        }
        if (line.empty()) {
            if (!group.empty()) out.insert(group);
            group.clear();
            continue;
        }
        if (line.size() <= 50) continue;
        std::string name = line.substr(0, 12);
        name.erase(name.find_last_not_of(' ') + 1);
        std::string path = line.substr(50);
        path.erase(path.find_last_not_of(' ') + 1);
        if (path.size() < name.size() || path.substr(path.size() - name.size()) != name)
            path += name;
        if (sizes) {
            std::string size = line.substr(14, 10);
            size.erase(0, size.find_first_not_of(' '));
            path += "|" + size;
        }
        group.insert(path);
    }
    if (!group.empty()) out.insert(group);
    return out;
}

} // namespace list_file
