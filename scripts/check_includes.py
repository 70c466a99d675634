#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that calls go down: no module of src/ includes one above it.

A module is a header and its source file (src/session/input/input.h and
src/session/input/input.cpp are the module session/input/input). Each
top-level folder of src/ is one layer, and its sub-folders are its concerns.
The program is built in layers, lowest first:

  1 platform   platform/: the host's services behind small interfaces
               (platform.h): the local screen model (screen/), the sysop's
               terminal (terminal/), the host's clock, signals, error numbers
               and log (host/), the door's files, a module a job, and the run
               locks (files/), the caller's line stack (line/), the one
               blocking wait (wait/) and the sysop's shell (shell/)
  2 core       core/: text helpers, the session record, the serial side, the
               fatal-error way out, the fault notes for the sysop and the
               drawing on the local console alone
  3 dropfiles  dropfiles/: the drop-file readers and writers, their kinds
  4 screen     screen/: the status line and the output to both screens
               (output/), boxes, lines and the clearing of areas (draw/)
  5 session    session/: the orderly end and the carrier loss (ending/), the
               start of a session (startup/), the checks of every input pass
               (limits/), the input loop (input/), the prompts (prompts/),
               and the sysop keys, chat and shell (supervision/)
  6 game       game/: the golf game: its shared state (state/), its fixed
               screens (screens/), its stored files (records/), its play
               (play/)
  7 league     league/: the InterBBS league: set-up, packets, mailer outbound
               and inbound, the league board, made from the game's score
               file; the game shows the board only through the handler the
               entry point gives it
  8 main       the files at src/ itself: the entry point, its --help and
               --version (usage), and the run-long state (run_state)

A module may include modules of lower layers and of its own layer; the
includes inside a layer must not form a circle, so that they too give an
order. The folders give the same order at every level of the tree: no two
folders of one parent include each other, directly or round a circle, and no
file at a folder's own level is included from its sub-folders. The only
include that runs back up is the program's own recursion, listed in ALLOWED:
the input loop runs the sysop keys, and the chat and the shell among those
keys run the input loop again. It stays because it is the program's shape,
not a misplaced file: no folder order takes it away.

Prints the order derived from the includes (each module's height above the
ground) with --order. Exits 1 and names every offending include otherwise.
"""

import re
import sys
from pathlib import Path

LAYERS = [
    ("platform", ["platform/"]),
    ("core", ["core/"]),
    ("dropfiles", ["dropfiles/"]),
    ("screen", ["screen/"]),
    ("session", ["session/"]),
    ("game", ["game/"]),
    ("league", ["league/"]),
    ("main", [""]),
]

# Includes that may run against the order: (from module, to module, why).
ALLOWED = [
    ("session/input/input", "session/supervision/sysop_keys", "the input loop runs the sysop keys, whose chat and shell run the input loop"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def module_of(path: str) -> str:
    return re.sub(r"\.(h|cpp)$", "", path)


def layer_of(module: str) -> int:
    """The layer of the longest folder that holds the module (a folder
    inside another layer's folder is a layer of its own; "" is src/ itself,
    which holds only the top layer's files)."""
    best, best_length = -1, -1
    for index, (_, members) in enumerate(LAYERS):
        for member in members:
            if (member == "" and "/" not in module) or (member and module.startswith(member)):
                if len(member) > best_length:
                    best, best_length = index, len(member)
    return best


def read_graph(src: Path) -> dict:
    graph = {}
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        module = module_of(file.relative_to(src).as_posix())
        edges = graph.setdefault(module, set())
        for included in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            if (src / included).exists():
                target = module_of(included)
                if target != module:
                    edges.add(target)
    return graph


def find_circle(graph: dict) -> list:
    """One circle of includes as a list of modules, or an empty list."""
    state = {}
    stack = []

    def visit(module):
        state[module] = "open"
        stack.append(module)
        for target in sorted(graph.get(module, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                circle = visit(target)
                if circle:
                    return circle
        stack.pop()
        state[module] = "done"
        return []

    for module in sorted(graph):
        if module not in state:
            circle = visit(module)
            if circle:
                return circle
    return []


def heights(graph: dict) -> dict:
    """Height of each module: 0 for one that includes nothing of src/."""
    height = {}

    def measure(module):
        if module not in height:
            height[module] = 1 + max((measure(t) for t in graph.get(module, ())), default=-1)
        return height[module]

    for module in graph:
        measure(module)
    return height


def folder_problems(graph: dict) -> list:
    """At every level of the tree: circles among the sub-folders of one
    folder, and files of a folder included from its own sub-folders."""
    problems = []
    folders = {()}
    for module in graph:
        parts = tuple(module.split("/")[:-1])
        folders |= {parts[:k] for k in range(len(parts) + 1)}
    for folder in sorted(folders):
        depth = len(folder)
        edges = {}
        for module, targets in graph.items():
            here = tuple(module.split("/")[:-1])
            if here[:depth] != folder or len(here) == depth:
                continue
            for target in targets:
                there = tuple(target.split("/")[:-1])
                if there[:depth] != folder:
                    continue
                if len(there) == depth:
                    problems.append(f"{module} includes {target}, a file of a folder above its own")
                elif there[depth] != here[depth]:
                    edges.setdefault(here[depth], set()).add(there[depth])
        circle = find_circle(edges)
        if circle:
            name = "/".join(folder) + "/" if folder else ""
            problems.append(f"folders of src/{name} include each other: " +
                            " -> ".join(name + part + "/" for part in circle))
    return problems


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    src = root / "src"
    graph = read_graph(src)
    problems = []

    for module in sorted(graph):
        if layer_of(module) < 0:
            problems.append(f"{module}: belongs to no layer; add it to LAYERS in {Path(__file__).name}")

    allowed = {(a, b) for a, b, _ in ALLOWED}
    for a, b, _ in ALLOWED:
        if b not in graph.get(a, set()):
            problems.append(f"allowed include {a} -> {b} is gone; remove it from ALLOWED")

    downward = {m: {t for t in targets if (m, t) not in allowed} for m, targets in graph.items()}
    for module in sorted(downward):
        for target in sorted(downward[module]):
            if layer_of(target) > layer_of(module):
                problems.append(
                    f"{module} ({LAYERS[layer_of(module)][0]}) includes {target} "
                    f"({LAYERS[layer_of(target)][0]}), a layer above it")

    circle = find_circle(downward)
    if circle:
        problems.append("includes in a circle: " + " -> ".join(circle))
    problems += folder_problems(downward)

    if "--order" in sys.argv[1:] and not circle:
        height = heights(downward)
        for module in sorted(graph, key=lambda m: (layer_of(m), height[m], m)):
            print(f"{LAYERS[layer_of(module)][0]:>12}  {height[module]:2}  {module}")
        for a, b, why in ALLOWED:
            print(f"allowed upward: {a} -> {b} ({why})")

    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
