#pragma once
// STUBPUT: copies a database adding the .ID entries it lacks (a root entry
// at the start of each disk's records, one at the start of each
// subdirectory's), turning DUMMY_EN.TRY records into root entries, in the
// input's variant.

#include <cstdint>

#include "utilities/common/dbstream.h"

/// Copies everything after the header `h` from `in` to `out` (the header is
/// written here), patching the file count; `added` gets the entries made.
/// A file record whose volume, subdirectory or archive index lies outside
/// the input, a text too long, or bytes after the last record is a read
/// error; a standard output that would pass 65535 files is a write error.
stream_status stubput_copy(db_reader* in, const db_header& h, db_output* out, uint32_t* added);

/// The program: arguments after its name. Yields the exit status.
int stubput_run(int argc, char** args);
