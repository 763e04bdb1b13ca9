#pragma once
// The settings record of the run: every option, named after its menu label,
// with its default, and the order in which the configuration file stores them.

#include <cstdint>

#include "config/filespec.h"

/// Archive and image types, in table and file order; index into
/// settings_rec::archive_mode.
enum archive_index : int {
    ARCH_ARC, ARCH_ARK, ARCH_LBR, ARCH_LZH, ARCH_LZS, ARCH_PAK,
    ARCH_PKA, ARCH_ZIP, ARCH_ZOO, ARCH_ARJ, ARCH_GIF, ARCH_COUNT
};

/// Colour-table items, in the order of the colour table's columns.
enum colour_item : int { COL_NORMAL, COL_HIGH, COL_STATUS, COL_BAR, COL_BORDER, COL_ITEMS };

struct settings_rec {
    // Flags, in file order. Yes/no words hold 0 or 1.
    int16_t archive_file_name_field;     ///< "Archive file name" (output field)
    int16_t auto_category;               ///< "Auto caTegory for all files"
    int16_t auto_comment;                ///< "Auto coMment after disk indexed"
    int16_t category_field;              ///< "CateGory" (output field)
    int16_t change_prompt;               ///< "Change Prompt in DOS shell"
    int16_t comments_before_categories;  ///< "Print comments bEfore categories"
    int16_t comment_field;               ///< "Comment" (output field)
    int16_t reserved_flag;               ///< kept and written back unchanged
    int16_t date_field;                  ///< "Date" (output field)
    int16_t dummy_subdir_tree;           ///< "DummY entries include subdir tree"
    int16_t duplicate_flag_field;        ///< "DuPlicate flag" (output field)
    int16_t extract_archive_comments;    ///< "Extract comments from archive files"
    int16_t ibm_function_keys;           ///< "Function key layout matching IBM"
    int16_t inverted_pgup_pgdn;          ///< "Inverted meaning for PgUp/PgDn"
    int16_t make_id_entries;             ///< "Make .ID entries (allows disk/subdir comments)"
    int16_t create_bak_files;            ///< "Create .BAK files"
    int16_t no_new_line_for_comment;     ///< "Always start New line..." stored inverted: 1 = menu shows NO
    int16_t pause_at_page_breaks;        ///< "Pause at page breaks"
    int16_t query_archive_extraction;    ///< "Ask before eXtracting archive info"
    int16_t ask_before_replacing;        ///< "Ask Before replacing"
    int16_t seconds_field;               ///< "SEconds" (output field)
    int16_t alarm_off;                   ///< "Enable Alarm sound" stored inverted: 1 = alarm off
    int16_t size_field;                  ///< "Size" (output field)
    int16_t suppress_snow;               ///< "Suppress snoW on CGA"
    int16_t strip_high_bit;              ///< "Strip High-bit when viewing files"
    int16_t subdirectory_field;          ///< "SuBdirectory" (output field)
    int16_t time_field;                  ///< "Time" (output field)
    int16_t truncate_to_fit;             ///< "Truncate to fit on one line"
    int16_t use_form_feeds;              ///< "Use Form feeds"
    int16_t use_mouse;                   ///< "Use Mouse"
    int16_t raw_mode_output;             ///< "Raw Mode screen output"
    int16_t use_color;                   ///< "Use color"
    int16_t volume_field;                ///< "Volume" (output field)
    int16_t index_hidden_files;          ///< "Index Hidden files"
    int16_t bios_keyboard;               ///< "Use BIOS to read Keyboard"
    int16_t bios_screen_size;            ///< "Use BIOS call to set screen size"
    int16_t ignore_backed_up;            ///< "Ignore bacKed up files"

    /// Archive extraction modes, indexed by archive_index: 0 " NO", 1 "YES",
    /// 2 "Only comments" (LBR, LZH, LZS and GIF are yes/no).
    int16_t archive_mode[ARCH_COUNT];

