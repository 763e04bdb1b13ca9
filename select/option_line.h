#pragma once
// Splitting the option and key lines that the operator types: tokens are
// separated by commas and/or blanks, and each starts with a decimal number.

#include <cstdint>

/// Calls `take(token, length)` for each token of `line` in turn and stops
/// early when it returns false. Yields the number of tokens visited.
template <typename F>
int for_each_token(const char* line, F take) {
    int n = 0;
    const char* p = line;
    while (p && *p) {
        while (*p == ',' || *p == ' ') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ',' && *p != ' ') ++p;
        ++n;
        if (!take(start, static_cast<int>(p - start))) break;
    }
    return n;
}

/// Reads an optionally signed decimal number at the start of a token (as
/// "%d" does: "3x" reads 3). Values beyond 32 bits saturate. `negative` is
/// set when a minus sign was read, so that "-0" can be told from "0". False
/// when the token does not start with a number.
bool leading_number(const char* token, int length, int32_t* value, bool* negative);

/// Starts a new line on the screen unless the cursor is at the start of one.
void fresh_line();
