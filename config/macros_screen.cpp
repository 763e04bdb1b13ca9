#include "config/macros_screen.h"

#include <cstdlib>
#include <cstring>

#include "config/cnffile.h"
#include "config/settings.h"
#include "console/keyboard.h"
#include "console/prompts.h"
#include "console/screen.h"

namespace {

constexpr char alt_word[] = "Alt";
constexpr int list_row = 2;
constexpr int prompt_row = 12;
constexpr int prompt_end_col = 54;
constexpr int entry_row = 14;

/// " X: " and the macro text in 22 highlighted cells.
void list_cell(int index) {
    scr_putc(' ', 1);
    scr_putc('A' + index, 1);
    scr_puts(": ", 1);
    scr_putnhi(macro_len, macros.text[index]);
}

/// Cursor back to the end of the "Hit Alt+key" line, the rest of it cleared.
void back_to_prompt() {
    scr_goto(prompt_end_col, prompt_row, 1);
    scr_clreol(1);
}

void run_screen() {
    scr_clear(1);
    scr_goto(22, 0, 1);
    scr_puthi("Keyboard macros (with ");
    scr_puthi(alt_word);
    scr_puthi(" key)");
    scr_goto(0, list_row, 1);
    macro_list();
    scr_goto(1, prompt_row, 1);
    scr_puts("Hit ", 1);
    scr_puts(alt_word, 1);
    scr_puts("+key to be changed, or any other to continue: ", 1);

    int changes = 0;
    for (;;) {
        const int m = macro_of_key(get_key());
        if (m < 0) break;
        scr_goto(1, entry_row, 1);
        scr_puts("Enter string for ", 1);
        scr_puts(alt_word, 1);
        scr_putc('-', 1);
        scr_putc('A' + m, 1);
        scr_puts(": ", 1);
        scr_clreol(1);
        char* text = getname(macro_len, 0, macros.text[m]);
        if (text) {
            std::strncpy(macros.text[m], text, macro_len);
            macros.text[m][macro_len] = 0;
            std::free(text);
        } else if (escaped) {
            back_to_prompt();
            continue;
        } else {
            macros.text[m][0] = 0;
        }
        scr_goto((m / 9) * 26 + 4, m % 9 + list_row, 1);
        scr_putnhi(macro_len, macros.text[m]);
        scr_clrlines(prompt_row + 1, scr.rows);
        back_to_prompt();
        ++changes;
    }
    if (changes) {
        scr_goto(0, entry_row, 1);
        scr_clreol(1);
        scr_puts("Save configuration file (Y/N)? ", 1);
        if (yes_no(-1) == 1) putconf();
    }
}

} // namespace

void macro_list() {
    for (int i = 0; i < 8; ++i) {
        list_cell(i);
        list_cell(9 + i);
        list_cell(18 + i);
        scr_newline(1);
    }
    list_cell(8);
    list_cell(17);
    scr_clreol(1);
    scr_newline(1);
    scr_clreol(1);
}

void macro_screen(int mode) {
    switch (mode) {
    case 0:
        std::memset(&macros, 0, sizeof macros);
        break;
    case 1:
        run_screen();
        break;
    case 2:
        scr_goto(0, entry_row, 1);
        macro_list();
        break;
    default:
        break;
    }
}
