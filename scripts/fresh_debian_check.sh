#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Follows the installing guide (doc/installing.md) on a freshly bootstrapped Debian 12, as a new sysop would:
#  1. bootstraps a minimal Debian root from the mirror this machine's apt uses;
#  2. in one copy of it, builds the .deb with the installing guide's package command
#     (which installs its own build dependencies) and runs lintian on it;
#  3. in a second, untouched copy, installs the .deb (dpkg -i, apt-get -f
#     install), sets up a shared door directory with the installing guide's commands
#     for two node users in group bbs, starts the installing guide's local game as
#     one of them, plays a whole round as each user over
#     a pseudo-terminal (a standard I/O door with a DOOR32.SYS drop file, as
#     a BBS starts it), and checks that both rounds are in KESTRL.USR, both
#     scores in KESTRL.SCR and both players in the bulletins;
#  4. removes the package and checks that the door directory is left alone.
# Needs root, debootstrap and Debian's mirror; takes several minutes. Not
# part of the test suite.
# Usage: scripts/fresh_debian_check.sh [WORK_DIR]   (default /var/tmp/kestrel-fresh-debian)
# KESTREL_DEBIAN_MIRROR overrides the mirror; KEEP_ROOTS=1 keeps the roots.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/var/tmp/kestrel-fresh-debian}
suite=bookworm
player=$source_dir/scripts/play_round.py

say() { echo "== $*"; }
fail() {
    echo "fresh_debian_check: FAILED: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || fail "debootstrap is missing: apt-get install debootstrap"

# The first mirror apt is configured with for the release itself (not its
# security or updates suites): deb822 .sources files, then one-line lists.
configured_mirror() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$suite" 'BEGIN { RS = "" }
            { uris = ""; found = 0; n = split($0, line, "\n")
              for (i = 1; i <= n; i++) {
                  if (line[i] ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", line[i]); split(line[i], u, /[ \t]+/); uris = u[1] }
                  if (line[i] ~ /^Suites:/) { m = split(line[i], w, /[ \t]+/); for (j = 2; j <= m; j++) if (w[j] == suite) found = 1 }
              }
              if (found && uris != "") { print uris; exit } }' "$f"
    done
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v suite="$suite" '$1 == "deb" { for (i = 2; i < NF; i++) if ($i !~ /^\[/ && $(i + 1) == suite) { print $i; exit } }' ||
        true
}
mirror=${KESTREL_DEBIAN_MIRROR:-$(configured_mirror | head -n 1)}
[ -n "$mirror" ] || fail "no Debian mirror for $suite in /etc/apt; set KESTREL_DEBIAN_MIRROR"

base=$work/base
builder=$work/build-root
target=$work/install-root

unmount_root() {
    local m
    for m in dev/pts dev proc; do
        if mountpoint -q "$1/$m" 2>/dev/null; then umount -l "$1/$m"; fi
    done
}
remove_root() {
    unmount_root "$1"
    # --one-file-system: never into a mount left behind.
    rm -rf --one-file-system "$1"
}
cleanup() {
    unmount_root "$builder"
    unmount_root "$target"
    if [ "${KEEP_ROOTS:-0}" != 1 ]; then remove_root "$builder"; remove_root "$target"; fi
}
trap cleanup EXIT

# A copy of the base root, ready to chroot into (processes, devices, the
# host's name servers for apt, no services started by packages).
make_root() {
    remove_root "$1"
    cp -a "$base" "$1"
    mount -t proc proc "$1/proc"
    mount --bind /dev "$1/dev"
    mount --bind /dev/pts "$1/dev/pts"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
    printf '#!/bin/sh\nexit 101\n' >"$1/usr/sbin/policy-rc.d"
    chmod 755 "$1/usr/sbin/policy-rc.d"
}
# Runs a shell command as root inside a root, with a clean environment.
in_root() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        CMAKE_BUILD_PARALLEL_LEVEL=6 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -ec "$*"
}
# A command the installing guide gives, run as written, so that what a reader follows
# is what is checked: the check fails when the guide does not say it.
readme_step() {
    grep -qF -- "$2" "$source_dir/doc/installing.md" || fail "the installing guide no longer says: $2"
    echo "# $2"
    in_root "$1" "$2"
}

