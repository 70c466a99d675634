#!/usr/bin/env bash
# Builds Kestrel Golf and starts a local game at this terminal, in a door
# directory made from dist/ (kept in build/play between games).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kestrel-golf
play_dir=build/play
mkdir -p "$play_dir"
for f in dist/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    # Keep the game's own files (scores, play log) from earlier games.
    [ -e "$play_dir/$name" ] || cp "$f" "$play_dir/$name"
done
cd "$play_dir"
if [ -f KESTRL.CFG ]; then
    exec ../default/kestrel-golf KESTRL.CFG LOCAL
else
    exec ../default/kestrel-golf LOCAL
fi
