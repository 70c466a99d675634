#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Plays Kestrel Golf as a caller on a pseudo-terminal.

Usage: play_round.py [--quit] COMMAND [ARG ...]

COMMAND is run with the terminal's slave side (80 x 25, TERM=xterm) as its
standard input and output and controlling terminal: the way a BBS runs a
standard I/O door, or the sysop's own terminal for a local game. The player
answers the cursor question (a caller's line only), skips the instructions,
plays every hole with the nine iron and putts of strength 4, looks at the
leader board, declines another game and leaves. Prints the round's score
(the sum of the hole scores the door announced) on the last line. With
--quit the player quits at the first tee instead and prints nothing.
Exits 1 when the door stalls, ends early or ends with a status other than 0.
"""
import os
import pty
import fcntl
import re
import select
import struct
import sys
import termios
import time

TIMEOUT_S = 60
CSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Caller:
    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm"
            os.execvp(argv[0], argv)
        # The sysop's console needs 80 x 25.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.output = b""
        self.mark = 0

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            raise EOFError
        self.output += data
        return True

    def await_any(self, texts):
        """Index of the first text to appear after the last match."""
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            found = [(self.output.find(t, self.mark), i) for i, t in enumerate(texts)]
            found = [(at, i) for at, i in found if at >= 0]
            if found:
                at, i = min(found)
                self.mark = at + len(texts[i])
                return i
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("none of %r" % (texts,))
            self._read(left)

    def await_text(self, text):
        self.await_any([text])

    def send(self, text):
        os.write(self.fd, text.encode())

    def hole_score(self):
        """The strokes of the hole just announced."""
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            shown = CSI.sub(b"", self.output[self.mark:])
            match = re.search(rb"^\s*(\d+)\s*!", shown)
            if match:
                return int(match.group(1))
            if time.monotonic() > deadline:
                raise TimeoutError("the hole's score")
            self._read(1)

    def wait_exit(self):
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            try:
                self._read(0.5)
            except EOFError:
                pass
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
        raise TimeoutError("the door did not end")


def reach_first_tee(caller):
    # A caller's line is asked for the cursor first; the console is not.
    if caller.await_any([b"\x1b[6n", b"Continue"]) == 0:
        caller.send("\x1b[1;1R")
        caller.await_text(b"Continue")
    caller.send("\r")
    caller.await_text(b"instructions ?")
    caller.send("n")
    caller.await_text(b"Select club >")


def quit_at_first_tee(caller):
    reach_first_tee(caller)
    caller.send("q\r")
    caller.await_text(b"Press <ENTER> to continue:")
    caller.send("\r")


def play_round(caller):
    reach_first_tee(caller)
    caller.send("9I")
    events = [b"Yards to the green!", b"Putter Selection", b"Your score for this hole was ",
              b"You have the honor on hole", b"view the score card", b"could not be recorded",
              b"maximum number of games"]
    score = 0
    strokes = 0
    while True:
        seen = events[caller.await_any(events)]
        if seen == b"Yards to the green!":
            strokes += 1
            caller.send("9I")
        elif seen == b"Putter Selection":
            strokes += 1
            caller.send("4")
        elif seen == b"Your score for this hole was ":
            score += caller.hole_score()
        elif seen == b"You have the honor on hole":
            caller.await_text(b"Select club >")
            caller.send("9I")
        elif seen == b"view the score card":
            break
        else:
            raise RuntimeError("the door said: " + seen.decode())
        if strokes > 400:
            raise RuntimeError("the round never ends")
    caller.send("y")
    caller.await_text(b") to Continue")  # the board's own prompt
    caller.send("\r")
    caller.await_text(b"play another game")
    caller.send("n")
    caller.await_text(b"Press <ENTER> to continue:")
    caller.send("\r")
    caller.await_text(b"Thank you for using")
    return score


def main():
    quit_early = sys.argv[1:2] == ["--quit"]
    command = sys.argv[2:] if quit_early else sys.argv[1:]
    if not command:
        print(__doc__, file=sys.stderr)
        return 2
    caller = Caller(command)
    try:
        score = None if quit_early else play_round(caller)
        if quit_early:
            quit_at_first_tee(caller)
        status = caller.wait_exit()
    except (TimeoutError, RuntimeError, EOFError) as e:
        tail = CSI.sub(b" ", caller.output[-1500:]).decode("cp437")
        print("the round failed: %s\nlast screen text:\n%s" % (e, tail), file=sys.stderr)
        return 1
    if status != 0:
        print("the door ended with status %d" % status, file=sys.stderr)
        return 1
    if score is not None:
        print(score)
    return 0


if __name__ == "__main__":
    sys.exit(main())
