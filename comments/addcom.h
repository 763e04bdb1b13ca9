#pragma once
// The comment editor: walks the selected files one at a time and stores
// typed or copied comments and categories in their records.

/// "Add/modify Comments" (sub 0: select and sort first); a nonzero sub runs
/// over cat.sel_list as it stands (the indexing driver's auto-comment step).
void addcom(int sub);

/// 0 shows the function-key help, 1 the keyboard macros; kept between runs.
extern int addcom_help_mode;

#include <cstdint>

/// The free-memory figure of the low-memory warning (tests replace it).
extern int32_t (*addcom_free_memory)();