say "bootstrapping Debian $suite from $mirror"
mkdir -p "$work/debs"
remove_root "$base"
debootstrap --variant=minbase --cache-dir="$work/debs" "$suite" "$base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed (see $work/debootstrap.log)"

say "building the package in a clean root with the installing guide's command"
make_root "$builder"
mkdir -p "$builder/root/kestrel-golf"
(cd "$source_dir" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) |
    tar -xf - -C "$builder/root/kestrel-golf"
package_command='scripts/install-deps.sh package && cmake --preset release && cmake --build --preset release && (cd build/release && cpack)'
grep -qF -- "$package_command" "$source_dir/doc/installing.md" || fail "the installing guide no longer says: $package_command"
in_root "$builder" "cd /root/kestrel-golf && $package_command" >"$work/build.log" 2>&1 ||
    fail "the package did not build (see $work/build.log)"
deb=$(ls "$builder"/root/kestrel-golf/build/release/kestrel-golf_*.deb)
cp "$deb" "$work/"
deb=$work/$(basename "$deb")
echo "built $deb"

say "lintian --pedantic"
if command -v lintian >/dev/null; then
    lintian --pedantic --fail-on error "$deb" || fail "lintian reports errors"
else
    echo "(lintian is not installed here; skipped)"
fi

say "installing the package in a second clean root"
make_root "$target"
cp "$deb" "$target/tmp/"
in_root "$target" "dpkg -i /tmp/$(basename "$deb") || apt-get -f install -y"
in_root "$target" "dpkg -s kestrel-golf | grep -q '^Status: install ok installed'" || fail "the package is not installed"

say "setting up the shared door directory as the installing guide says"
users=(node1 node2)
names=("Alice Node" "Bob Node")
# The BBS's node users exist already; the guide puts them in the group.
for u in "${users[@]}"; do in_root "$target" "useradd -m $u"; done
readme_step "$target" "groupadd -f bbs"
readme_step "$target" "usermod -a -G bbs node1"
in_root "$target" "usermod -a -G bbs node2"
readme_step "$target" "install -d -g bbs -m 2770 /bbs/doors/kestrel"
readme_step "$target" "install -g bbs -m 0660 /usr/share/kestrel-golf/KESTRL.* /bbs/doors/kestrel/"
# The sysop's edit of line 1: one configuration for every node.
in_root "$target" "sed -i '1s|.*|/bbs/node%NODE%/door32.sys\r|' /bbs/doors/kestrel/KESTRL.CFG"
grep -qF -- "umask 007" "$source_dir/doc/installing.md" || fail "the installing guide no longer gives the nodes' umask"
in_root "$target" "ls -l /bbs/doors/kestrel"

# The guide's local game as a node user, quit at the first tee.
try_it="su -s /bin/sh -c 'umask 007 && cd /bbs/doors/kestrel && /usr/games/kestrel-golf KESTRL.CFG LOCAL' node1"
grep -qF -- "$try_it" "$source_dir/doc/installing.md" || fail "the installing guide no longer says: $try_it"
echo "# $try_it"
python3 "$player" --quit chroot "$target" /usr/bin/env -i TERM=xterm PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/sh -c "$try_it" || fail "the installing guide's local game does not start"

# The BBS writes each node's drop file in the node's own directory:
# DOOR32.SYS comm type 0, as a BBS writes it for a standard I/O door.
write_drop_file() {
    local node=$1 user=$2 name=$3
    mkdir -p "$target/bbs/node$node"
    printf '0\r\n0\r\n38400\r\nFresh BBS 1.0\r\n%s\r\n%s\r\n%s\r\n20\r\n60\r\n1\r\n%s\r\n' \
        "$node" "$name" "$user" "$node" >"$target/bbs/node$node/door32.sys"
    in_root "$target" "chown -R $user: /bbs/node$node"
}

