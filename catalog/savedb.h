#pragma once
// Saving the catalogue: the command "Write database to disk" with its name
// checks and .BAK rotation, and the safe write behind it (a temporary file in
// the target's directory, flushed, then renamed over the target).

#include <cstdio>
#include <string>

/// "Write database to disk".
void save_db();

/// Writes the whole catalogue in the standard format; false on a write error.
bool write_catalogue(std::FILE* f);

enum save_result : int {
    SAVE_OK,
    SAVE_OPEN_FAILED, ///< the temporary file could not be created
    SAVE_WRITE_FAILED,
    SAVE_CLOSE_FAILED,  ///< flushing or closing failed
    SAVE_RENAME_FAILED, ///< the complete file could not take the target's name
};
/// A save in progress: the temporary file beside the target.
struct db_save {
    std::string tmp;
    std::FILE* file;
    const char* target;
};
/// Creates the temporary file; false when the directory refuses it.
bool save_open(db_save* job, const char* name);
/// Writes the catalogue, flushes it to disk and renames it over the target;
/// the temporary file is removed on any failure.
save_result save_finish(db_save* job);
/// Writes the catalogue to `name` (save_open then save_finish). On any failure the temporary file
/// is removed and a file already called `name` is left as it was.
save_result write_database_file(const char* name);
