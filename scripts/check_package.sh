#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package of a build into a scratch directory and has
# lintian check it: no error and no warning may be left (the tags the static
# door earns on purpose are overridden in packaging/lintian-overrides, each
# with its reason). Informational and pedantic tags are printed, not failed.
# Usage: scripts/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_package.sh BUILD_DIR}
command -v lintian >/dev/null || { echo "check_package: lintian is missing: scripts/install-deps.sh test" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$stage" >"$stage/cpack.log" 2>&1 ||
    { cat "$stage/cpack.log" >&2; echo "check_package: cpack failed" >&2; exit 1; }
deb=$(ls "$stage"/*.deb)
status=0
lintian --pedantic -I --fail-on error,warning "$deb" >"$stage/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$stage/lintian.log" || true
[ "$status" -eq 0 ] || { echo "check_package: lintian reports errors or warnings" >&2; exit 1; }
echo "lintian leaves no error and no warning on $(basename "$deb")"
