#pragma once
// Comment import: comments and categories for catalogued files taken from a
// text file laid out in columns (a file list with descriptions).

/// "Import comments": asks for the file and its columns, attaches the texts
/// to every file of a matching name and extension; several passes.
void kvimport();
