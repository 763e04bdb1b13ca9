#pragma once
// Signals of the whole program. Writes that fail come back as errors, never
// as signals (SIGPIPE and SIGXFSZ are ignored); SIGINT is the Ctrl-Break
// flag; every other signal whose default action ends the process first gives
// the terminal back and removes the file being saved, then ends the process
// as the signal would have.

#include <csignal>

/// Installs the handlers; calling it again is harmless.
void signals_install();
/// In a child before exec: SIGPIPE and SIGXFSZ take their default action
/// again (an ignored signal stays ignored across exec).
void signals_default_in_child();
/// Names the temporary file a signal removes before the process ends (the
/// save in progress); null when none is being written. The name is copied.
void signal_remove_file(const char* path);
/// Restores the terminal; async-signal-safe. Set by the terminal layer.
extern void (*signal_restore_terminal)();
/// The flag that SIGINT sets; null lets SIGINT end the process as the
/// others do.
void signal_set_interrupt_flag(volatile std::sig_atomic_t* flag);