    // Words, in file order.
    int16_t archive_name_width;          ///< "Field width for Archive name" (0 = variable)
    int16_t archive_delimiter;           ///< "Archive file delImiter": 0 none, 1 (...), 2 <...>, 3 [...]
    int16_t bottom_margin;               ///< "Bottom margin"
    int16_t comment_delimiter;           ///< "DeliMiter around first of comment/category"
    int16_t comment_width;               ///< "Field width for Comment or category"
    int16_t screen_method;               ///< "Screen writing method (changes only on menu exit)", 0..4
    int16_t file_name_style;             ///< "File name style": 0 "FN  EXT", 1 "FN.EXT"
    int16_t blank_lines_after_headers;   ///< "Number of blank lines after Headers"
    int16_t blank_lines_between_headers; ///< "Number of Blank lines between headers"
    int16_t left_margin;                 ///< "Left Margin"
    int16_t paper_length;                ///< "Paper Length"
    int16_t max_disks;                   ///< "Maximum number of Disks" (read as unsigned)
    int16_t max_files;                   ///< "Maximum number of Files" (read as unsigned)
    int16_t max_subdirs;                 ///< "Maximum number of Subdirectories" (read as unsigned)
    int16_t mouse_sensitivity;           ///< "Mouse Sensitivity"
    int16_t paper_width;                 ///< "Paper Width to right margin"
    int16_t screen_buffer;               ///< text-buffer paragraph of the method in use
    int16_t screen_height;               ///< "Screen Height"
    int16_t screen_width;                ///< "Screen wIdth"
    int16_t subdir_width;                ///< "Field width for Subdirectories"
    int16_t top_margin;                  ///< "Top margin"
    int16_t date_style;                  ///< "Date style": 0 mm/dd/yy, 1 dd/mm/yy, 2 yy/mm/dd, 3 01-Jan-87
    int16_t bios_ax;                     ///< "AX value for BIOS call"
    int16_t bios_exit_ax;                ///< "AX value for BIOS call on exit or push-to-DOS"
    int16_t reserved_words[6];           ///< kept and written back unchanged
    int16_t bios_bx;                     ///< "BX value for BIOS call"
    int16_t bios_exit_bx;                ///< "BX Value for BIOS call on exit or push-to-DOS"

    /// "Indexing drive number 1", "Indexing drive number 2", "LaBeling drive":
    /// upper-case drive letters.
    char index_drive1;
    char index_drive2;
    char label_drive;

    /// The colour table: five styles, five foregrounds, five backgrounds, one
    /// of each per colour_item. Style 0 none, 1 bold, 2 blink, 3 bold+blink;
    /// colour 0 black .. 7 white (ANSI numbers).
    int16_t colour_table[15];

    filespec_node* exception_list;       ///< "Configured Exception list"
    char auto_category_string[26];       ///< "Auto cateGory string", up to 25 characters
    char index_start_path[67];           ///< drive, colon and "Indexing sTarts from" path
    char selection_list[33];             ///< "Selection list": default selection options
    char sort_keys[33];                  ///< "Sort Keys": default sort keys
};

extern settings_rec settings;

/// Colour-table accessors: style, foreground and background of an item.
inline int16_t& colour_style(int item) { return settings.colour_table[item]; }
inline int16_t& colour_fore(int item) { return settings.colour_table[5 + item]; }
inline int16_t& colour_back(int item) { return settings.colour_table[10 + item]; }

/// The three size limits as the unsigned values they are.
inline uint16_t limit_files() { return static_cast<uint16_t>(settings.max_files); }
inline uint16_t limit_subdirs() { return static_cast<uint16_t>(settings.max_subdirs); }
inline uint16_t limit_disks() { return static_cast<uint16_t>(settings.max_disks); }

/// Every setting to its default. The exception list is freed and becomes the
/// one entry COMMAND.COM; the screen method, buffer and size keep the values
/// of the method in force (they come from KVDDISP, not from a default); the
/// limits take the larger set unless `small_memory`.
void settings_defaults(bool small_memory = false);

/// The flags and the words in configuration-file order.
constexpr int settings_flag_count = 37;
constexpr int settings_word_count = 32;
extern int16_t settings_rec::* const settings_flag_order[settings_flag_count];
extern int16_t* settings_word_at(int index);  ///< word `index` (0-based) of the file order

/// Keyboard macros for Alt-A .. Alt-Z, up to 22 characters each.
constexpr int macro_count = 26;
constexpr int macro_len = 22;
struct macro_table {
    char text[macro_count][macro_len + 1];
};
extern macro_table macros;

/// The current configuration and database file names (host paths up to 79
/// characters) and the flag that makes the next load use db_name unasked.
constexpr int file_name_len = 79;
struct file_names_rec {
    char cnf_name[file_name_len + 1];
    char db_name[file_name_len + 1];
    bool db_name_given;
};
extern file_names_rec file_names;
