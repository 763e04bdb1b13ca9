#pragma once
// The file-name builder every default, command-line, database and backup
// name goes through: it fills the parts a name lacks (drive, directory, name,
// extension) from a default name, then from a fallback name.

#include <cstddef>

/// The four parts of a file name, as offsets into the text.
struct name_parts {
    size_t drive_len;            ///< 2 when the text starts "X:", else 0
    size_t dir_start, dir_len;   ///< up to and including the last '\' or '/'
    size_t name_start, name_len; ///< up to the first '.' after the directory
    size_t ext_start, ext_len;   ///< from that '.' to the end
};
name_parts split_name(const char* text);

/// A new malloc'ed name that takes each part from `given` when it has one,
/// else from `def`, else from `fallback` (null counts as empty). Names with a
/// drive letter keep the DOS limits (directory components of 12, a directory
/// of 62, a name of 8, an extension of 4 with its dot); host paths keep every
/// part whole. The result is cut to file_name_len characters. Null only when
/// memory runs out.
char* build_name(const char* given, const char* def, const char* fallback);

/// Copies a built name into a file-name field (file_name_len + 1 bytes) and
/// frees it; a null name leaves the field unchanged.
void take_name(char* field, char* built);

/// Names on mapped drives are DOS names in upper case; a host path keeps its
/// case. Upper-cases `name` in place when it starts with a drive letter.
void upper_dos_name(char* name);
