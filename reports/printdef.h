#pragma once
// The printer definition of the run: control strings and label and cover
// geometry read from the printer definition file (KVDPRINT.DEF, or the name
// in KVDPRINT), for the labels, covers and multi-column listings.

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/settings.h"

/// Bytes a control string holds after its length byte.
constexpr int control_string_max = 50;

/// A counted control string: byte 0 is the length (0..50), the bytes follow;
/// any byte value may occur. Written with write_counted.
using control_string = unsigned char[control_string_max + 1];

/// The printer definition: one record for the run, empty (all 0) at start.
struct printer_def_rec {
    std::string printer_name;       ///< shown as "Configured for " + name
    std::string label_id;           ///< printed at the foot of every label; empty = none
    control_string multi_init;      ///< "printer 1,2,... init"
    control_string label_init;      ///< "printer label init"
    control_string cover_init;      ///< "printer cover init"
    control_string deinit;          ///< "printer deinit"
    uint8_t label_margin;           ///< blanks left of every label line
    uint8_t label_columns;          ///< labels side by side
    uint8_t label_width;            ///< characters per label
    uint8_t label_separation;       ///< blanks between two labels side by side
    uint8_t label_length;           ///< lines from one label row to the next
    uint8_t label_printable_length; ///< lines that may be printed on a label
    uint8_t cover_margin;
    uint8_t cover_width;
    uint8_t cover_length;
    control_string
        cover_page_advance; ///< after each cover; empty: ask for the printer; 1 byte 0: nothing
    control_string box_side;
    control_string box_top;
    control_string box_upper_left;
    control_string box_upper_right;
    control_string box_lower_left;
    control_string box_lower_right;

    /// The definition file's name, edited at every read.
    char file_name[file_name_len + 1];
    /// The definitions have been read once; a failed re-read keeps it set.
    bool loaded;
};

extern printer_def_rec printer_def;

/// Empties the printer definition (tests; nothing loaded, no name).
void printer_def_reset();

/// 0 when the definitions are available, 1 when they could not be read (the
/// reason has been shown). With force 0 and the definitions loaded, 0 at
/// once; otherwise asks for the file name and reads the file.
int read_printer_def(int force);

/// Reads the definition file's body from `file` (the comment lines, "----",
/// the printer name, the label id and the twenty fields) into printer_def.
/// 0 when every field was read; 1 after showing the reason. Fields read
/// before a failure keep their new values; `loaded` is not touched.
int read_printer_body(std::FILE* file);

/// Reads one field: a description line, then a value line (and the lines
/// it continues on) into a control string (size 50) or a byte (size 1).
/// `name` names the field in the messages. 0, or 1 after the message.
int read_field(std::FILE* file, unsigned char* destination, int size, const char* name);
