#include "app/menus.h"

#include <gtest/gtest.h>

#include <iterator>

#include "config/cnfmenus.h"
#include "config/settings.h"
#include "console/keyboard.h"
#include "console/menu_table_check.h"
#include "console/screen.h"
#include "console/test_console.h"

namespace {

TEST(MainMenus, TablesAreConsistent) {
    for (const std::string& f : menu_table_faults(main_menu, std::size(main_menu)))
        ADD_FAILURE() << f;
    for (const std::string& f : menu_table_faults(listing_menu, std::size(listing_menu)))
        ADD_FAILURE() << f;
    // As tabled, three neighbours lie past the last item (21 and 22): Right of
    // "LaBeling drive" and "Indexing sTarts from", Down of "Extract archive
    // comments". The engine keeps the selection there.
    for (const std::string& f :
         menu_table_faults(indexing_menu, std::size(indexing_menu), {{9, 3}, {10, 3}, {20, 1}}))
        ADD_FAILURE() << f;
}

TEST(MainMenus, BindingsReachTheirMenusAndSettings) {
    EXPECT_EQ(main_menu[3].binding, listing_menu);
    EXPECT_EQ(main_menu[11].binding, primary_config_menu);
    EXPECT_EQ(main_menu[13].binding, indexing_menu);
    EXPECT_EQ(listing_menu[16].binding, primary_config_menu);
    EXPECT_EQ(indexing_menu[5].binding, primary_config_menu);
    EXPECT_EQ(indexing_menu[7].binding, &settings.index_drive1);
    EXPECT_EQ(indexing_menu[10].binding, settings.index_start_path + 2);
    EXPECT_EQ(indexing_menu[16].binding, &settings.dummy_subdir_tree);
    EXPECT_EQ(indexing_menu[0].sel, 1);
    EXPECT_EQ(main_menu[0].sel, 2);
    // No return item in the main menu: the main loop reopens it.
    for (const menu_item& it : main_menu)
        EXPECT_NE(it.kind, MK_RETURN);
}

// A letter typed on a drive-letter item is first a hot key: "i" there starts
// "Start Indexing" (command 3, sub-code 0) and leaves the drive alone; only a
// letter that is no hot key ("x") becomes the drive letter.
TEST(MainMenus, HotKeyOnADriveItemRunsItsCommand) {
    static int code = -1, sub = -1;
    test_console_start(METHOD_VGA);
    auto* saved = menu_dispatch;
    menu_dispatch = [](int c, const void* s) {
        code = c;
        sub = s ? *static_cast<const int16_t*>(s) : -1;
        return 0;
    };
    const int8_t saved_sel = indexing_menu[0].sel;
    indexing_menu[0].sel = 7; // "First indexing drive"
    test_keys("i");
    test_keys("\x1b");
    menu_run(indexing_menu, 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(sub, 0);
    EXPECT_EQ(settings.index_drive1, 'A');

    code = -1;
    indexing_menu[0].sel = 7;
    test_keys("x\x1b");
    menu_run(indexing_menu, 0);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(settings.index_drive1, 'X');
    menu_dispatch = saved;
    indexing_menu[0].sel = saved_sel;
}

} // namespace
