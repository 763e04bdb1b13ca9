#pragma once
// Code page 437, the character set of the screen and of the texts the
// program keeps, and its Unicode equivalents for a UTF-8 terminal.

#include <cstdint>
#include <string>

/// The Unicode code point shown for a code page 437 byte (0 shows a blank,
/// 1..31 and 127 their graphic symbols).
char32_t cp437_to_unicode(uint8_t byte);
/// The code page 437 byte of a code point; -1 when it has none.
int unicode_to_cp437(char32_t code);
/// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code);
