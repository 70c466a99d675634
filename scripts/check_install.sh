#!/usr/bin/env bash
# Installs a build into a scratch directory and checks that everything lands
# where a sysop looks for it: the stripped door in games/, the door
# directory's files in share/kestrel-golf/, the manual page in share/man/man6/
# and the README in share/doc/kestrel-golf/; the installed door answers
# --version and its manual page reads.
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
    [ -e "$prefix/share/kestrel-golf/$(basename "$f")" ] || fail "share/kestrel-golf lacks $(basename "$f")"
done
[ -f "$prefix/share/man/man6/kestrel-golf.6.gz" ] || fail "no manual page in share/man/man6"
[ -f "$prefix/share/doc/kestrel-golf/README.md" ] || fail "no README in share/doc/kestrel-golf"
[ -f "$prefix/share/doc/kestrel-golf/copyright" ] || fail "no copyright file in share/doc/kestrel-golf"
"$door" --version | grep -q '^kestrel-golf ' || fail "the installed door does not answer --version"
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$prefix/share/man/man6/kestrel-golf.6.gz" 2>&1 | grep -q 'EXIT STATUS' ||
        fail "the manual page does not read"
fi
echo "installed layout is complete"
