#!/usr/bin/env bash
# Runs a Windows program under Wine in a Wine prefix of its own, made for this
# run and removed after it, so that runs in parallel share no registry, no
# settings file and no Wine server, and none touches the user's prefix.
# A new prefix is a copy of TEMPLATE (made once, on first use) with its files
# linked rather than copied and its registry files copied.
#
# With --shared, the program runs in PREFIX instead: such a copy made once,
# kept, and shared by every run given it, so that one Wine server serves them
# all. For test programs whose processes keep apart by themselves (each
# points its user folders, %APPDATA% included, at a temporary folder).
#
#   wine-run.sh TEMPLATE [--shared PREFIX] PROGRAM [ARGUMENTS...]
set -euo pipefail

usage="usage: wine-run.sh TEMPLATE [--shared PREFIX] PROGRAM [ARGUMENTS...]"
template=${1:?$usage}
shift
shared=
if [ "${1:-}" = --shared ]; then
    shared=${2:?$usage}
    shift 2
fi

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

# Fills the empty folder $1 with a copy of the template.
copy_template() {
    cp -al "$template/." "$1/"
    for registry in "$1"/*.reg; do
        cp --remove-destination "$template/$(basename "$registry")" "$registry"
    done
}

make_shared_prefix() {
    (
        flock 9
        if [ ! -d "$shared" ]; then
            rm -rf "$shared.new"
            mkdir -p "$shared.new"
            copy_template "$shared.new"
            mv "$shared.new" "$shared"
        fi
    ) 9> "$shared.lock"
}

# A Wine server started by a program ends as soon as its last program does:
# a run that finds no server running starts one that waits ten seconds
# after its last program, so that the runs that follow each other find it
# (and the session's system processes) running.
start_shared_server() {
    (
        flock 9
        # Not holding the lock, which would last as long as the server.
        WINEPREFIX="$shared" "$wineserver" -k0 2> /dev/null \
            || WINEPREFIX="$shared" "$wineserver" -p10 < /dev/null > /dev/null 2>&1 9>&-
    ) 9> "$shared.lock"
}

# Whatever Wine itself keeps in the user's home stays in the prefix's own.
use_home_in() {
    export HOME="$1/.home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$HOME"
}

[ -d "$template" ] || make_template

if [ -n "$shared" ]; then
    [ -d "$shared" ] || make_shared_prefix
    prefix=$shared
    use_home_in "$prefix"
    start_shared_server
else
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-wine-XXXXXX")
    cleanup() {
        WINEPREFIX="$prefix" "$wineserver" --kill 2> /dev/null || true
        rm -rf "$prefix"
    }
    trap cleanup EXIT
    use_home_in "$prefix"
    copy_template "$prefix"
fi

status=0
if [ -n "$shared" ]; then
    # The processes a program starts in the shared session (Wine's system
    # processes, its desktop) outlive it and inherit its output: through a
    # pipe they would hold the caller (ctest) until they end. So the program
    # writes to a file, passed on when it has finished.
    output=$(mktemp "${TMPDIR:-/tmp}/kestrow-wine-output-XXXXXX")
    WINEPREFIX="$prefix" "$wine" "$@" > "$output" 2>&1 || status=$?
    cat "$output"
    rm -f "$output"
else
    WINEPREFIX="$prefix" "$wine" "$@" || status=$?
fi
exit "$status"
