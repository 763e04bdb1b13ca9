#pragma once
// The lines of a comment import file: reading them with tabs expanded, and
// taking the name, extension, comment and category from their columns.

#include <cstdio>

/// Longest line the import reads (the rest of a longer line is skipped).
constexpr int import_line_size = 255;
/// Longest comment or category a line gives.
constexpr int import_text_max = 64;

/// read_line with tabs expanded: a tab becomes blanks up to the next
/// multiple-of-8 column, never past size - 1. At most size - 1 characters;
/// the rest of a longer line comes with the next call. A CR before the LF is
/// removed; a last line without LF is delivered. Null at end of file.
char* read_line_tabs(char* buffer, int size, std::FILE* file, int strip);

/// Reads and drops what is left of a line that filled the buffer, up to and
/// including its LF.
void skip_line_rest(std::FILE* file);

/// The text of `line` from column start to column end (both 0-based): empty
/// when the line is not longer than start; blanks skipped from start (not
/// beyond end); at most 64 characters copied; trailing blanks and control
/// characters (below 32, 127, 255) removed. `dest` holds 65 bytes.
void extract_field(char* dest, const char* line, int start, int end);

/// Where the fields of a line lie (0-based columns; -1 for none).
struct import_layout {
    bool fn_ext; ///< name and extension written together as "NAME.EXT"
    int name_col;
    int ext_col;      ///< separate format only
    int comment_col;  ///< -1: no comments
    int category_col; ///< -1: no categories
    int min_length;   ///< shorter lines are skipped
    int comment_end;
    int category_end;
};

/// Fills the bounds of a layout from its columns: the minimum line length
/// and where each text ends (before the next text's or the name's column).
void set_import_bounds(import_layout& layout);

/// The fields of one line; name and extension upper-cased and cut at their
/// first blank.
struct import_fields {
    char name[9];
    char ext[4];
    char comment[import_text_max + 1];
    char category[import_text_max + 1];
};

/// Splits a line by the layout: false when it is too short or gives neither
/// a comment nor a category. In "fn.ext" format a comment column equal to
/// the name column means "after the name": the comment starts behind the
/// name and the blanks that follow it, wherever the name ends.
bool split_import_line(const char* line, const import_layout& layout, import_fields& out);
