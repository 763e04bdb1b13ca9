#pragma once
// The configuration file: load, save and the name prompt.

#include <string>

/// Reads the configuration file. ask 0: asks for the name first; 1: uses
/// file_names.cnf_name. Yields 0 when the file was read completely, else 1.
int getconf(int ask);

/// Asks for the name and writes the configuration file.
void putconf();

/// Edits file_names.cnf_name after "Enter/edit input|output configuration
/// file name or ESC:". io 0 input, 1 output.
void cnf_prompt(int io);

/// The bytes of the configuration file for the settings in force: what
/// putconf writes.
std::string cnf_encode();
