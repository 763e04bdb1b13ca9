#pragma once
// Loading a database file into the catalogue: the command "Get or merge
// database" (plain load or merge), with its checks and the member repair.

#include <cstddef>

/// mode 0: "Get or merge database" and the loads started by set_limits;
/// mode 1: "^G get database and CNF file".
void getkvd(int mode);

/// The load itself, once the file is chosen: reads the open file, in either
/// format, into the catalogue (a merge appends behind the records in memory).
/// Fixed tables must hold the file's counts; unlimited ones grow as records
/// are really read. Shows every message of the load. Used by getkvd and by
/// tests and the fuzz target.
struct db_reader;
enum load_result : int {
    LOAD_OK,
    LOAD_NOT_DATABASE,
    LOAD_TOO_LARGE,
    LOAD_READ_ERROR,
    LOAD_NO_MEMORY,
};
load_result load_database(db_reader* r, bool merge);
