#pragma once
// Disk selection for the per-disk reports: every file of every chosen disk,
// in catalogue order, into cat.sel_list.

#include <cstdint>

/// Asks for the options (1 disk name, 2 date indexed) and their answers.
/// 0 when sel_list holds at least one file, 1 otherwise. Clears sel_valid.
int select_disks();

/// True when the volume fails the active disk criteria (option_flag(1):
/// disk_pattern, option_flag(2): date_earliest..date_latest on its date).
bool disk_rejected(uint32_t volume);
