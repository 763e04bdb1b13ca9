#pragma once
// The keyboard-macro screen: the 26 Alt-letter macros listed and retyped.

/// 0 empties the 26 macro texts (start-up); 1 runs the macro screen (menu
/// item "Keyboard macros"); 2 writes the macro list from row 14 (the comment
/// editor's help). The routine is called `macros` in the manual; the name
/// here keeps it apart from the macro table `macros`.
void macro_screen(int mode);

/// Writes the macro list from the cursor row: eight rows of three columns
/// (A..H, J..Q, S..Z, texts at columns 4, 30 and 56), a row with I and R,
/// and one cleared row below.
void macro_list();
