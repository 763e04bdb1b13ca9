#pragma once
// Duplicate, unique and backup analyses: they narrow cat.sel_list after a
// selection by sorting copies next to each other and dropping what does not
// qualify.

/// Kinds of find_duplicates.
constexpr int FIND_DUPLICATES = 5;
constexpr int FIND_UNIQUE = 6;

/// The answers of the last duplicate or unique run (default Yes).
extern bool match_time;
extern bool match_size;

/// Asks the two questions, sorts by 1,2,7,6,3,5 and keeps the duplicates
/// (kind 5) or the unique files (kind 6). Call after select_files(0).
void find_duplicates(int kind);

/// Asks for the disk to check, runs the selection with backup_mode and keeps
/// the files of that disk that no other disk holds at least as new. 0 when a
/// list was built, 1 when the command stops.
int find_unbacked();

/// Removes the entries marked with cat.nf from sel_list, keeping the order,
/// and reports the count; a count of 0 pauses.
void keep_marked();

/// The marking pass of find_duplicates over the list as sorted by its keys:
/// marks (with cat.nf) the entries that are not duplicates (kind 5) or that
/// are (kind 6). No output.
void mark_duplicates(int kind);
/// The compaction of keep_marked without its report; yields the count.
unsigned compact_marked();

/// True when files a and b are copies under match_time and match_size.
bool is_copy(unsigned a, unsigned b);
