#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs a build into a scratch directory and checks that everything lands
# where a sysop looks for it: the stripped door in games/, the door
# directory's files (and nothing else) in share/kestrel-golf/, the manual
# page in share/man/man6/, the README, its guides, the copyright file, the
# BBS recipes and the worked league member in share/doc/kestrel-golf/,
# lintian's overrides in share/lintian/overrides/ (under /usr only), each
# named in the installing guide's table; the installed door answers
# --version and its manual page reads. Then it runs the manual page's commands against the
# installed files: the first example (a door directory made and a local
# game started in it, quit at the first tee) and the commands that start
# the leader board and the day's rounds afresh.
# Usage: scripts/check_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
prefix=$stage/usr
fail() { echo "check_install: $*" >&2; exit 1; }

door=$prefix/games/kestrel-golf
[ -x "$door" ] || fail "no door at games/kestrel-golf"
if readelf -S "$door" | grep -q '\.debug_\|\.symtab'; then fail "the installed door is not stripped"; fi
for f in "$root"/dist/*; do
    [ -f "$f" ] || continue
    [ -f "$prefix/share/kestrel-golf/$(basename "$f")" ] || fail "share/kestrel-golf lacks $(basename "$f")"
done
for f in "$prefix"/share/kestrel-golf/*; do
    [ -f "$root/dist/$(basename "$f")" ] || fail "share/kestrel-golf holds $(basename "$f"), which is no door-directory file"
done
for folder in bbs league; do
    for f in "$root/dist/$folder"/*; do
        [ -f "$prefix/share/doc/kestrel-golf/$folder/$(basename "$f")" ] ||
            fail "share/doc/kestrel-golf/$folder lacks $(basename "$f")"
    done
done
[ -f "$prefix/share/man/man6/kestrel-golf.6.gz" ] || fail "no manual page in share/man/man6"
[ -f "$prefix/share/doc/kestrel-golf/README.md" ] || fail "no README in share/doc/kestrel-golf"
[ -f "$prefix/share/doc/kestrel-golf/copyright" ] || fail "no copyright file in share/doc/kestrel-golf"
for f in "$root"/doc/*.md; do
    [ -f "$prefix/share/doc/kestrel-golf/doc/$(basename "$f")" ] || fail "share/doc/kestrel-golf/doc lacks $(basename "$f")"
done
[ -f "$prefix/share/lintian/overrides/kestrel-golf" ] || fail "no lintian overrides in share/lintian/overrides"
# Lintian reads its overrides only from a package: under another prefix
# they would be a stray file.
DESTDIR=$stage/elsewhere cmake --install "$build" --prefix /usr/local >/dev/null
[ ! -e "$stage/elsewhere/usr/local/share/lintian" ] || fail "cmake --install --prefix /usr/local installs lintian overrides"

# The installing guide's table of installed files: every place it names is
# installed, and every installed file lies in a place it names.
guide=$root/doc/installing.md
places=$(awk '/^## Installing the door/ { on = 1 } on && /^\| / { print } on && /^## / && !/Installing the door/ { exit }' "$guide" |
    grep -o '`\(games\|share\)/[^`]*`' | tr -d '`' | sort -u)
[ -n "$places" ] || fail "doc/installing.md has no table of installed files"
for place in $places; do
    [ -e "$prefix/$place" ] || fail "doc/installing.md names $place, which is not installed"
done
while IFS= read -r installed; do
    covered=
    for place in $places; do
        case $installed in "$place" | "${place%/}"/*) covered=1 ;; esac
    done
    [ -n "$covered" ] || fail "$installed is installed but doc/installing.md's table does not name it"
done < <(cd "$prefix" && find . -type f | sed 's|^\./||')
"$door" --version | grep -q '^kestrel-golf ' || fail "the installed door does not answer --version"
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$prefix/share/man/man6/kestrel-golf.6.gz" 2>&1 | grep -q 'EXIT STATUS' ||
        fail "the manual page does not read"
fi

# The lines of the first .nf/.fi block after the line that says $1, as a
# shell reads them (roff's \e is a backslash), with the installed paths.
page_commands() {
    awk -v after="$1" 'index($0, after) == 1 { seen = 1; next }
        seen && $0 == ".nf" { inside = 1; next }
        inside && $0 == ".fi" { exit }
        inside { gsub(/\\e/, "\\"); print }' "$root/doc/kestrel-golf.6" |
        sed -e "s|/usr/share/|$prefix/share/|g" -e "s|/bbs/doors/kestrel|$HOME/golf|g"
}
export HOME=$stage/home PATH=$prefix/games:$PATH
mkdir "$HOME"
example=$(page_commands "Make a door directory and play a local game:")
[ -n "$example" ] || fail "the manual page has no first example"
(cd "$HOME" && python3 "$root/scripts/play_round.py" --quit sh -ec "$example") >"$stage/example.log" 2>&1 ||
    fail "the manual page's first example does not work: $(tail -c 600 "$stage/example.log")"

# A board to start afresh, whatever the quit left, and a shared play log.
touch "$HOME/golf/KESTRL.SCR"
chmod 0660 "$HOME/golf/KESTRL.USR"
reset_board=$(page_commands "To start the leader board afresh")
reset_rounds=$(page_commands "To give every player the day's rounds back")
sh -ec "$reset_board" || fail "the manual page's leader-board reset does not work"
[ ! -e "$HOME/golf/KESTRL.SCR" ] || fail "the leader-board reset left KESTRL.SCR"
sh -ec "$reset_rounds" || fail "the manual page's reset of the day's rounds does not work"
cmp -s "$root/dist/KESTRL.USR" "$HOME/golf/KESTRL.USR" || fail "the reset of the day's rounds left another play log"
[ "$(stat -c %a "$HOME/golf/KESTRL.USR")" = 660 ] || fail "the reset of the day's rounds changed the play log's mode"
echo "installed layout is complete; the manual page's commands work"