declare -A scores
for i in 0 1; do
    node=$((i + 1))
    user=${users[$i]}
    name=${names[$i]}
    write_drop_file "$node" "$user" "$name"
    uid=$(in_root "$target" "id -u $user")
    gid=$(in_root "$target" "id -g $user")
    groups=$(in_root "$target" "id -G $user | tr ' ' ,")
    say "node $node: $user ($name) plays a round"
    # As the BBS runs a node: the node's user and groups, the users' PATH,
    # umask 007, in the door directory, the caller on standard I/O.
    score=$(python3 "$player" chroot --userspec="$uid:$gid" --groups="$groups" "$target" \
        /usr/bin/env -i HOME="/home/$user" TERM=xterm PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
        /bin/sh -c "umask 007 && cd /bbs/doors/kestrel && exec kestrel-golf KESTRL.CFG FD NODE=$node") ||
        fail "$user's round did not finish"
    scores[$name]=$(echo "$score" | tail -n 1)
    echo "$name played ${scores[$name]}"
done

say "checking the door directory"
door_dir=$target/bbs/doors/kestrel
in_root "$target" "ls -l /bbs/doors/kestrel"
# A fatal error or a game note is a failure; other lines of the error log
# are notes the door went on after, shown for the sysop to judge.
if grep -q '^Portico: ERROR' "$door_dir/PORTCO.ERR" 2>/dev/null; then
    cat -v "$door_dir/PORTCO.ERR"
    fail "the door ended with a fatal error"
fi
if [ -s "$door_dir/KESTRL.ERR" ]; then
    cat -v "$door_dir/KESTRL.ERR"
    fail "the game noted problems in KESTRL.ERR"
fi
notes=0
if [ -s "$door_dir/PORTCO.ERR" ]; then
    notes=$(wc -l <"$door_dir/PORTCO.ERR")
    echo "notes in PORTCO.ERR:"
    cat -v "$door_dir/PORTCO.ERR"
fi
for name in "${names[@]}"; do
    grep -qE "^\"[0-9]{2}-[0-9]{2}-[0-9]{4}\",\"$name\",1"$'\r'"\$" "$door_dir/KESTRL.USR" ||
        fail "KESTRL.USR has no round of $name"
    # An entry is three lines: date, name, score with a leading blank.
    recorded=$(grep -A1 -xF "\"$name\""$'\r' "$door_dir/KESTRL.SCR" | sed -n '2s/^"[ ]*\([0-9]*\)"\r$/\1/p')
    [ "$recorded" = "${scores[$name]}" ] ||
        fail "KESTRL.SCR holds ${recorded:-nothing} for $name, who played ${scores[$name]}"
done
for bulletin in KESTRLB KESTRLBG; do
    for name in "${names[@]}"; do
        grep -qF "$name" "$door_dir/$bulletin" 2>/dev/null || fail "the bulletin $bulletin does not show $name"
    done
done
echo "KESTRL.USR:"
cat -v "$door_dir/KESTRL.USR"
echo "KESTRL.SCR:"
cat -v "$door_dir/KESTRL.SCR"

say "removing the package"
in_root "$target" "dpkg -r kestrel-golf"
[ ! -e "$target/usr/games/kestrel-golf" ] || fail "the door is still installed"
[ ! -e "$target/usr/share/kestrel-golf" ] || fail "/usr/share/kestrel-golf is still there"
{ [ -f "$door_dir/KESTRL.SCR" ] && [ -f "$door_dir/KESTRL.USR" ]; } || fail "removing the package touched the door directory"

say "fresh Debian check passed: both rounds recorded (${names[0]} ${scores[${names[0]}]}, ${names[1]} ${scores[${names[1]}]}); $notes note(s) in PORTCO.ERR"
