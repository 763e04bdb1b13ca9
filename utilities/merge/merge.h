#pragma once
// KVMERGE: merges two databases of either variant into a third in one pass,
// renumbering the second input's volumes, subdirectories and archive
// references to follow the first's, optionally giving each input's files
// without a category a common one, and reporting volume names found twice.

#include <cstdint>
#include <vector>

#include "utilities/common/dbstream.h"

/// One input: its reader, positioned after its header, and the header.
struct merge_input {
    db_reader* r;
    db_header h;
};

/// The output variant: standard when the summed volumes, subdirectory
/// records and files each stay at most 16383, else extended. `ask` is set
/// when both inputs are standard and the output must be extended.
db_variant merge_variant(const db_header& a, const db_header& b, bool* ask);

/// A volume name of the duplicate check: 11 characters and a zero byte.
struct merge_name {
    char n[12];
};

/// Writes the header and both inputs' volume records; each name goes into
/// `names` when it is not null. `failed` gets the input (0 or 1) of a read
/// error.
stream_status merge_volumes(merge_input in[2], db_variant v, db_output* out, std::vector<merge_name>* names,
                            int* failed);
/// Sorts the names; false when the sort's stack of pending ranges overflowed
/// (the list is sorted all the same). `dups` gets one name per run of equal
/// names.
bool merge_duplicates(std::vector<merge_name>& names, std::vector<merge_name>* dups);
/// Writes the subdirectory and file records; `category[k]` (or null) is
/// given to input k's files without a category. An index outside its input,
/// a text too long or bytes after an input's last record is a read error of
/// that input.
stream_status merge_records(merge_input in[2], db_variant v, db_output* out, const char* const category[2],
                            int* failed);

/// The program: arguments after its name. Yields the exit status.
int kvmerge_run(int argc, char** args);
