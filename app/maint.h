#pragma once
// The disk maintenance commands of the main menu: rename, remove one by
// one, remove all, purge duplicate volumes, list a directory, push to DOS.
// Each returns 0 to the menu.

/// "ReName a disk in database" (upper 1) and "^N rename with mixed case" (0).
int rename_disk(int upper);
/// "Remove disks".
int remove_disks();
/// "^R remove all disks".
int remove_all_disks();
/// "Purge duplicate Volumes": keeps, for each name, the newest volume (then
/// the one with more files, then the earlier one).
int purge_dups();
/// "^D list directory".
int list_directory();
/// "Push to DOS": runs COMSPEC, else SHELL, else /bin/sh.
int push_to_dos();
