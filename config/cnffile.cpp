#include "config/cnffile.h"

// Placeholder until the configuration file reader lands: no file is read, the
// defaults stay in force.
int getconf(int) { return 1; }
void putconf() {}
void cnf_prompt(int) {}
