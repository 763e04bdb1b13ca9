#include "app/menus.h"

#include <gtest/gtest.h>

#include <iterator>

#include "config/cnfmenus.h"
#include "config/settings.h"
#include "console/menu_table_check.h"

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

} // namespace
