#pragma once
// Test helper: korvalda (or another program) in a detached tmux session on a
// private server, keys sent with `tmux send-keys`, the pane read back. The
// window is named "kv"; the server ends with the object.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>

#include <unistd.h>

#include "testing/test_shell.h"

/// The first of `tools` not on the PATH, or "" when all are there.
inline std::string missing_tool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (shell(std::string("command -v ") + tool).empty()) return tool;
    return "";
}

/// How often `what` stands in `text`.
inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

/// Every wait of the terminal tests is a number of polls of this length.
constexpr int wait_poll_ms = 100;

/// How much longer than on an idle machine the waits may take: the
/// environment's KV_TEST_TIMEOUT_SCALE (a whole number of at least 1), else
/// 4 in a sanitizer build (several times slower, on a loaded two-core
/// machine) and 1 otherwise.
inline int wait_scale() {
    if (const char* env = std::getenv("KV_TEST_TIMEOUT_SCALE")) {
        const int n = std::atoi(env);
        if (n >= 1) return n;
    }
#if defined(__SANITIZE_ADDRESS__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4;
#endif
#endif
    return 1;
}

/// The polls a wait of `tenths` tenths of a second (as on an idle machine)
/// is given.
inline int scaled_polls(int tenths) {
    return tenths * wait_scale() * 100 / wait_poll_ms;
}

/// The default wait for what the program shows, in tenths of a second on
/// an idle machine.
constexpr int default_wait_tenths = 150;

struct tmux_session {
    std::string socket; ///< private server: the process id and a count
    int wait_tenths;    ///< how long wait_for waits, in tenths of a second (unscaled)
    int key_pause_ms;   ///< pause after each key; with one, keys go one by one

