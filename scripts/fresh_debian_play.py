#!/usr/bin/env python3
"""Plays one whole round of Kestrel Golf as a caller on a pseudo-terminal.

Usage: fresh_debian_play.py COMMAND [ARG ...]

COMMAND is run with the terminal's slave side as its standard input and
output (the way a BBS runs a standard I/O door). The caller answers the
cursor question, skips the instructions, plays every hole with the nine iron
and putts of strength 4, declines the score card and another game, and
leaves. Prints the round's score (the sum of the hole scores the door
announced) on the last line; exits 1 when the door stalls or ends early.
"""
import os
import pty
import re
import select
import sys
import time

TIMEOUT_S = 60
SHOT_PACE_S = 0.06  # a clock tick between keys, as a caller types
CSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Caller:
    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp(argv[0], argv)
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
        time.sleep(SHOT_PACE_S)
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


def play_round(caller):
    caller.await_text(b"\x1b[6n")
    caller.send("\x1b[1;1R")
    caller.await_text(b"Continue")
    caller.send("\r")
    caller.await_text(b"instructions ?")
    caller.send("n")
    caller.await_text(b"Select club >")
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
    caller.send("n")
    caller.await_text(b"play another game")
    caller.send("n")
    caller.await_text(b"Press <ENTER> to continue:")
    caller.send("\r")
    caller.await_text(b"Thank you for using")
    return score


def main():
    caller = Caller(sys.argv[1:])
    try:
        score = play_round(caller)
        status = caller.wait_exit()
    except (TimeoutError, RuntimeError, EOFError) as e:
        tail = CSI.sub(b" ", caller.output[-1500:]).decode("cp437")
        print("the round failed: %s\nlast screen text:\n%s" % (e, tail), file=sys.stderr)
        return 1
    if status != 0:
        print("the door ended with status %d" % status, file=sys.stderr)
        return 1
    print(score)
    return 0


if __name__ == "__main__":
    sys.exit(main())
