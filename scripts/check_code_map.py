#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that CODE-MAP.md names every folder and file under src/, and
names nothing that is gone, so that the map a newcomer reads stays true.

The map has a heading for each folder ("### src/core/") and under it
one line for the folder and one for each file in it:

  - `src/core/` — what the folder is for
  - `src/core/text.h` — what the file is for

Exits 1 when a file or folder has no line, saying which lines to add under
which heading (the text taken from the file's first comment), or when a
line names a path that no longer exists, saying which lines to remove.
With --update it makes those changes itself where the folder's heading is
there already (review the drafted lines), and names what is left to do.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MAP = ROOT / "CODE-MAP.md"
ENTRY = re.compile(r"^- `(src/[^`]*)`")
LICENCE = re.compile(r"SPDX-License-Identifier")


def present_paths() -> set[str]:
    """Every folder (ending in "/") and file under src/, hidden ones aside."""
    paths = {"src/"}
    for path in (ROOT / "src").rglob("*"):
        relative = path.relative_to(ROOT)
        if any(part.startswith(".") or part == "__pycache__" for part in relative.parts):
            continue
        paths.add(relative.as_posix() + ("/" if path.is_dir() else ""))
    return paths


def mapped_paths(text: str) -> dict[str, int]:
    """The paths CODE-MAP.md names, each with its line number."""
    found = {}
    for number, line in enumerate(text.splitlines(), start=1):
        match = ENTRY.match(line)
        if match:
            found[match.group(1)] = number
    return found


def first_comment(path: Path) -> str:
    """The comment that opens a file after its licence line, as one line."""
    words = []
    try:
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    except OSError:
        return ""
    for line in lines:
        stripped = line.strip()
        if LICENCE.search(stripped):
            continue
        if not stripped.startswith("//"):
            if words or stripped:
                break
            continue
        words.append(stripped[2:].strip())
    text = " ".join(word for word in words if word)
    sentence = re.match(r"(.+?[.!?])(\s|$)", text)
    return sentence.group(1) if sentence else text


def describe(relative: str) -> str:
    """A first draft of a path's line in the map."""
    path = ROOT / relative
    if relative.endswith("/"):
        return "TODO: say what the folder is for"
    summary = first_comment(path)
    if summary:
        return summary
    header = path.with_suffix(".h")
    if path.suffix == ".cpp" and header.exists():
        return f"the code of {header.name}"
    return "TODO: say what the file is for"


def folder_of(relative: str) -> str:
    return relative if relative.endswith("/") else relative.rsplit("/", 1)[0] + "/"


def entry_line(relative: str) -> str:
    return f"- `{relative}` — {describe(relative)}"


def update(text: str, missing: list[str], stale: list[str]) -> tuple[str, list[str]]:
    """The map with the stale lines gone and each missing path's line placed
    in order under its folder's heading; and the paths whose folder has no
    heading yet."""
    lines = [line for line in text.splitlines()
             if not (ENTRY.match(line) and ENTRY.match(line).group(1) in stale)]
    homeless = []
    for relative in missing:
        heading = f"### {folder_of(relative)}"
        if heading not in lines:
            homeless.append(relative)
            continue
        start = lines.index(heading) + 1
        while start < len(lines) and not lines[start].startswith("- `"):
            start += 1
        end = start
        while end < len(lines) and lines[end].startswith("- `"):
            end += 1
        place = end
        for index in range(start, end):
            named = ENTRY.match(lines[index]).group(1)
            if named != folder_of(relative) and named > relative:
                place = index
                break
        lines.insert(place, entry_line(relative))
    return "\n".join(lines) + "\n", homeless


def main() -> int:
    if not MAP.exists():
        print(f"{MAP.name} is missing", file=sys.stderr)
        return 1
    text = MAP.read_text(encoding="utf-8")
    mapped = mapped_paths(text)
    present = present_paths()
    missing = sorted(present - mapped.keys())
    stale = sorted(mapped.keys() - present, key=lambda path: mapped[path])
    if "--update" in sys.argv[1:] and (missing or stale):
        updated, missing = update(text, missing, stale)
        if updated != text:
            MAP.write_text(updated, encoding="utf-8")
            print(f"{MAP.name} updated: review the drafted lines", file=sys.stderr)
        stale = []
    if missing:
        print(f"{MAP.name} does not name these; add the lines under the headings shown", file=sys.stderr)
        print("(a new folder gets a heading of its own, placed in layer order):", file=sys.stderr)
        heading = None
        for relative in sorted(missing, key=lambda path: (folder_of(path), path)):
            if folder_of(relative) != heading:
                heading = folder_of(relative)
                print(f"\n### {heading}", file=sys.stderr)
            print(entry_line(relative), file=sys.stderr)
    if stale:
        if missing:
            print(file=sys.stderr)
        print(f"{MAP.name} names paths that are gone; remove these lines:", file=sys.stderr)
        for relative in stale:
            print(f"  line {mapped[relative]}: `{relative}`", file=sys.stderr)
    if (missing or stale) and "--update" not in sys.argv[1:]:
        print(f"\n(scripts/check_code_map.py --update makes these changes under existing headings)", file=sys.stderr)
    return 1 if missing or stale else 0


if __name__ == "__main__":
    sys.exit(main())
