// stubput: copies a database adding the .ID entries it lacks.

#include "utilities/common/util_startup.h"
#include "utilities/stubput/stubput.h"

static const char usage[] =
    "usage: stubput [configuration [input]]\n"
    "\n"
    "Copies a database file, adding a root .ID entry to every disk and a .ID\n"
    "entry to every subdirectory that lacks one, so that disks and subdirectories\n"
    "can carry comments. The output name is asked for (default ID-ADDED with the\n"
    "input's directory and extension).\n"
    "\n"
    "  configuration  configuration file (default KORVALDA.CNF, or $KVDICNF)\n"
    "  input          input database (default KORVALDA.DIR, or $KVDIDIR)\n"
    "  '*' keeps a default.\n";

int main(int argc, char** argv) {
    if (util_info_args(argc, argv, "stubput", usage)) return 0;
    if (!util_terminal_check("stubput")) return 1;
    return stubput_run(argc - 1, argv + 1);
}
