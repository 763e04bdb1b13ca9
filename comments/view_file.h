#pragma once
// The file viewer: a catalogued file's text read from its disk in the first
// indexing drive and shown page by page below the caller's screen.

#include <cstdint>
#include <cstdio>

/// Shows file record `index`; every failure is told on the bottom line.
void view_file(uint32_t index);

/// The pager of view_file over an open text stream: rows 14 .. rows - 2,
/// Home back to the top, F10 to return.
void page_text(std::FILE* text);
