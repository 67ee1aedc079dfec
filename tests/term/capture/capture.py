#!/usr/bin/env python3
"""Captures what real programs write to an 80 x 24 pseudo-terminal, as replay fixtures.

Each scenario runs one program under TERM=vt100 and under TERM=mivo (compiled from
terminfo/mivo/mivo.ti into a temporary directory), types its keys once the output has
settled, and writes NAME-TERM.bin (every byte the program wrote) and NAME-TERM.marks (the
offsets where the screen had settled and a key was typed, one a line).

    tests/term/capture/capture.py [--only NAME] OUTPUT_DIR
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 24, 80
HERE = os.path.dirname(os.path.abspath(__file__))
TERMINFO_SOURCE = os.path.join(HERE, "..", "..", "..", "terminfo", "mivo", "mivo.ti")

# (name, command, keys): each key is typed when the output has been quiet for a while.
SCENARIOS = [
    ("vim", ["vim.tiny", "-u", "NONE", "-i", "NONE", "-N", "-n", "text.txt"],
     ["\x06", "\x05\x05\x05", "\x19\x19", "5Gdd", "Ohello\x1b", "\x02", ":q!\r"]),
    ("less", ["less", "text.txt"], [" ", "j", "jjj", "k", "kk", "G", "q"]),
    ("ls", ["ls", "--color=always", "-C", "listing"], []),
    ("scroll", ["sh", "-c", "seq 1 30"], []),
    ("dialog", ["dialog", "--title", "Mivo", "--yesno", "Replay this box?", "8", "40"],
     ["\t", "\r"]),
    ("tput", ["sh", "-c",
              "tput clear; i=1; while [ $i -le 22 ]; do echo \"row $i of the screen\"; "
              "i=$((i+1)); done; tput csr 4 15; tput cup 15 0; echo; echo new; "
              "tput csr 0 23; tput cup 5 10; tput il 2; tput cup 8 3; tput dl 1; "
              "tput cup 10 5; tput ich 3; echo ins; tput cup 11 2; tput dch 4; "
              "tput cup 23 0"], []),
]


def make_workdir():
    work = tempfile.mkdtemp(prefix="mivo-capture-")
    with open(os.path.join(work, "text.txt"), "w") as f:
        for i in range(1, 101):
            f.write("line %03d: the quick brown fox jumps over the lazy dog\n" % i)
    listing = os.path.join(work, "listing")
    os.makedirs(os.path.join(listing, "directory"))
    for name in ["notes.txt", "archive.tar.gz", "picture.png", "README"]:
        open(os.path.join(listing, name), "w").close()
    script = os.path.join(listing, "run.sh")
    open(script, "w").close()
    os.chmod(script, 0o755)
    os.symlink("notes.txt", os.path.join(listing, "link"))
    return work


def read_until_quiet(fd, out, quiet=0.4, limit=10.0):
    start = time.time()
    last = time.time()
    while time.time() - start < limit:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            out += data
            last = time.time()
        elif time.time() - last >= quiet:
            return True
    return True


def capture(command, keys, term, terminfo, work):
    env = {"PATH": os.environ["PATH"], "HOME": work, "TERM": term, "LANG": "C", "LC_ALL": "C",
           "LESSHISTFILE": "-", "SHELL": "/bin/sh",
           "LS_COLORS": "di=01;34:ln=01;36:ex=01;32:*.tar.gz=01;31:*.png=01;35"}
    if terminfo:
        env["TERMINFO"] = terminfo
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execvpe(command[0], command, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    os.kill(pid, 28)  # SIGWINCH, should the program have looked before the size was set
    out = bytearray()
    marks = []
    alive = read_until_quiet(fd, out)
    for key in keys:
        if not alive:
            break
        marks.append(len(out))
        os.write(fd, key.encode())
        alive = read_until_quiet(fd, out)
    if alive:
        read_until_quiet(fd, out, quiet=0.5, limit=3.0)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return bytes(out), marks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--only")
    args = parser.parse_args()
    terminfo = tempfile.mkdtemp(prefix="mivo-terminfo-")
    subprocess.run(["tic", "-x", "-o", terminfo, TERMINFO_SOURCE], check=True)
    work = make_workdir()
    os.makedirs(args.output, exist_ok=True)
    try:
        for name, command, keys in SCENARIOS:
            if args.only and name != args.only:
                continue
            for term in ("vt100", "mivo"):
                data, marks = capture(command, keys, term, terminfo if term == "mivo" else None,
                                      work)
                base = os.path.join(args.output, "%s-%s" % (name, term))
                with open(base + ".bin", "wb") as f:
                    f.write(data)
                with open(base + ".marks", "w") as f:
                    f.write("".join("%d\n" % m for m in marks))
                print("%s: %d bytes, %d marks" % (base, len(data), len(marks)))
    finally:
        shutil.rmtree(work)
        shutil.rmtree(terminfo)


if __name__ == "__main__":
    sys.exit(main())
