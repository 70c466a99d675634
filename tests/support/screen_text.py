#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Prints the screen a terminal shows after the bytes of a file: 80 x 25
cells, one line per row, as a UTF-8 terminal (pyte, a terminal emulator)
draws them, then the cursor as the terminal would report it (row;column).
The end-to-end tests compare a caller's screen with the sysop's console
this way, and answer the door's cursor questions as the terminal would."""

import sys

import pyte


def main() -> None:
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    with open(sys.argv[1], "rb") as data:
        stream.feed(data.read())
    sys.stdout.write("\n".join(screen.display) + "\n")
    sys.stdout.write(f"{screen.cursor.y + 1};{screen.cursor.x + 1}\n")


if __name__ == "__main__":
    main()
