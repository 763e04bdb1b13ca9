#include "terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <string>
#include <vector>

#include "terminal/cells.h"
#include "platform/cp437.h"
#include "testing/test_shell.h"

namespace {

cell_buffer small_buffer(int rows, int cols) {
    cell_buffer b;
    b.rows = rows;
    b.cols = cols;
    b.cells.assign(static_cast<size_t>(rows) * cols, 0x0720);
    return b;
}

TEST(Terminal, SgrOfAttributes) {
    EXPECT_EQ(sgr_of_attr(0x07), "\x1b[0;37;40m");
    EXPECT_EQ(sgr_of_attr(0x0F), "\x1b[0;97;40m"); // bold: bright foreground
    EXPECT_EQ(sgr_of_attr(0x70), "\x1b[0;30;47m");
    EXPECT_EQ(sgr_of_attr(0x50), "\x1b[0;30;45m"); // magenta: adapter 5
    EXPECT_EQ(sgr_of_attr(0x14), "\x1b[0;31;44m"); // red (adapter 4) on blue (adapter 1)
    EXPECT_EQ(sgr_of_attr(0x8E), "\x1b[0;93;40;5m");
}

TEST(Terminal, DrawsOnlyChangedCells) {
    cell_buffer b = small_buffer(2, 4);
    std::vector<uint16_t> shown;
    std::string first = draw_changes(b, shown, 25, 80);
    EXPECT_NE(first.find("\x1b[1;1H\x1b[0;37;40m    "), std::string::npos);
    EXPECT_NE(first.find("\x1b[2;1H    "), std::string::npos);

    const std::string idle = draw_changes(b, shown, 25, 80);
    EXPECT_EQ(idle, "\x1b[0m\x1b[1;1H\x1b[?25h"); // only the cursor

    b.cells[5] = 0x0F00 | 0xC9; // a highlighted box corner at row 1, column 1
    b.cells[6] = 0x0700 | 0xCD;
    b.cursor_row = 1;
    b.cursor_col = 3;
    const std::string change = draw_changes(b, shown, 25, 80);
    EXPECT_EQ(change, "\x1b[?25l\x1b[2;2H\x1b[0;97;40m\xe2\x95\x94\x1b[0;37;40m\xe2\x95\x90"
                      "\x1b[0m\x1b[2;4H\x1b[?25h");
}

TEST(Terminal, ASmallerTerminalShowsWhatFits) {
    cell_buffer b = small_buffer(3, 10);
    b.cells[2 * 10 + 9] = 0x0700 | 'X';
    b.cursor_row = 2;
    b.cursor_col = 9;
    std::vector<uint16_t> shown;
    const std::string out = draw_changes(b, shown, 2, 5);
    EXPECT_EQ(out.find('X'), std::string::npos);
    EXPECT_EQ(out.find("\x1b[3;"), std::string::npos);
    EXPECT_NE(out.find("\x1b[2;5H\x1b[?25h"), std::string::npos); // cursor clamped
}

TEST(Terminal, SizeWarningOnlyWhenTheTerminalIsSmaller) {
    struct {
        int term_rows, term_cols, want_rows, want_cols;
        const char* text;
    } const cases[] = {
        {20, 60, 25, 80,
         "Window 60x20, needs 80x25: enlarge it"},
        {25, 80, 25, 80, ""},
        {50, 200, 25, 80, ""},
        {24, 200, 25, 80,
         "Window 200x24, needs 80x25: enlarge it"},
        {60, 79, 43, 80,
         "Window 79x60, needs 80x43: enlarge it"},
        {99, 99, 100, 250, "Window 99x99, needs 250x100: enlarge it"},
    };
    for (const auto& c : cases) {
        const std::string text = size_warning(c.term_rows, c.term_cols, c.want_rows, c.want_cols);
        EXPECT_EQ(text, c.text);
        // Read whole in a window of 40 columns.
        EXPECT_LE(text.size(), 40u) << text;
    }
}

TEST(Cp437, BoxCharactersAndControls) {
    EXPECT_EQ(cp437_to_unicode(186), U'\u2551');
    EXPECT_EQ(cp437_to_unicode(187), U'\u2557');
    EXPECT_EQ(cp437_to_unicode(188), U'\u255D');
    EXPECT_EQ(cp437_to_unicode(200), U'\u255A');
    EXPECT_EQ(cp437_to_unicode(201), U'\u2554');
    EXPECT_EQ(cp437_to_unicode(205), U'\u2550');
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(cp437_to_unicode(1), U'\u263A');
    EXPECT_EQ(cp437_to_unicode('A'), U'A');
    EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');
    for (int b = 0x80; b < 0x100; ++b)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b))), b);
    EXPECT_EQ(unicode_to_cp437(U'\u4E2D'), -1);
    std::string s;
    append_utf8(s, U'\u2554');
    append_utf8(s, U'\u00E9');
    append_utf8(s, U'\U0001F600');
    EXPECT_EQ(s, "\xe2\x95\x94\xc3\xa9\xf0\x9f\x98\x80");
}

} // namespace

