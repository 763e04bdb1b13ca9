#!/usr/bin/env python3
"""Turns a terminal capture with colours (tmux capture-pane -e -p) into an
ImageMagick vector drawing (MVG) of the screen: one cell per character,
the 16 colours of a PC text screen, DejaVu Sans Mono.

Usage: render_capture.py capture.txt cols rows > screen.mvg
       convert mvg:screen.mvg screen.png
"""
import re
import sys

CELL_W, CELL_H, FONT_SIZE = 10, 20, 16
PALETTE = [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
]
DEFAULT_FG, DEFAULT_BG = 7, 0
SGR = re.compile(r"\x1b\[([0-9;]*)m")
OTHER_ESC = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][A-Z0-9]|.)")


def xterm_colour(n):
    """An xterm 256-colour index as a palette index or an #rrggbb text."""
    if n < 16:
        return n
    if n >= 232:
        v = 8 + (n - 232) * 10
        return "#%02x%02x%02x" % (v, v, v)
    n -= 16
    steps = [0, 95, 135, 175, 215, 255]
    return "#%02x%02x%02x" % (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.reverse = DEFAULT_FG, DEFAULT_BG, False, False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = c - 30
            elif c == 39:
                self.fg = DEFAULT_FG
            elif 40 <= c <= 47:
                self.bg = c - 40
            elif c == 49:
                self.bg = DEFAULT_BG
            elif 90 <= c <= 97:
                self.fg = c - 90 + 8
            elif 100 <= c <= 107:
                self.bg = c - 100 + 8
            elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if c == 38:
                    self.fg = xterm_colour(codes[i + 2])
                else:
                    self.bg = xterm_colour(codes[i + 2])
                i += 2
            i += 1

    def colours(self):
        fg, bg = self.fg, self.bg
        if self.bold and isinstance(fg, int) and fg < 8:
            fg += 8
        if self.reverse:
            fg, bg = bg, fg
        return (PALETTE[fg] if isinstance(fg, int) else fg,
                PALETTE[bg] if isinstance(bg, int) else bg)


def cells(text, cols, rows):
    """The screen as rows of (character, fg, bg)."""
    pen = Pen()
    blank = (" ",) + pen.colours()
    screen = []
    for line in text.split("\n")[:rows]:
        row, pos = [], 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                pen.apply(m.group(1))
                pos = m.end()
                continue
            m = OTHER_ESC.match(line, pos)
            if m:
                pos = m.end()
                continue
            row.append((line[pos],) + pen.colours())
            pos += 1
        row = row[:cols]
        row += [blank] * (cols - len(row))
        screen.append(row)
    while len(screen) < rows:
        screen.append([blank] * cols)
    return screen


def mvg(screen, cols, rows):
    out = ["viewbox 0 0 %d %d" % (cols * CELL_W, rows * CELL_H),
           "fill %s" % PALETTE[DEFAULT_BG],
           "rectangle 0,0 %d,%d" % (cols * CELL_W, rows * CELL_H),
           "font DejaVu-Sans-Mono", "font-size %d" % FONT_SIZE, "text-antialias 1"]
    for r, row in enumerate(screen):
        c = 0
        while c < cols:
            bg = row[c][2]
            end = c
            while end < cols and row[end][2] == bg:
                end += 1
            if bg != PALETTE[DEFAULT_BG]:
                out.append("fill %s" % bg)
                out.append("rectangle %d,%d %d,%d" % (c * CELL_W, r * CELL_H,
                                                       end * CELL_W - 1, (r + 1) * CELL_H - 1))
            c = end
    for r, row in enumerate(screen):
        for c, (ch, fg, _) in enumerate(row):
            if ch == " ":
                continue
            quoted = ch.replace("\\", "\\\\").replace("'", "\\'")
            out.append("fill %s" % fg)
            out.append("text %d,%d '%s'" % (c * CELL_W, r * CELL_H + FONT_SIZE, quoted))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        text = f.read()
    cols, rows = int(sys.argv[2]), int(sys.argv[3])
    sys.stdout.write(mvg(cells(text, cols, rows), cols, rows))


if __name__ == "__main__":
    main()
