#pragma once
// File-name helpers shared by the prompts, the directory scan and the
// archive readers.

/// Divides a file name into the 9-byte name and 4-byte ext of a file record:
/// the name up to the first "." (at most 8), the extension at most 3 after
/// it; no "." and a "*" in the name gives the extension "*".
void split_base_ext(const char* text, char* name_out, char* ext_out);
/// Cuts the text at its first LF, then its first CR, and turns 0xFF bytes
/// into blanks.
void clean_text(char* text);
