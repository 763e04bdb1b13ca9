#pragma once
// The nine configuration menus, bound to the settings record.

#include "console/menu.h"

extern menu_item primary_config_menu[13];  ///< "Primary Configuration Menu"
extern menu_item printer_config_menu[9];   ///< "Printer configuration menu"
extern menu_item size_limits_menu[6];      ///< "Database size limits"
extern menu_item indexing_config_menu[23]; ///< "Indexing configuration menu"
extern menu_item screen_config_menu[14];   ///< "Screen, keyboard and miscellaneous configuration"
extern menu_item video_config_menu[13];    ///< "Video board configuration"
extern menu_item sort_select_menu[4];      ///< "Default Sorting and Selection Options"
extern menu_item output_fields_menu[13];   ///< "Output fields configuration menu"
extern menu_item output_format_menu[15];   ///< "Output format configuration menu"

/// Choice texts, each table ended by an empty text.
extern const char* const archive_choices[4]; ///< " NO", "YES", "Only comments"
extern const char* const method_choices[6];  ///< "DOS" .. "VGA"
extern const char* const name_style_choices[3];
extern const char* const date_style_choices[5];
extern const char* const delimiter_choices[5];