namespace {

/// Bytes that arrive on `fd` within `wait_ms`, read until it goes quiet.
size_t bytes_arriving(int fd, int wait_ms) {
    size_t n = 0;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0) {
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        n += static_cast<size_t>(r);
    }
    return n;
}

/// Runs `child` in a child process whose standard input and output are the
/// pty's terminal, opened for it (exit code 10 when it does not open) and
/// closed after; the child ends with the code `child` returns. The parent's
/// copy of the terminal side is closed.
template <class F> pid_t fork_on_terminal(test_pty& pty, F child) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pty.slave, STDIN_FILENO);
        dup2(pty.slave, STDOUT_FILENO);
        term_open();
        if (!term_is_open()) _exit(10);
        const int code = child();
        term_close();
        _exit(code);
    }
    close(pty.slave);
    return pid;
}

/// Waits for the child and closes the pty: its exit code, -1 when it did
/// not exit.
int child_exit(pid_t pid, test_pty& pty) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, 0);
    close(pty.master);
    return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Terminal, SyncWritesNothingWhenNothingChanged) {
    // A child with a pseudo-terminal for standard input and output draws
    // the cell buffer; each step's exit code tells which expectation failed.
    test_pty pty;
    ASSERT_TRUE(open_test_pty(pty, 25, 80));
    const int master = pty.master;
    const pid_t pid = fork_on_terminal(pty, [&] {
        cells_resize(25, 80);
        term_sync(true);
        if (bytes_arriving(master, 200) == 0) return 11; // the first draw
        term_sync(true);
        if (bytes_arriving(master, 100) != 0) return 12; // nothing changed: nothing written
        screen_cells.cells[81] = 0x0700 | 'X';
        term_sync(true);
        if (bytes_arriving(master, 200) == 0) return 13; // a cell changed
        screen_cells.cursor_col = 5;
        term_sync(true);
        if (bytes_arriving(master, 200) == 0) return 14; // only the cursor moved
        term_sync(true);
        if (bytes_arriving(master, 100) != 0) return 15;
        return 0;
    });
    ASSERT_GE(pid, 0);
    EXPECT_EQ(0, child_exit(pid, pty))
        << "10 no terminal, 11 no first draw, 12 idle draw written, "
           "13 changed cell not drawn, 14 cursor move not drawn, 15 idle draw written";
}

TEST(Terminal, KeysTypedJustAfterAnEmptyAnswerAreKeptInOrder) {
    // The terminal is asked for keys at most once a millisecond after an
    // empty answer: keys typed meanwhile wait at the terminal, none is lost,
    // and the next question after that millisecond finds all of them.
    test_pty pty;
    ASSERT_TRUE(open_test_pty(pty));
    const int master = pty.master;
    const pid_t pid = fork_on_terminal(pty, [&] {
        if (term_key_ready()) return 11;
        // Typed at once after the empty answer: "a", "b" and Ctrl-C.
        if (write(master, "ab\x03", 3) != 3) return 12;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return 13;
        term_key_ready(); // may still be inside the millisecond
        usleep(2000);
        if (!term_key_ready()) return 14; // the keys are seen after it
        const uint16_t a = term_read_key(), b = term_read_key(), c = term_read_key();
        if ((a & 0xFF) != 'a' || (b & 0xFF) != 'b' || (c & 0xFF) != 3) return 15;
        if (term_key_ready()) return 16;
        return 0;
    });
    ASSERT_GE(pid, 0);
    bytes_arriving(master, 300);
    EXPECT_EQ(0, child_exit(pid, pty))
        << "10 no terminal, 11 a key before any was typed, 12 write, "
           "13 keys never arrived, 14 keys not seen after the pause, "
           "15 keys lost or out of order, 16 a key too many";
}

