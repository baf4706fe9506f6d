#!/usr/bin/env bash
# Runs a test process or a tool with a temporary folder of its own, emptied
# first, and fails when it fails or leaves anything behind there: the
# temporary home it made goes when it ends, with what it wrote there.
#
#   leaves-no-home.sh FOLDER COMMAND...
#   leaves-no-home.sh --wine-prefix PREFIX COMMAND...
#
# FOLDER becomes TMPDIR, the Linux temporary folder. With --wine-prefix, the
# command runs a Windows program in the Wine prefix PREFIX, whose Windows
# temporary folder (drive_c/users/<user>/Temp) is held instead.
set -euo pipefail

usage="usage: leaves-no-home.sh FOLDER | --wine-prefix PREFIX COMMAND..."
prefix= folder=
if [ "${1:-}" = --wine-prefix ]; then
    prefix=${2:?$usage}
    shift 2
else
    folder=${1:?$usage}
    shift
    rm -rf "$folder"
    mkdir -p "$folder"
    export TMPDIR="$folder"
fi
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }

# The folders to hold: FOLDER, or the prefix's once it exists.
held_folders() {
    if [ -n "$folder" ]; then
        echo "$folder"
    else
        find "$prefix/drive_c/users" -mindepth 2 -maxdepth 2 -name Temp 2> /dev/null || true
    fi
}

# Emptied and dated at the epoch: a folder made and removed in one shows in
# its date, so a run that made its home somewhere else does not pass.
while read -r held; do
    find "$held" -mindepth 1 -delete
    touch -d @0 "$held"
done < <(held_folders)

"$@"

[ -n "$(held_folders)" ] || { echo "no Windows temporary folder in $prefix" >&2; exit 1; }
faults=0
while read -r held; do
    if [ -n "$(ls -A "$held")" ]; then
        echo "left behind in $held:" >&2
        ls -A "$held" >&2
        faults=1
    elif [ "$(stat -c %Y "$held")" -eq 0 ]; then
        echo "nothing was made in $held" >&2
        faults=1
    fi
done < <(held_folders)
[ "$faults" -eq 0 ] || exit 1
echo "nothing left behind in $(held_folders | tr '\n' ' ')"
