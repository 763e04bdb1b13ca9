#pragma once
// Text files read through the drive layer as standard streams, so that the
// line readers work on files of mapped drives and on host files alike.

#include <cstdio>

/// Opens `path` ("A:\\DOCS\\README.TXT" or a host path) with dos_open and
/// wraps it in a read-only stream (rewind works); null when it cannot be
/// opened. fclose closes the file.
std::FILE* open_text(const char* path);
