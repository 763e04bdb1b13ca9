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
/// Names a temporary file (a save or an output in progress) that a signal
/// removes before the process ends; the name is copied. Yields the slot for
/// signal_disarm_file, or -1 when every slot is taken or the name is too
/// long (the file is then not removed).
int signal_arm_file(const char* path);
/// The file of `slot` is no longer removed (it was renamed into place or
/// removed already); -1 is ignored.
void signal_disarm_file(int slot);
/// Restores the terminal; async-signal-safe. Set by the terminal layer.
extern void (*signal_restore_terminal)();
/// The flag that SIGINT sets; null lets SIGINT end the process as the
/// others do.
void signal_set_interrupt_flag(volatile std::sig_atomic_t* flag);
