#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the list of the functions a caller's session runs from the door's
# start to the club prompt (packaging/door-hot-functions.txt), which the
# link puts first in the door's text: the kernel maps a door's pages in
# blocks around each page it touches, so a node's resident memory is the
# blocks its running code touches, and code run together is best kept
# together. The session runs under valgrind (callgrind) on a
# pseudo-terminal: a first call that makes the score file and play log,
# then a call to the club prompt, ended by a hang-up. Of the C library's
# string functions, which come in one variant for each processor family,
# every variant of one that runs is listed.
# Usage: scripts/door_hot_functions.py [DOOR] [OUTPUT]
import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOOR_SYS = ["COM1:", "2400", "8", "1", "2400", "Y", "N", "N", "N", "JOHN DOE", "ANYTOWN", "555-1234", "555-5678",
            "PASS", "100", "5", "12-01-93", "3600", "60", "GR", "24", "N", "1", "1", "12/31/99", "7", "Z", "0", "0",
            "0", "1000", "01/01/70"]


def call(door, directory, wrapper, to_club):
    with open(os.path.join(directory, "DOOR.SYS"), "w") as f:
        f.write("\r\n".join(DOOR_SYS) + "\r\n")
    caller, caller_slave = os.openpty()
    console, console_slave = os.openpty()
    tty.setraw(caller_slave)
    fcntl.ioctl(console, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = {k: v for k, v in os.environ.items() if not k.startswith("KESTREL_")}
    env.update(TERM="xterm", KESTREL_COM1=os.ttyname(caller_slave), LINES="25", COLUMNS="80")

    def own_terminal():
        os.setsid()
        fcntl.ioctl(console_slave, termios.TIOCSCTTY, 0)

    door_process = subprocess.Popen(wrapper + [door, "KESTRL.CFG"], stdin=console_slave, stdout=console_slave,
                                    stderr=console_slave, cwd=directory, env=env, preexec_fn=own_terminal)
    seen = b""

    def until(text):
        nonlocal seen
        deadline = time.time() + 300
        while text not in seen:
            if time.time() > deadline:
                sys.exit(f"door_hot_functions: the door never sent {text!r}")
            ready, _, _ = select.select([caller, console], [], [], 0.2)
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if fd == caller:
                    seen += data
        seen = seen[seen.index(text) + len(text):]

    def settle(seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select(list({caller, console}), [], [], 0.05)
            for fd in ready:
                try:
                    os.read(fd, 65536)
                except OSError:
                    pass

    until(b"\x1b[6n")
    os.write(caller, b"\x1b[1;1R")
    if to_club:
        until(b"ENTER")
        settle(0.5)
        os.write(caller, b"\r")
        until(b"y/N")
        settle(0.5)
        os.write(caller, b"N")
        until(b"Select club >")
        settle(2)
    else:
        until(b"continue:")
        settle(0.5)
        os.write(caller, b"\r")
    os.close(caller)
    caller = console  # the console is still read while the door ends
    deadline = time.time() + 300
    while door_process.poll() is None and time.time() < deadline:
        settle(0.1)
    for fd in (caller_slave, console, console_slave):
        os.close(fd)
    door_process.wait()


def main():
    door = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/default/kestrel-golf"))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "packaging/door-hot-functions.txt")
    directory = tempfile.mkdtemp(prefix="kestrel-hot-")
    try:
        with open(os.path.join(directory, "KESTRL.CFG"), "w") as f:
            f.write(f"{directory}/DOOR.SYS\r\nHot BBS\r\nSam\r\nMarlowe\r\nx\r\n5\r\n{directory}\r\n")
        call(door, directory, [], False)
        profile = os.path.join(directory, "callgrind.out")
        call(door, directory, ["valgrind", "-q", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
                               "--callgrind-out-file=" + profile], True)
        with open(profile, errors="replace") as f:
            names = {m.group(1) for m in re.finditer(r"^c?fn=\(\d+\) (.+)$", f.read(), re.M)}
    finally:
        shutil.rmtree(directory)
    names = {n for n in names if not n.startswith("0x") and not n.startswith("(")}
    symbols = subprocess.run(["nm", door], capture_output=True, text=True, check=True).stdout.split("\n")
    defined = {line.split()[2] for line in symbols if len(line.split()) == 3 and line.split()[1] in "tTwWiI"}
    variant = re.compile(r"^(__(?:mem|str|stp|wmem|wcs|rawmem)[a-z]*)_[a-z0-9_]+$")
    families = {m.group(1) for m in map(variant.match, names) if m}
    if families & {"__memcpy", "__mempcpy"}:
        families.add("__memmove")  # their variants are the same code
    names |= {s for s in defined if (m := variant.match(s)) and m.group(1) in families}
    with open(output, "w") as f:
        f.write("".join(n + "\n" for n in sorted(names & defined)))
    print(f"door_hot_functions: {len(names & defined)} functions in {output}")


if __name__ == "__main__":
    main()
