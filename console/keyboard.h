#pragma once
// Keyboard input: key codes, the type-ahead buffer, the line editor.

#include <cstdint>

// Key codes: a character 1..255, or the scan code * 256 for keys without one.
constexpr uint16_t KEY_CTRL_C = 3;
constexpr uint16_t KEY_BACKSPACE = 8;
constexpr uint16_t KEY_TAB = 9;
constexpr uint16_t KEY_CTRL_ENTER = 10;
constexpr uint16_t KEY_ENTER = 13;
constexpr uint16_t KEY_CTRL_R = 18;
constexpr uint16_t KEY_ESC = 27;
constexpr uint16_t KEY_F1 = 0x3B00;  ///< F1..F10 are 0x3B00..0x4400
constexpr uint16_t KEY_F10 = 0x4400;
constexpr uint16_t KEY_SHIFT_F1 = 0x5400;
constexpr uint16_t KEY_ALT_F1 = 0x6800;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INS = 0x5200;
constexpr uint16_t KEY_DEL = 0x5300;
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;
constexpr uint16_t KEY_CTRL_END = 0x7500;
constexpr uint16_t key_fn(int n) { return static_cast<uint16_t>(0x3A00 + n * 0x100); }
constexpr uint16_t key_ctrl(char letter) { return static_cast<uint16_t>(letter & 0x1F); }
/// Alt-letter code of an upper-case letter.
uint16_t key_alt(char letter);

/// edit_line flags.
enum edit_flags : int {
    ED_MACROS = 0x01,
    ED_UPPER = 0x02,
    ED_PLACEHOLDER = 0x04,
    ED_FIELDNAV = 0x08,
    ED_BEEP = 0x10,
    ED_RAWEXT = 0x20,
    ED_ATEND = 0x40,
};

/// Insert mode (off = overtype), kept between edits.
extern bool ins_mode;
/// Set when an edit ends with Esc; cleared when the next edit starts.
extern bool escaped;

/// The next key code (waits), with the keyboard settings applied.
uint16_t get_key();
/// The next byte of input: a character, or 0 followed by the scan code.
int raw_key();
/// Appends a byte to the 19-byte type-ahead buffer (dropped when full).
void push_key(uint8_t byte);
/// True when a byte waits in the type-ahead buffer or from the keyboard.
bool key_waiting();
/// Drops every byte of the type-ahead buffer (Ctrl-C during output).
void clear_typeahead();
/// True when a byte waits in the type-ahead buffer (the terminal is not
/// brought up to date, unlike key_waiting).
bool typeahead_waiting();
/// 0..25 for Alt-A..Alt-Z, else -1.
int macro_of_key(uint16_t code);
/// Edits `text` (max_len + 1 bytes) at (column, row); column -1 edits at the
/// cursor. Yields the key that ended the edit.
uint16_t edit_line(int max_len, int column, int row, char* text, int flags);
void show_insert(int state, int column, int row);
void ins_char(char* buffer, int ch, int pos, int max_len);
/// A single-key answer; default 0xFF for none.
int get_letter(int def);
/// 0 cooked, 1 raw, 2 restore.
void con_mode(int mode);
/// Empties the type-ahead buffer and clears the editor flags (tests).
void keyboard_reset();
