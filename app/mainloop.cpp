// The main loop. Until the main menu is wired here it offers the commands
// that exist: load, statistics, save and the two ways to quit.

#include "app/startup.h"
#include "catalog/catalog.h"
#include "catalog/getkvd.h"
#include "catalog/savedb.h"
#include "console/keyboard.h"
#include "console/screen.h"

void main_loop() {
    for (;;) {
        housekeeping();
        scr_puts("\n\nG get or merge database, D display statistics, W write database,\n"
                 "Q quit, ^Q quick quit: ",
                 1);
        const uint16_t key = get_key();
        scr_newline(1);
        switch (key) {
        case 'g': case 'G': getkvd(0); break;
        case 'd': case 'D': show_stats(); break;
        case 'w': case 'W': save_db(); break;
        case 'q': case 'Q': quit_program(false); break;
        case key_ctrl('Q'): quit_program(true); break;
        default: beep(); break;
        }
    }
}
