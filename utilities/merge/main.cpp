// kvmerge: merges two database files into a third.

#include "utilities/common/util_startup.h"
#include "utilities/merge/merge.h"

static const char usage[] =
    "usage: kvmerge [configuration [first [second [output [category1 [category2]]]]]]\n"
    "\n"
    "Merges two database files (standard or extended) into a third; the second's\n"
    "disks follow the first's. The output is standard when it fits, else extended\n"
    "(asked for when both inputs are standard).\n"
    "\n"
    "  configuration  configuration file (default KORVALDA.CNF, or $KVDICNF)\n"
    "  first, second  input databases (asked for when not given)\n"
    "  output         merged database (default MERGED.DIR)\n"
    "  category1/2    common category for each input's files without one;\n"
    "                 '-' for none (asked for when not given)\n"
    "  '*' keeps a default name.\n";

int main(int argc, char** argv) {
    if (util_info_args(argc, argv, "kvmerge", usage)) return 0;
    if (!util_terminal_check("kvmerge")) return 1;
    return kvmerge_run(argc - 1, argv + 1);
}
