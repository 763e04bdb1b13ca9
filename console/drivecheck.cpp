#include "console/prompts.h"

int (*drive_check_hook)(const char* name) = nullptr;

int check_drive(const char* name) {
    // A host path has no drive to make ready.
    if (!name || !name[0] || name[1] != ':') return 0;
    if (!drive_check_hook) return 0;
    return drive_check_hook(name);
}
