#pragma once
// The headless console for tests: the real screen and keyboard code over a
// scripted key source, the cell buffer and the captured standard output.

#include <cstdint>
#include <string>

/// Resets settings to their defaults and the screen to `method` (METHOD_DOS..
/// METHOD_VGA) with rows x cols, an empty key script, an empty capture and
/// empty type-ahead; escaped, ins_mode and ctrlc_hit cleared.
void test_console_start(int method = 4, int rows = 25, int cols = 80);
/// Appends each byte of `text` to the key script as one key.
void test_keys(const char* text);
/// Appends one key code (use the KEY_* constants for extended keys).
void test_key(uint16_t code);
/// Keys still waiting in the script.
int test_keys_left();
/// Reads past the end of the script so far (each one failed the test).
int test_script_overruns();
/// One row of the cell buffer as text, trailing blanks removed.
std::string test_row(int row);
/// Every row, joined by '\n', trailing blank rows removed.
std::string test_screen();
/// Attribute byte of a cell.
uint8_t test_attr(int col, int row);
/// Everything written to standard output (the DOS method's stream).
const std::string& test_stream();
void test_stream_clear();