    explicit tmux_session(int wait = default_wait_tenths, int pause_ms = 0)
        : socket(next_socket()), wait_tenths(wait), key_pause_ms(pause_ms) {}
    ~tmux_session() { shell("tmux -L " + socket + " kill-server"); }
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    std::string run(const std::string& args) { return shell("tmux -L " + socket + " " + args); }
    std::string pane(const char* flags = "") {
        return run(std::string("capture-pane -p ") + flags + " -t kv");
    }
    /// Named keys (tmux send-keys words). With a pause they are sent one by
    /// one, so that an Escape is never read together with the next key as
    /// an Alt key.
    void keys(const std::string& keys) {
        if (key_pause_ms <= 0) {
            run("send-keys -t kv " + keys);
            return;
        }
        size_t start = 0;
        while (start < keys.size()) {
            size_t end = keys.find(' ', start);
            if (end == std::string::npos) end = keys.size();
            run("send-keys -t kv " + keys.substr(start, end - start));
            pause();
            start = end + 1;
        }
    }
    /// Text typed as it is.
    void type(const std::string& text) {
        run("send-keys -t kv -l '" + text + "'");
        pause();
    }
    /// Waits `tenths` tenths of a second (0: wait_tenths), scaled by
    /// wait_scale(), for `ok()`.
    template <class F> bool wait_until(F ok, int tenths = 0) {
        const int polls = scaled_polls(tenths > 0 ? tenths : wait_tenths);
        for (int i = 0; i < polls; ++i) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_poll_ms));
        }
        return ok();
    }
    /// Waits for the pane to differ from `before`.
    bool wait_change(const std::string& before, int tenths = 0) {
        return wait_until([&] { return pane() != before; }, tenths);
    }
    bool wait_for(const std::string& text, int tenths = 0) {
        return wait_until([&] { return pane().find(text) != std::string::npos; }, tenths);
    }
    /// Waits for the pane to show `text` at least `times` times.
    bool wait_count(const std::string& text, int times) {
        return wait_until([&] { return count_of(pane(), text) >= times; });
    }
    /// Waits `tenths` tenths of a second (0: wait_tenths) for the pane to
    /// show one of the texts; yields its index, or -1.
    int wait_any(std::initializer_list<const char*> texts, int tenths = 0) {
        int found = -1;
        wait_until([&] {
            const std::string p = pane();
            int k = 0;
            for (const char* t : texts) {
                if (p.find(t) != std::string::npos) {
                    found = k;
                    return true;
                }
                ++k;
            }
            return false;
        }, tenths);
        return found;
    }
    /// Row `n` of the pane (from 0), "" past its end.
    std::string row(int n) {
        std::string p = pane();
        size_t start = 0;
        for (int i = 0; i < n && start != std::string::npos; ++i) {
            start = p.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        if (start == std::string::npos) return "";
        return p.substr(start, p.find('\n', start) - start);
    }
    /// The last row of the pane that holds text.
    std::string last_line() {
        std::string p = pane();
        while (!p.empty() && p.back() == '\n')
            p.pop_back();
        return p.substr(p.rfind('\n') + 1);
    }
    /// The cursor as "column,row".
    std::string cursor() { return run("display -p -t kv '#{cursor_x},#{cursor_y}'"); }
    void resize(int cols, int rows) {
        run("resize-window -t kv -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }
    /// The process id of the program, the child of the pane's shell.
    std::string program_pid() {
        const std::string shell_pid = run("display -p -t kv '#{pane_pid}'");
        std::string pid;
        for (char c : shell("ps -o pid= --ppid " + shell_pid))
            if (c >= '0' && c <= '9') pid += c;
        return pid;
    }

    /// Starts `command` (run in `dir`, with `env` before it) in a 100 x 40 pane.
    void start(const std::string& dir, const std::string& env, const std::string& command) {
        run("-f /dev/null new-session -d -s kv -x 100 -y 40 \"cd '" + dir +
            "' && env TERM=xterm-256color " + env + " " + command + "; sleep 60\"");
    }
    /// From korvalda's start-up questions to the main menu.
    bool to_main_menu() {
        for (int i = 0; i < 6; ++i) {
            const int found =
                wait_any({"Korvalda Main Menu", "input database file name", "hit any key"});
            if (found == 0) return true;
            if (found < 0) return false;
            // The answer is taken once the pane has changed.
            const std::string before = pane();
            keys(found == 1 ? "Enter" : "Space");
            wait_change(before);
        }
        return false;
    }
    /// From the main menu: saves the catalogue under the name offered and
    /// quits; fails naming the step not reached, with the pane.
    ::testing::AssertionResult save_and_quit() {
        keys("w");
        if (!wait_for("output database file name"))
            return ::testing::AssertionFailure() << "no file name question:\n" << pane();
        keys("Enter");
        if (!wait_for("Ready")) return ::testing::AssertionFailure() << "not saved:\n" << pane();
        keys("C-q");
        return ::testing::AssertionSuccess();
    }

    /// From the main menu: Select/sort/Print of the listing menu, the list
    /// of options as it is, `sort` typed as the sort options, the output to
    /// the screen; fails naming the step not reached, with the pane.
    ::testing::AssertionResult list_to_screen(const std::string& sort = "Enter") {
        const struct {
            const char* key;
            const char* then;
        } steps[] = {{"p", "File/volume listing Menu"},
                     {"p", "Enter/edit list of desired options"},
                     {"Enter", "Enter/edit options separated by commas"},
                     {nullptr, "Output to Printer, Screen, Disk or Export"}};
        for (const auto& step : steps) {
            keys(step.key ? step.key : sort);
            if (!wait_for(step.then))
                return ::testing::AssertionFailure() << "no \"" << step.then << "\":\n" << pane();
        }
        keys("s");
        return ::testing::AssertionSuccess();
    }

  private:
    void pause() const {
        if (key_pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(key_pause_ms));
    }
    static std::string next_socket() {
        static std::atomic<int> count{0};
        return "kvt" + std::to_string(getpid()) + "_" + std::to_string(count++);
    }
};
