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
# The program's output and messages are passed on when it has finished, and
# Wine's own error messages with them when it failed. When a step of the run
# fails, or the program fails before writing a line, the run says which.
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
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }

# Wine's error messages only: they stay apart from the program's own lines.
export WINEDEBUG=fixme-all
# No Mono and no Gecko (nothing here needs .NET or a browser engine), and no
# menu entries for the prefix in the user's desktop folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# How long a shared prefix's server stays after the last run that used it.
idle_seconds=10

# This script, for the check a run leaves behind.
self=$(realpath "$0")

# Runs one step of the run, its messages kept aside; when it fails, says
# which step and what it and Wine said, and ends the run with its status.
run_step() {
    local description=$1 status
    shift
    set +e
    ( set -e; "$@" ) 2> "$scratch/step"
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        echo "wine-run.sh: $description failed (status $status)" >&2
        sed 's/^/wine-run.sh: | /' "$scratch/step" >&2
        exit "$status"
    fi
}

make_template() {
    flock 9
    if [ ! -d "$template" ]; then
        rm -rf "$template.new"
        WINEPREFIX="$template.new" "$wine" wineboot --init > /dev/null
        WINEPREFIX="$template.new" "$wineserver" --wait
        # Wine links Desktop, Documents and the like to the user's home:
        # each becomes a folder of the prefix's own.
        find "$template.new/drive_c/users" -mindepth 2 -maxdepth 2 -type l -exec sh -c 'rm "$1" && mkdir "$1"' _ {} \;
        mv "$template.new" "$template"
    fi
}

# Fills the empty folder $1 with a copy of the template.
copy_template() {
    cp -al "$template/." "$1/"
    for registry in "$1"/*.reg; do
        cp --remove-destination "$template/$(basename "$registry")" "$registry"
    done
}

make_shared_prefix() {
    flock 9
    if [ ! -d "$shared" ]; then
        rm -rf "$shared.new"
        mkdir -p "$shared.new"
        copy_template "$shared.new"
        mv "$shared.new" "$shared"
    fi
}

# A shared prefix's Wine server is started by the first run that finds none,
# with no time limit of its own, and ended by end_idle_server once no run has
# used it for idle_seconds. Each run holds a shared lock on PREFIX.users while
# its program runs and takes it under PREFIX.lock, under which alone a server
# is started or ended: so a run either finds the server running and keeps it
# running, or starts a new one, never one that is shutting down. (With a
# server's own time limit, wineserver -pN, it shuts down by itself N seconds
# after its last program: a run that had found it still there saw it gone
# when its program connected, and Wine started a server of its own, outside
# the lock, while the run beside it found none and failed to start one.)
start_shared_server() {
    flock 9
    if ! WINEPREFIX="$shared" "$wineserver" -k0 2> /dev/null; then
        WINEPREFIX="$shared" "$wineserver" --persistent < /dev/null > /dev/null 8>&- 9>&-
    fi
    flock --shared 8
}

# Ends the shared prefix's server if no run holds it and none has ended in
# the last idle_seconds; a run that ended since starts its own check.
end_idle_server() {
    flock 9
    flock --nonblock --exclusive 8 || return 0
    [ $(($(date +%s) - $(stat -c %Y "$shared.users"))) -ge "$idle_seconds" ] || return 0
    WINEPREFIX="$shared" "$wineserver" --kill 2> /dev/null || true
    WINEPREFIX="$shared" "$wineserver" --wait
}

# Marks the end of this run's use of the shared server and leaves a check
# that ends the server when the prefix stays idle, apart from the caller's
# session and output (ctest waits for the output to close).
leave_shared_server() {
    exec 8>&-
    touch "$shared.users"
    setsid bash -c 'sleep "$1" && exec "$2" --end-idle-server "$3"' _ "$idle_seconds" "$self" "$shared" \
        < /dev/null > /dev/null 2>&1 &
}

# Whatever Wine itself keeps in the user's home stays in the prefix's own.
use_home_in() {
    export HOME="$1/.home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$HOME"
}

# The check a run leaves behind: wine-run.sh --end-idle-server PREFIX.
if [ "$template" = --end-idle-server ]; then
    shared=$1
    exec 8>> "$shared.users"
    end_idle_server 9> "$shared.lock"
    exit 0
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-wine-run-XXXXXX")
remove_scratch() {
    rm -rf "$scratch"
}
trap remove_scratch EXIT

# The prefixes' locks stand beside them, in folders that may not exist yet.
mkdir -p "$(dirname "$template")" ${shared:+"$(dirname "$shared")"}
[ -d "$template" ] || run_step "making the template prefix $template" make_template 9> "$template.lock"

if [ -n "$shared" ]; then
    [ -d "$shared" ] || run_step "making the shared prefix $shared" make_shared_prefix 9> "$shared.lock"
    prefix=$shared
    use_home_in "$prefix"
    exec 8>> "$shared.users"
    run_step "starting the shared prefix's Wine server" start_shared_server 9> "$shared.lock"
    trap 'leave_shared_server; remove_scratch' EXIT
else
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-wine-XXXXXX")
    remove_prefix() {
        WINEPREFIX="$prefix" "$wineserver" --kill 2> /dev/null || true
        rm -rf "$prefix"
    }
    trap 'remove_prefix; remove_scratch' EXIT
    use_home_in "$prefix"
    run_step "copying the template prefix" copy_template "$prefix"
fi

# The processes a program starts in the session (Wine's system processes, its
# desktop) outlive it and inherit its output: through a pipe they would hold
# the caller (ctest) until they end. So the program writes to files, passed on
# when it has finished: its output, then its messages, Wine's error messages
# left out when the program succeeded.
run_program() {
    status=0
    WINEPREFIX="$prefix" "$wine" "$@" > "$scratch/output" 2> "$scratch/messages" 8>&- || status=$?
}

# Debian's Wine has no preloader to keep the place of Windows' shared user
# data free, and now and then the system has put something there when Wine
# sets up a new process: Wine says so and ends before it has loaded the
# program. Only such a start, which never ran the program, is made again.
never_started() {
    [ "$status" -ne 0 ] && [ ! -s "$scratch/output" ] \
        && grep -q 'wine: failed to map the shared user data' "$scratch/messages"
}

run_program "$@"
for attempt in 1 2; do
    never_started || break
    echo "wine-run.sh: Wine could not set up the process for $1, which never started (status $status):" >&2
    sed 's/^/wine-run.sh: | /' "$scratch/messages" >&2
    echo "wine-run.sh: starting it again ($((attempt + 1)) of 3)" >&2
    run_program "$@"
done
cat "$scratch/output"
if [ "$status" -eq 0 ]; then
    grep -Ev '^[0-9a-f]{4}:err:' "$scratch/messages" >&2 || true
else
    cat "$scratch/messages" >&2
    if [ ! -s "$scratch/output" ]; then
        echo "wine-run.sh: running $1 in the Wine prefix $prefix failed (status $status) before the program wrote a line;" \
            "Wine's own messages, if any, are above" >&2
    fi
fi
exit "$status"
