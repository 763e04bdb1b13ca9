#pragma once
// The main program's start-up and the ways it ends: banner, date check,
// default file names from the environment and the current directory, the
// command line, sizing and loading the catalogue; the housekeeping check
// before each main-menu selection; "Quit" and "^Q quick quit".

/// The "Database size limits" menu, run once when the tables could not be
/// allocated at start-up. Set by the configuration menus; unset, nothing runs.
extern void (*size_limits_menu_hook)();

/// When false the start-up pause is skipped (tests).
extern bool startup_pause_enabled;

/// Start-up steps 1 to 15; the caller then runs main_loop(). `args` are the
/// arguments after the program name.
void startup(int argc, char** args);

/// The default names: cnf_name from KVDICNF and db_name from KVDIDIR over
/// `cwd` (a directory ending in a separator, or null when unknown), then the
/// fallbacks KORVALDA.CNF and KORVALDA.DIR.
void default_names(const char* cwd);

/// The command line: first argument the configuration file, second the
/// database ('*' keeps a name, "=" as the second gives the configuration
/// name with .DIR); a third is named in a message and the rest ignored.
void apply_command_line(int argc, char** args);

/// The current directory with a trailing '/', or "" when it cannot be found.
const char* current_directory();

/// Before a top-level menu waits: low-memory warning, abort flag cleared.
void housekeeping();

/// "Quit" (quick false) and "^Q quick quit" (quick true): ends the program
/// with status 0, or yields 0 when the operator stays.
int quit_program(bool quick);

/// Restores the terminal and ends the program.
[[noreturn]] void end_program(int status);

/// The main loop; never returns (the ways to end call end_program).
void main_loop();
