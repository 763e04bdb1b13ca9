// The main loop: the main menu, run for ever. It ends only through "Quit",
// "^Q quick quit" and the fatal memory question, which end the program.

#include "app/commands.h"
#include "app/menus.h"
#include "app/startup.h"
#include "console/menu.h"

void main_loop() {
    menu_dispatch = run_command;
    menu_housekeeping = housekeeping;
    // Esc leaves the main menu (it has no return item): it is opened again,
    // redrawn, on the item chosen last.
    for (;;)
        menu_run(main_menu, 1);
}