TEST(Terminal, KeysTypedBeforeTheTerminalOpensAreRead) {
    // Typed while the terminal was still in its ordinary mode (before the
    // program started it, or while a shell it started ran): the keys are
    // the first ones read, none is thrown away by the switch to raw mode.
    test_pty pty;
    ASSERT_TRUE(open_test_pty(pty));
    const int master = pty.master;
    ASSERT_EQ(write(master, "q\x1b[B", 4), 4);
    pollfd ready{pty.slave, POLLIN, 0};
    const pid_t pid = fork_on_terminal(pty, [&] {
        if (poll(&ready, 1, 0) != 1) return 11;
        if ((term_read_key() & 0xFF) != 'q') return 12;
        if (term_read_key() != 0x5000) return 13;
        return 0;
    });
    ASSERT_GE(pid, 0);
    bytes_arriving(master, 300);
    EXPECT_EQ(0, child_exit(pid, pty)) << "10 no terminal, 11 the typed keys were thrown away, "
                                          "12 the letter lost, 13 the arrow lost";
}

namespace {

/// What `write` sends to standard output.
template <typename F> std::string stdout_of(F write) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return "";
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    write();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

TEST(Terminal, DataBytesGoOutAsTheirGlyphs) {
    const char data[] = "A\x1b[2J\b\a\x0e\x7f\x82z";
    EXPECT_EQ(stdout_of([&] { term_write_glyphs(data, sizeof data - 1); }),
              "A\u2190[2J\u25D8\u2022\u266B\u2302\u00E9z");
    // The program's own stream keeps its controls.
    EXPECT_EQ(stdout_of([] { term_write("\x1b[H\r\n\x82", 6); }), "\x1b[H\r\n\u00E9");
}

} // namespace

TEST(Terminal, AResizeFailsNoReadOrWriteElsewhere) {
    // With the terminal open, a read that blocks on a pipe (as a printer
    // command's or a slow disk's would) is not failed with EINTR by a storm
    // of SIGWINCH: a resize only redraws at the next key read.
    test_pty pty;
    ASSERT_TRUE(open_test_pty(pty));
    const int master = pty.master;
    const pid_t pid = fork_on_terminal(pty, [&] {
        int fds[2];
        if (pipe(fds) != 0) return 11;
        const pid_t self = getpid();
        const pid_t sender = fork();
        if (sender == 0) {
            for (int i = 0; i < 20; ++i) {
                kill(self, SIGWINCH);
                usleep(10000);
            }
            if (write(fds[1], "x", 1) != 1) _exit(1);
            _exit(0);
        }
        char c = 0;
        const ssize_t got = read(fds[0], &c, 1);
        const int err = errno;
        waitpid(sender, nullptr, 0);
        if (got < 0 && err == EINTR) return 12;
        return got == 1 && c == 'x' ? 0 : 13;
    });
    ASSERT_GE(pid, 0);
    bytes_arriving(master, 600);
    EXPECT_EQ(0, child_exit(pid, pty))
        << "10 no terminal, 11 no pipe, 12 the read failed with EINTR, "
           "13 the read lost its byte";
}

TEST(Terminal, SizeWarningGivesTheBottomRowBackAtTheNextKey) {
    // A 60x20 terminal and an 80x25 screen: the warning lies over row 20
    // until a key is read; the next draw puts the screen's row 20 back,
    // also when the warning came again without a resize (a new screen size
    // set while the terminal had drawn that row).
    test_pty pty;
    ASSERT_TRUE(open_test_pty(pty, 20, 60));
    const int master = pty.master;
    const pid_t pid = fork_on_terminal(pty, [&] {
        cells_resize(25, 80);
        screen_cells.cells[19 * 80] = 0x0700 | 'Z'; // row 20, column 1
        term_screen_size(25, 80, true);
        for (int round = 0; round < 2; ++round) {
            term_sync(true);
            if (term_read_key() != 'k') return 11;
            term_sync(true);
            term_screen_size(25, 80, true); // the warning is due again
        }
        return 0;
    });
    ASSERT_GE(pid, 0);
    std::string seen;
    auto collect = [&](int wait_ms) {
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, wait_ms) > 0) {
            const ssize_t r = read(master, buf, sizeof buf);
            if (r <= 0) break;
            seen.append(buf, static_cast<size_t>(r));
        }
    };
    for (int round = 0; round < 2; ++round) {
        collect(300);
        ASSERT_EQ(1, write(master, "k", 1));
    }
    collect(300);
    EXPECT_EQ(0, child_exit(pid, pty)) << "10 no terminal, 11 wrong key";
    // In order: the warning, row 20 drawn back, the warning again, row 20
    // drawn back again.
    size_t at = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        at = seen.find("Window 60x20", at);
        ASSERT_NE(std::string::npos, at) << "no warning";
        at = seen.find("\x1b[20;1H\x1b[0;37;40mZ", at);
        ASSERT_NE(std::string::npos, at) << "row 20 not drawn back after the key";
    }
}
