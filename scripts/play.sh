#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the door alone (no tests) and starts a local game at this terminal,
# in a door directory made from dist/ (kept in build/play between games).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
cmake --preset release >/dev/null
cmake --build --preset release --target kestrel-golf
play_dir=build/play
mkdir -p "$play_dir"
for f in dist/*; do
    [ -f "$f" ] || continue  # the files only; dist/bbs/ holds the BBS recipes
    name=$(basename "$f")
    # Keep the game's own files (scores, play log) from earlier games.
    [ -e "$play_dir/$name" ] || cp "$f" "$play_dir/$name"
done
cd "$play_dir"
if [ -f KESTRL.CFG ]; then
    exec ../release/kestrel-golf KESTRL.CFG LOCAL
else
    exec ../release/kestrel-golf LOCAL
fi
