#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Replays a fuzz corpus as a user who may not write /dev/shm (a plain
# directory of root's there, as on many machines): the replay finds its
# scratch directory elsewhere. Needs root and a mount namespace of its own;
# without them it is skipped (77).
#   replay_without_shm.sh REPLAY-BINARY CORPUS-DIRECTORY
set -eu
replay=$1
corpus=$2
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1 || ! unshare -m true 2>/dev/null; then
    echo "skipped: needs root, setpriv and unshare -m" >&2
    exit 77
fi
# The user must reach the binary and the corpus wherever the suite was built.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$replay" "$copy/replay"
cp -r "$corpus" "$copy/corpus"
chmod -R a+rX "$copy"
unshare -m sh -c '
    mount -t tmpfs -o mode=0755 kestrel-no-shm /dev/shm &&
    exec setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR=/tmp "$1/replay" "$1/corpus"' sh "$copy"
