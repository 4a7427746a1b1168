/*
 * Passes the command line to install_main, which ends the process itself.
 */
#include "install/install.h"

int main(int argc, char** argv) {
    install_main(argc, argv);
}
