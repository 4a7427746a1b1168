// Reads full DOS paths, one a line, and prints the host path each names
// (an empty line for a path that names nothing), through the same DOS
// layer and drive table (TWNDRIVES) the program uses, so that the
// benchmark can set its lists beside other programs' lists of host paths.
#include "platform/dos/dos.h"

#include <iostream>
#include <string>

int main() {
    dos_init();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string host;
        if (dos_to_host(line.c_str(), &host) != 0) host.clear();
        std::cout << host << '\n';
    }
    return 0;
}
