#pragma once
// The three menus of the main program: the main menu, the listing menu and
// the indexing menu.

#include "console/menu.h"

/// "Korvalda Main Menu": 23 items, no return item (the main loop reopens it).
extern menu_item main_menu[24];
/// "File/volume listing Menu", opened by "Print and other output menu".
extern menu_item listing_menu[18];
/// "Korvalda Indexing Menu", opened by "Add or label disks".
extern menu_item indexing_menu[21];
