#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The random hang-up campaign: 200 runs of the real door over both line modes
# (UART and FD), each hung up at a random moment by closing the line, SIGHUP,
# SIGTERM or killing the caller's program; every run must end within a second
# with the drop file written back whole.
#   scripts/hangup_campaign.sh [runs] [first seed] [runs at a time] [limit ms]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target hangup_campaign
build/default/hangup_campaign "${1:-200}" "${2:-1}" "${3:-4}" "${4:-1000}"
