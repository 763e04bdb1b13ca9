#pragma once
// The command dispatcher: the menu items' command codes and the operations
// that carry them out, one table row per command.

#include <cstdint>

/// One command: its code, the operation (given the item's second binding:
/// a sub-code word, a pointer for the command, or null), and whether its
/// 0/1 result is handed back to the menu (a return item whose command yields
/// 1 keeps its menu open).
struct command_row {
    int16_t code;
    int (*run)(const void* sub);
    bool passes_result;
};

/// The operation of `code`: 0, its own result for the commands that pass it
/// on, or 1 for a code that has no operation (nothing else happens).
int run_command(int code, const void* sub);

/// The 16-bit sub-code a binding points at; 0 when the item has none.
int sub_code(const void* sub);
