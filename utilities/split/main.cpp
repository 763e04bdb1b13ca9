// kvsplit: divides a database file in two by marked disks.

#include "utilities/common/util_startup.h"
#include "utilities/split/split.h"

// The argument order and keys listed here repeat what kvsplit_run and split_mark accept, so a
// change there has to be made here too.
static const char usage[] =
    "usage: kvsplit [configuration [input [output1 [output2]]]]\n"
    "\n"
    "Divides a database file (standard or extended) in two: the disks marked on\n"
    "the screen of disk names go to output 2, the others to output 1.\n"
    "\n"
    "  configuration  configuration file (default KORVALDA.CNF, or $KVDICNF)\n"
    "  input          input database (default KORVALDA.DIR, or $KVDIDIR); '='\n"
    "                 takes the configuration file's name with .DIR\n"
    "  output1/2      outputs (default 1ST_HALF.DIR and 2ND_HALF.DIR beside the\n"
    "                 input)\n"
    "  '*' keeps a default.\n"
    "\n"
    "Keys: space marks, arrows, Home, End, PgUp, PgDn move, S sorts the display,\n"
    "W writes, A aborts.\n";

// Information arguments end the run with status 0 before the terminal is checked. The program name
// is dropped, so args[0] in kvsplit_run is the configuration file.
int main(int argc, char** argv) {
    if (util_info_args(argc, argv, "kvsplit", usage)) return 0;
    if (!util_terminal_check("kvsplit")) return 1;
    return kvsplit_run(argc - 1, argv + 1);
}
