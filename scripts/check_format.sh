#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every tracked C++ source under src/, tests/ and bench/ is laid
# out as .clang-format says, and names each file that is not, so that layout
# never has to be argued over in review. Generated files and the fuzz corpus
# are left alone.
# Usage: scripts/check_format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "check_format.sh: $clang_format not found (scripts/install-deps.sh test installs it)" >&2
    exit 1
fi
# Written by a script, not by hand: reformatting them would only be undone.
generated=(src/platform/screen/font8x8.cpp)
# The tracked sources; outside a git checkout (an unpacked source tarball),
# every source under the three folders.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' \
            ':!:tests/fuzz/corpus/*'
    else
        find src tests bench -path tests/fuzz/corpus -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0
    fi
}
files=()
while IFS= read -r -d '' file; do
    case " ${generated[*]} " in *" $file "*) continue ;; esac
    files+=("$file")
done < <(sources)
unformatted=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue  # deleted in the working tree, not yet in the index
    if ! "$clang_format" --dry-run -Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "not formatted (run: clang-format -i FILE...):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check_format.sh: ${#files[@]} files formatted"
