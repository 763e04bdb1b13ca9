#include "platform/signals.h"

#include <unistd.h>

#include <cstring>

void (*signal_restore_terminal)();

namespace {

bool installed = false;
volatile std::sig_atomic_t* interrupt_flag = nullptr;

/// Temporary files to remove: a slot's name is complete whenever its
/// `armed` is set. A save needs one; a split writes two outputs at once.
struct armed_file {
    char name[4096];
    volatile std::sig_atomic_t armed;
};
armed_file armed_files[4];

/// Every signal whose default action terminates the process (with or without
/// a core), except SIGKILL and SIGSTOP, which cannot be caught, SIGINT, which
/// has its own handler, and SIGPIPE and SIGXFSZ, which are ignored. The
/// real-time signals are added when the list is first built.
constexpr int fixed_signals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
int ending[sizeof fixed_signals / sizeof fixed_signals[0] + 64 + 1];

void build_list() {
    if (ending[0] != 0) return;
    size_t n = 0;
    for (int sig : fixed_signals)
        ending[n++] = sig;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && n + 1 < sizeof ending / sizeof ending[0]; ++sig)
        ending[n++] = sig;
    ending[n] = 0;
}

void clean_up() {
    for (armed_file& f : armed_files) {
        if (f.armed) unlink(f.name);
        f.armed = 0;
    }
    if (signal_restore_terminal) signal_restore_terminal();
}

void on_ending_signal(int sig) {
    clean_up();
    // The default action again, then the signal once more: it is blocked in
    // this handler and takes effect when the handler returns (a fault
    // repeats at the faulting instruction).
    struct sigaction dfl {};
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void on_sigint(int sig) {
    if (interrupt_flag)
        *interrupt_flag = 1;
    else
        on_ending_signal(sig);
}

} // namespace

void signals_install() {
    if (installed) return;
    installed = true;
    build_list();
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
    sigaction(SIGXFSZ, &sa, nullptr);
    sa.sa_handler = on_ending_signal;
    for (const int* sig = ending; *sig; ++sig)
        sigaction(*sig, &sa, nullptr);
    sa.sa_handler = on_sigint;
    sigaction(SIGINT, &sa, nullptr);
}

void signals_default_in_child() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &sa, nullptr);
    sigaction(SIGXFSZ, &sa, nullptr);
}

int signal_arm_file(const char* path) {
    const size_t n = std::strlen(path);
    for (int slot = 0; slot < static_cast<int>(sizeof armed_files / sizeof armed_files[0]); ++slot) {
        armed_file& f = armed_files[slot];
        if (f.armed) continue;
        if (n >= sizeof f.name) return -1;
        std::memcpy(f.name, path, n + 1);
        f.armed = 1;
        return slot;
    }
    return -1;
}

void signal_disarm_file(int slot) {
    if (slot >= 0 && slot < static_cast<int>(sizeof armed_files / sizeof armed_files[0]))
        armed_files[slot].armed = 0;
}

void signal_set_interrupt_flag(volatile std::sig_atomic_t* flag) {
    interrupt_flag = flag;
}
