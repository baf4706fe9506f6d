#!/usr/bin/env bash
# Runs a Windows program under Wine in a Wine prefix of its own, made for this
# run and removed after it, so that runs in parallel share no registry, no
# settings file and no Wine server, and none touches the user's prefix.
# A new prefix is a copy of TEMPLATE (made once, on first use) with its files
# linked rather than copied and its registry files copied.
#
#   wine-run.sh TEMPLATE PROGRAM [ARGUMENTS...]
set -euo pipefail

template=${1:?usage: wine-run.sh TEMPLATE PROGRAM [ARGUMENTS...]}
shift

export WINEDEBUG=-all
# No Mono and no Gecko (nothing here needs .NET or a browser engine), and no
# menu entries for the prefix in the user's desktop folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

make_template() {
    (
        flock 9
        if [ ! -d "$template" ]; then
            rm -rf "$template.new"
            WINEPREFIX="$template.new" "$wine" wineboot --init > /dev/null 2>&1
            WINEPREFIX="$template.new" "$wineserver" --wait
            # Wine links Desktop, Documents and the like to the user's home:
            # each becomes a folder of the prefix's own.
            find "$template.new/drive_c/users" -mindepth 2 -maxdepth 2 -type l -exec sh -c 'rm "$1" && mkdir "$1"' _ {} \;
            mv "$template.new" "$template"
        fi
    ) 9> "$template.lock"
}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-wine-XXXXXX")
cleanup() {
    WINEPREFIX="$prefix" "$wineserver" --kill 2> /dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
# Whatever Wine itself keeps in the user's home stays in the run's own.
export HOME="$prefix/.home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"

[ -d "$template" ] || make_template
cp -al "$template/." "$prefix/"
for registry in "$prefix"/*.reg; do
    cp --remove-destination "$template/$(basename "$registry")" "$registry"
done

status=0
WINEPREFIX="$prefix" "$wine" "$@" || status=$?
exit "$status"
