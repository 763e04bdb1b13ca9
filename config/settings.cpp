/*
 * Holds the global settings record together with the macro table and the file names, and fixes the
 * positions of flags and words for the configuration file. Flags are reached through a table of
 * member pointers and words through an indexed lookup of addresses, so both can be walked by
 * number. Restoring the defaults rewrites the record in place; because the record owns its
 * exception list through a raw pointer, the old nodes have to be freed before the record is
 * overwritten.
 */
#include "config/settings.h"

#include <cstddef>
#include <cstring>

settings_rec settings;
macro_table macros;
file_names_rec file_names;

// An entry's index is its place in the file: 0 is archive_file_name_field, 36 is ignore_backed_up.
// Moving or inserting an entry therefore changes what stored values mean.
int16_t settings_rec::* const settings_flag_order[settings_flag_count] = {
    &settings_rec::archive_file_name_field,
    &settings_rec::auto_category,
    &settings_rec::auto_comment,
    &settings_rec::category_field,
    &settings_rec::change_prompt,
    &settings_rec::comments_before_categories,
    &settings_rec::comment_field,
    &settings_rec::reserved_flag,
    &settings_rec::date_field,
    &settings_rec::dummy_subdir_tree,
    &settings_rec::duplicate_flag_field,
    &settings_rec::extract_archive_comments,
    &settings_rec::ibm_function_keys,
    &settings_rec::inverted_pgup_pgdn,
    &settings_rec::make_id_entries,
    &settings_rec::create_bak_files,
    &settings_rec::no_new_line_for_comment,
    &settings_rec::pause_at_page_breaks,
    &settings_rec::query_archive_extraction,
    &settings_rec::ask_before_replacing,
    &settings_rec::seconds_field,
    &settings_rec::alarm_off,
    &settings_rec::size_field,
    &settings_rec::suppress_snow,
    &settings_rec::strip_high_bit,
    &settings_rec::subdirectory_field,
    &settings_rec::time_field,
    &settings_rec::truncate_to_fit,
    &settings_rec::use_form_feeds,
    &settings_rec::use_mouse,
    &settings_rec::raw_mode_output,
    &settings_rec::use_color,
    &settings_rec::volume_field,
    &settings_rec::index_hidden_files,
    &settings_rec::bios_keyboard,
    &settings_rec::bios_screen_size,
    &settings_rec::ignore_backed_up,
};

// The addresses point into the global record, so they stay usable after settings_defaults, which
// assigns to that same object. Index 11 is max_disks, 24 the first reserved word and 31
// bios_exit_bx.
int16_t* settings_word_at(int index) {
    settings_rec& s = settings;
    int16_t* const words[settings_word_count] = {
        &s.archive_name_width, &s.archive_delimiter, &s.bottom_margin,
        &s.comment_delimiter, &s.comment_width, &s.screen_method,
        &s.file_name_style, &s.blank_lines_after_headers, &s.blank_lines_between_headers,
        &s.left_margin, &s.paper_length, &s.max_disks,
        &s.max_files, &s.max_subdirs, &s.mouse_sensitivity,
        &s.paper_width, &s.screen_buffer, &s.screen_height,
        &s.screen_width, &s.subdir_width, &s.top_margin,
        &s.date_style, &s.bios_ax, &s.bios_exit_ax,
        &s.reserved_words[0], &s.reserved_words[1], &s.reserved_words[2],
        &s.reserved_words[3], &s.reserved_words[4], &s.reserved_words[5],
        &s.bios_bx, &s.bios_exit_bx,
    };
    // An index outside 0..31 gives null, so a caller that is unsure of its index must test the
    // result before using it.
    if (index < 0 || index >= settings_word_count) return nullptr;
    return words[index];
}

static void free_exceptions() {
    filespec_node* n = settings.exception_list;
    while (n) {
        // The link has to be read before the delete, since it goes away with the node.
        filespec_node* next = n->next;
        delete n;
        n = next;
    }
    // With the head cleared, a second call finds an empty list instead of freed nodes.
    settings.exception_list = nullptr;
}

void settings_defaults(bool small_memory) {
    // These four are copied out first because the assignment below zeroes them.
    const int16_t method = settings.screen_method;
    const int16_t buffer = settings.screen_buffer;
    const int16_t rows = settings.screen_height;
    const int16_t cols = settings.screen_width;
    free_exceptions();

    // Whatever is not set below ends up 0, null or an empty string, and so would a newly added
    // field.
    settings = settings_rec{};
    settings_rec& s = settings;
    s.archive_file_name_field = 1;
    s.category_field = 1;
    s.change_prompt = 1;
    s.comment_field = 1;
    s.date_field = 1;
    s.ibm_function_keys = 1;
    s.make_id_entries = 1;
    s.create_bak_files = 1;
    s.no_new_line_for_comment = 1;
    s.seconds_field = 1;
    s.size_field = 1;
    s.subdirectory_field = 1;
    s.time_field = 1;
    s.use_form_feeds = 1;
    s.volume_field = 1;

    s.bottom_margin = 8;
    s.screen_method = method;
    s.screen_buffer = buffer;
    // A record not yet filled in holds 0 here and gets 25 by 80, while a height of 43 stays 43.
    s.screen_height = rows > 0 ? rows : 25;
    s.screen_width = cols > 0 ? cols : 80;
    s.paper_length = 66;
    s.max_disks = small_memory ? 100 : 300;
    s.max_files = small_memory ? 1000 : 3000;
    s.max_subdirs = small_memory ? 200 : 600;
    s.mouse_sensitivity = 50;
    s.paper_width = 80;
    s.top_margin = 3;

    s.index_drive1 = 'A';
    s.index_drive2 = 'A';
    s.label_drive = 'A';

    // Normal: none, white on black; Highlights: bold, white on black;
    // Status: none, black on white; Bar: none, black on magenta; Border: black.
    const int16_t styles[COL_ITEMS] = {0, 1, 0, 0, 0};
    const int16_t fores[COL_ITEMS] = {7, 7, 0, 0, 0};
    const int16_t backs[COL_ITEMS] = {0, 0, 7, 5, 0};
    // Item i fills slots i, 5 + i and 10 + i: the status item, 2, sets slots 2, 7 and 12 to 0, 0
    // and 7.
    for (int i = 0; i < COL_ITEMS; ++i) {
        colour_style(i) = styles[i];
        colour_fore(i) = fores[i];
        colour_back(i) = backs[i];
    }

    filespec_node* n = new filespec_node{};
    std::strcpy(n->name, "COMMAND");
    std::strcpy(n->ext, "COM");
    s.exception_list = n;
    std::strcpy(s.index_start_path, "A:");
}
