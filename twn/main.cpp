/*
 * Passes the command line to twn_main and returns its result.
 */
#include "twn/startup/startup.h"

int main(int argc, char** argv) {
    return twn_main(argc, argv);
}
