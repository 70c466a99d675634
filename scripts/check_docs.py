#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the Markdown documents against the tree and the door:
#   links            every relative link of every document reaches a file or
#                    folder of the tree, and every #anchor a heading of its
#                    page; every path of the tree named in backticks exists
#   front-page       the README stays a page a newcomer reads at once
#   help BINARY      every switch, command and variable `BINARY --help` names
#                    is told in the command-line guide
# Usage: scripts/check_docs.py links | front-page | help BINARY
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FRONT_PAGE = ROOT / "README.md"
FRONT_PAGE_MOST_LINES = 120
COMMAND_LINE_GUIDE = ROOT / "doc" / "command-line.md"
SKIPPED_FOLDERS = {".git", "build"}
LINK = re.compile(r"\[[^\]\[]*\]\(([^)\s]+)\)")
# A path of the tree in backticks, without wildcards or placeholders.
TREE_PATH = re.compile(r"`((?:src|tests|scripts|dist|doc|bench|packaging)/[^`\s*<>%{}]+)`")
FENCE = re.compile(r"^\s*```")


def documents():
    for path in sorted(ROOT.rglob("*.md")):
        if not SKIPPED_FOLDERS.intersection(path.relative_to(ROOT).parts):
            yield path


def prose_lines(path):
    """The lines outside fenced and indented code blocks."""
    fenced = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced and not line.startswith("    "):
            yield line


def anchor_of(heading):
    """A heading's anchor as the forges make it: lower case, punctuation
    dropped, blanks made hyphens."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    return {anchor_of(line.lstrip("#")) for line in prose_lines(path) if line.startswith("#")}


def broken_links(path):
    # The prose whole, so that a link's text may run over a line break.
    prose = "\n".join(prose_lines(path))
    for target in LINK.findall(prose):
        if re.match(r"[a-z]+:", target):
            continue
        file_part, _, anchor = target.partition("#")
        aimed = (path.parent / file_part).resolve() if file_part else path
        if not aimed.exists():
            yield f"{path.relative_to(ROOT)}: link to {target}: no such file"
        elif anchor and (aimed.suffix != ".md" or anchor not in anchors(aimed)):
            yield f"{path.relative_to(ROOT)}: link to {target}: no such heading"
    for named in TREE_PATH.findall(prose):
        if not (ROOT / named).exists():
            yield f"{path.relative_to(ROOT)}: names {named}, which the tree does not hold"


def check_links():
    problems = [problem for path in documents() for problem in broken_links(path)]
    for problem in problems:
        print(problem)
    return not problems


def check_front_page():
    lines = len(FRONT_PAGE.read_text(encoding="utf-8").splitlines())
    if lines > FRONT_PAGE_MOST_LINES:
        print(f"README.md has {lines} lines, more than {FRONT_PAGE_MOST_LINES}: "
              "move the detail into a guide under doc/")
        return False
    return True


def names_in_help(text):
    """The switches, commands and variables the usage lists: the first word
    of each indented line, and the options of the synopsis."""
    names = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
    for line in text.splitlines():
        found = re.match(r"  ([^\s,]+(?:, [^\s,]+)*)", line)
        if found:
            names.update(found.group(1).split(", "))
    # A value after = or in <> is the reader's to choose.
    return {re.sub(r"(=|<).*", r"\1", name).rstrip("<") for name in names}


def told(name, text):
    """Whether the text names it whole: --league is not --league-keygen."""
    after = r"(?![\w-])" if re.match(r".*[\w]$", name) else ""
    return re.search(r"(?<![\w-])" + re.escape(name) + after, text) is not None


def check_help(binary):
    usage = subprocess.run([binary, "--help"], capture_output=True, text=True, check=True).stdout
    guide = COMMAND_LINE_GUIDE.read_text(encoding="utf-8") if COMMAND_LINE_GUIDE.exists() else ""
    missing = sorted(name for name in names_in_help(usage)
                     if not told(name, guide))
    for name in missing:
        print(f"{name} is in kestrel-golf --help but not in doc/command-line.md")
    return not missing


def main(argv):
    if argv[1:] == ["links"]:
        return check_links()
    if argv[1:] == ["front-page"]:
        return check_front_page()
    if len(argv) == 3 and argv[1] == "help":
        return check_help(argv[2])
    print("usage: check_docs.py links | front-page | help BINARY", file=sys.stderr)
    return False


if __name__ == "__main__":
    sys.exit(0 if main(sys.argv) else 1)
