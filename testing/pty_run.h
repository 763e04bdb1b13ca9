#pragma once
// Test helper: runs a program on a pseudo-terminal, waits for texts on its
// screen and types keys, as an operator at a terminal would.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

struct pty_run {
    pid_t pid = -1;
    int master = -1;
    std::string seen;  ///< everything the program wrote
    size_t matched = 0; ///< expect searches from here

    /// Starts `argv[0]` with the arguments in `dir`; the environment gets
    /// `env` ("NAME=value") on top of the test's own.
    bool start(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) return false;
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            setenv("TERM", "xterm", 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        return true;
    }
    /// Reads what is there within `ms`; false at the end of the program.
    bool pump(int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<size_t>(n));
        return true;
    }
    /// Waits up to `secs` for `text` after the last match.
    bool expect(const std::string& text, int secs = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
        while (std::chrono::steady_clock::now() < until) {
            const size_t at = seen.find(text, matched);
            if (at != std::string::npos) {
                matched = at + text.size();
                return true;
            }
            if (!pump(100)) break;
        }
        const size_t at = seen.find(text, matched);
        if (at == std::string::npos) return false;
        matched = at + text.size();
        return true;
    }
    /// One question of a dialogue and the keys that answer it.
    struct step {
        const char* text;
        const char* keys;
    };
    /// Waits for each text in turn and types its keys: "" when all came,
    /// else the text that did not.
    std::string answer(std::initializer_list<step> steps) {
        for (const step& s : steps) {
            if (!expect(s.text)) return s.text;
            type(s.keys);
        }
        return "";
    }
    void type(const std::string& keys) {
        // Keys arrive one at a time, as from a keyboard.
        for (char c : keys) {
            if (write(master, &c, 1) != 1) return;
            pump(10);
        }
    }
    /// Waits for the end; the exit status, or -1 when it had to be killed.
    int wait(int secs = 30) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
        int st = 0;
        while (std::chrono::steady_clock::now() < until) {
            pump(50);
            const pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid) {
                while (pump(50) && poll_more()) {
                }
                close(master);
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        close(master);
        pid = -1;
        return -1;
    }
    bool poll_more() {
        pollfd p{master, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    ~pty_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            int st;
            waitpid(pid, &st, 0);
            close(master);
        }
    }
};
