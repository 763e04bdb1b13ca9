#pragma once
// Test helper: korvalda (or another program) in a detached tmux session on a
// private socket, keys sent with `tmux send-keys`, the pane read back.

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/test_shell.h"

struct tmux_session {
    std::string socket;
    explicit tmux_session(const std::string& name) : socket(name + std::to_string(getpid())) {}
    ~tmux_session() { shell("tmux -L " + socket + " kill-server"); }
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;
    std::string run(const std::string& args) { return shell("tmux -L " + socket + " " + args); }
    std::string pane() { return run("capture-pane -p -t kv"); }
    void keys(const std::string& keys) { run("send-keys -t kv " + keys); }
    /// Waits up to `tenths` tenths of a second for one of the texts; yields
    /// its index, or -1.
    int wait_any(std::initializer_list<const char*> texts, int tenths = 150) {
        for (int i = 0; i < tenths; ++i) {
            const std::string p = pane();
            int k = 0;
            for (const char* t : texts) {
                if (p.find(t) != std::string::npos) return k;
                ++k;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    bool wait_for(const char* text, int tenths = 150) { return wait_any({text}, tenths) == 0; }
    /// Starts `command` (run in `dir`, with `env` before it) in a 100 x 40 pane.
    void start(const std::string& dir, const std::string& env, const std::string& command) {
        run("-f /dev/null new-session -d -s kv -x 100 -y 40 \"cd '" + dir +
            "' && env TERM=xterm-256color " + env + " " + command + "; sleep 60\"");
    }
    /// From korvalda's start-up questions to the main menu.
    bool to_main_menu() {
        for (int i = 0; i < 6; ++i) {
            switch (wait_any({"Korvalda Main Menu", "input database file name", "hit any key"})) {
            case 0:
                return true;
            case 1:
                keys("Enter");
                break;
            case 2:
                keys("Space");
                break;
            default:
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }
};
