#!/usr/bin/env python3
"""A tmux pane's screen as the PC shows it, for comparing two panes cell by cell.

Reads `tmux capture-pane -p -e` on standard input and prints one line per row: the row's text,
a tab, and its cells' PC attributes as runs (`07*12,1e*3`: attribute byte, count). Colours
become the PC's: the 16 text and 8 background colours, 256-colour and direct colour as the
nearest of them, bold and bright text as the intensity bit, reverse swapping the colour bits
(the intensity staying on the text), concealed text in the background's colour, blink as the
blink bit; what the PC has no attribute for (underline, italic, dim, strike-out) is dropped.
A blank shows only its background, so its text colour is not compared. Trailing blanks are
left out whatever their colour: tmux's capture drops the blanks a program wrote at a row's end
(in colour or not) and never shows the cells erased past the last one written, so a pane's
trailing blanks depend on how they were made, not on what the pane shows. tmux marks a run of
the VT100 line-drawing set with SO ... SI and keeps the set's letters (lqqk); they become the
characters tmux draws for them.

    tmux capture-pane -p -e -t PANE | pc_screen.py
"""
import re
import sys
import unicodedata

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]


# The VT100 special graphics set as tmux 3 draws it in UTF-8.
LINE_DRAWING = dict(zip("+,-.0`abcdefghijklmnopqrstuvwxyz{|}~",
                        "→←↑↓▮◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·"))


def pc_of_ansi(colour):
    """The PC's colour bits (blue 1, green 2, red 4) of an ANSI colour 0-7 (red 1, blue 4)."""
    return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2


def nearest(rgb, count):
    return min(range(count), key=lambda c: sum((a - b) ** 2 for a, b in zip(PALETTE[c], rgb)))


def pc_of_indexed(index, count):
    if index < 16:
        pc = pc_of_ansi(index & 7)
        return pc | 8 if index >= 8 and count == 16 else pc
    if index < 232:
        levels = (0, 95, 135, 175, 215, 255)
        cube = index - 16
        return nearest((levels[cube // 36], levels[cube // 6 % 6], levels[cube % 6]), count)
    gray = 8 + (index - 232) * 10
    return nearest((gray, gray, gray), count)


class Pen:
    def __init__(self):
        self.reset()
        self.line_drawing = False  # the character set, which SGR 0 leaves

    def reset(self):
        self.fg, self.bg = 7, 0  # fg may carry the bright bit (8)
        self.bold = self.blink = self.reverse = self.conceal = False

    def extended(self, params, i):
        """SGR 38/48/58 at params[i]: 5;n or 2;r;g;b. Returns the parameters it took."""
        code = params[i][0]
        # colon form: 38:5:n or 38:2:[colour space]:r:g:b in one parameter
        sub = params[i][1:]
        if sub:
            args, taken = sub, 1
        else:
            args, taken = [p[0] for p in params[i + 1:i + 5]], None
        colour = None
        if args and args[0] == 5 and len(args) >= 2:
            colour = pc_of_indexed(min(args[1], 255), 16 if code == 38 else 8)
            taken = taken or 3
        elif args and args[0] == 2:
            rgb = args[-3:] if sub else args[1:4]
            if len(rgb) == 3:
                colour = nearest(tuple(min(v, 255) for v in rgb), 16 if code == 38 else 8)
            taken = taken or 5
        taken = taken or 2
        if colour is not None and code == 38:
            self.fg = colour
        elif colour is not None and code == 48:
            self.bg = colour
        return taken

    def apply(self, text):
        params = [[int(v) if v else 0 for v in p.split(":")] for p in text.split(";")]
        i = 0
        while i < len(params):
            code = params[i][0]
            if code in (38, 48, 58):
                i += self.extended(params, i)
                continue
            if 30 <= code <= 37:
                self.fg = pc_of_ansi(code - 30)
            elif 90 <= code <= 97:
                self.fg = pc_of_ansi(code - 90) | 8
            elif 40 <= code <= 47:
                self.bg = pc_of_ansi(code - 40)
            elif 100 <= code <= 107:
                self.bg = pc_of_indexed(code - 100 + 8, 8)
            elif code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 5:
                self.blink = True
            elif code == 7:
                self.reverse = True
            elif code == 8:
                self.conceal = True
            elif code == 22:
                self.bold = False
            elif code == 25:
                self.blink = False
            elif code == 27:
                self.reverse = False
            elif code == 28:
                self.conceal = False
            elif code == 39:
                self.fg = 7
            elif code == 49:
                self.bg = 0
            i += 1

    def attribute(self, char):
        fg, bg = self.fg & 7, self.bg & 7
        if self.reverse:
            fg, bg = bg, fg
        if self.conceal:
            fg = bg
        bright = 8 if self.bold or self.fg & 8 else 0
        if char == " ":
            return bg << 4
        return fg | bright | bg << 4 | (0x80 if self.blink else 0)


SEQUENCE = re.compile(r"\x1b\[([0-9;:]*)m|\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b.")


def cells_of(line, pen):
    cells = []
    pos = 0
    for match in SEQUENCE.finditer(line + "\x1b["):  # the sentinel ends the last text run
        for char in line[pos:match.start()]:
            if char in "\x0e\x0f":
                pen.line_drawing = char == "\x0e"
                continue
            if pen.line_drawing:
                char = LINE_DRAWING.get(char, char)
            if cells and unicodedata.combining(char):
                cells[-1] = (cells[-1][0] + char, cells[-1][1])
            else:
                cells.append((char, pen.attribute(char)))
        if match.group(1) is not None:
            pen.apply(match.group(1))
        pos = match.end()
    while cells and cells[-1][0] == " ":
        cells.pop()
    return cells


def runs(cells):
    out = []
    for _, attr in cells:
        if out and out[-1][0] == attr:
            out[-1][1] += 1
        else:
            out.append([attr, 1])
    return ",".join(f"{a:02x}*{n}" for a, n in out)


def main():
    pen = Pen()  # tmux carries the rendition on from row to row
    for line in sys.stdin.read().splitlines():
        cells = cells_of(line, pen)
        print("".join(c for c, _ in cells) + "\t" + runs(cells))


if __name__ == "__main__":
    main()
