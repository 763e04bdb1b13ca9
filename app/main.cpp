// korvalda: the disk cataloguing program.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/startup.h"

static const char usage[] =
    "usage: korvalda [configuration [database]]\n"
    "\n"
    "  configuration  configuration file (default KORVALDA.CNF, or $KVDICNF)\n"
    "  database       database file, loaded without asking (default KORVALDA.DIR,\n"
    "                 or $KVDIDIR); '*' keeps the default, '=' takes the\n"
    "                 configuration file's name with .DIR\n"
    "\n"
    "Drives are mapped by KVDDRIVES, the screen method by KVDDISP (VGA recommended).\n";

int main(int argc, char** argv) {
    // Both options are recognised only as the first argument, and they come before the terminal
    // check so that their output can be used without a terminal on standard input.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("korvalda 5.13");
        return 0;
    }
    // Keys come only from a terminal: say so before anything is drawn.
    if (!isatty(STDIN_FILENO)) {
        std::fputs("korvalda: standard input is not a terminal; start it from a terminal\n", stderr);
        return 1;
    }
    // The program name is dropped, so startup sees the configuration at index 0 and the database
    // at index 1. It has to finish before main_loop, which never returns.
    startup(argc - 1, argv + 1);
    main_loop();
    return 0;
}
