#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every source, build and script file names its licence in an
# SPDX line among its first three lines, so that a file passed on alone
# still says under which terms.
# Usage: scripts/check_licence_lines.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
missing=0
while IFS= read -r -d '' file; do
    if ! head -n 3 "$file" | grep -qE 'SPDX-License-Identifier: GPL-2.0-(or-later|only)'; then
        echo "no SPDX licence line: $file" >&2
        missing=1
    fi
done < <(find src tests bench scripts .ci -path tests/fuzz/corpus -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.py' -o -name '*.sh' -o -name CMakeLists.txt -o -path .ci/run \) -print0;
    printf '%s\0' CMakeLists.txt)
exit "$missing"
