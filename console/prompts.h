#pragma once
// Prompts: names, numbers, yes/no, dates, file checks, the list editor and
// the text-file line reader. Texts that a prompt hands over are malloc'ed and
// freed by the caller with free().

#include <cstdint>
#include <cstdio>

#include "config/filespec.h"

/// A typed text (malloc'ed), or null when empty or aborted (escaped set).
char* getname(int max_len, int upper, const char* def);
/// Set by get_number when the typed text was not a number.
extern bool num_error;
int32_t get_number(int32_t value, int width);
/// 1 for Y, 0 for N; def 1 yes, 0 no, -1 none.
int yes_no(int def);
/// A packed date; word is "earliest" or "latest".
uint16_t get_date(const char* word, uint16_t def);
/// Earliest (0 = no limit) and latest (0xFFFF = no limit) packed dates.
void get_dates(uint16_t* earliest, uint16_t* latest);
/// 1 to refuse a name with an inner blank; trailing blanks removed in place.
int check_blank(char* name);
/// 1 to cancel writing to an existing file, 0 to go on.
int check_overwrite(char* name);
/// The list editor: mode 0 line mode, 1 full-screen. Yields the new head.
/// When the editor took *list over (full-screen mode, Tab, or a first entry
/// stored in line mode, which frees the old list) *list holds the yielded
/// head on return; Esc keeps the edits made so far. Line mode ended by an
/// empty first line or Esc yields null and leaves *list as it was.
filespec_node* GET_LIST(filespec_node** list, int mode);
filespec_node* find_list(int n, filespec_node* head);
void list_free(filespec_node* head);
filespec_node* list_compact(filespec_node* head);
filespec_node* list_move(filespec_node* head);
/// Reads one line (LF ends it, CR before LF removed) of at most size - 1
/// characters (the rest comes with the next call); a last line without LF
/// is delivered too. Null at end of file, and for a size below 2.
char* read_line(char* buffer, int size, std::FILE* file, int strip);
/// read_line with tabs expanded to blanks up to the next multiple of
/// `tab_stop` (never past size - 1); a tab_stop of 0 keeps tabs.
char* read_line_expanded(char* buffer, int size, std::FILE* file, int strip, int tab_stop);
int rtrim(char* text);
/// Appends texts to dest while its length stays below limit; yields a
/// pointer to the terminator. The list ends at the first null.
char* append_texts(int limit, char* dest, const char* const* texts, int count);
/// The drive-ready check before a file on `name` is opened: 1 when the
/// operator gives up or the drive does not exist, else 0.
/// Host paths (no drive letter) need no check and yield 0; a name with a
/// drive letter goes to drive_check_hook, and yields 0 while it is unset.
int check_drive(const char* name);
/// The drive-ready check of the drive layer, set by the indexing layer.
extern int (*drive_check_hook)(const char* name);
