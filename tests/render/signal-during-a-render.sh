#!/bin/sh
# The tool, stopped by a signal while it waits for the rest of its input (a
# FIFO held open), leaves the old output as it was and no file of its own,
# says so, and ends by that signal; before it writes anything, or while it
# streams into a FIFO, it says what the output holds; a signal it was started
# with ignored (nohup's SIGHUP) stays ignored.
# Usage: signal-during-a-render.sh KESTROW_RENDER
. "$(dirname "$0")/scratch.sh"
mkfifo "$folder/fifo" || fail "no FIFO"

# Starts a render from the FIFO, feeds it part of the input and waits until
# its temporary file is there; the caller ends the feed (descriptor 3).
start() {
    echo old > "$folder/out.wav"
    "$@" "$folder/fifo" --out "$folder/out.wav" 2> "$folder/said" > /dev/null &
    tool=$!
    exec 3> "$folder/fifo"
    head -c 200000 "$folder/in.wav" >&3
    for attempt in $(seq 1 500); do
        ls "$folder"/out.wav.kestrow-* > /dev/null 2>&1 && return 0
        sleep 0.02
    done
    fail "no temporary file"
}

# Each signal's name and number on Linux. A signal this shell was started
# with ignored (under nohup) cannot reach the tool, and is left out; the
# feed ends at once after the signal, so a tool that did not stop ends too.
ignored=$(awk '/^SigIgn/ { print $2 }' /proc/$$/status)
for signal in TERM:15 HUP:1 USR1:10 USR2:12 ALRM:14 XCPU:24 XFSZ:25 VTALRM:26 PROF:27; do
    name=${signal%:*}
    [ $(( (0x$ignored >> (${signal#*:} - 1)) & 1 )) = 1 ] && continue
    start "$render"
    kill -s "$name" "$tool"
    exec 3>&-
    wait "$tool"
    status=$?
    expected=$(( 128 + ${signal#*:} ))
    [ "$status" = "$expected" ] || fail "SIG$name: exit $status, not $expected"
    [ "$(cat "$folder/said")" = "kestrow-render: stopped by SIG$name: $folder/out.wav was left as it was (the unfinished render was removed)" ] \
        || fail "SIG$name: $(cat "$folder/said")"
    [ "$(cat "$folder/out.wav")" = old ] || fail "SIG$name changed the output"
    ls "$folder"/out.wav.kestrow-* > /dev/null 2>&1 && fail "SIG$name left the temporary file"
done

# Before anything is written (the tool waits for its input's first bytes, as
# it may while the plug-in loads), the signal says the output was not touched.
echo old > "$folder/out.wav"
"$render" "$folder/fifo" --out "$folder/out.wav" 2> "$folder/said" > /dev/null &
tool=$!
exec 3> "$folder/fifo"
kill -s TERM "$tool"
exec 3>&-
wait "$tool"
status=$?
[ "$status" = 143 ] || fail "SIGTERM before the render: exit $status"
[ "$(cat "$folder/said")" = "kestrow-render: stopped by SIGTERM: $folder/out.wav was left as it was (nothing had been written to it)" ] \
    || fail "SIGTERM before the render: $(cat "$folder/said")"
[ "$(cat "$folder/out.wav")" = old ] || fail "SIGTERM before the render changed the output"

# Into a FIFO, the signal says the stream got part of the render.
mkfifo "$folder/out-fifo" || fail "no output FIFO"
cat "$folder/out-fifo" > "$folder/received" &
receiver=$!
"$render" "$folder/fifo" --out "$folder/out-fifo" 2> "$folder/said" > /dev/null &
tool=$!
exec 3> "$folder/fifo"
head -c 200000 "$folder/in.wav" >&3
for attempt in $(seq 1 3000); do
    [ -s "$folder/received" ] && break
    sleep 0.02
done
kill -s TERM "$tool"
exec 3>&-
wait "$tool"
status=$?
wait "$receiver"
[ "$status" = 143 ] || fail "SIGTERM into a FIFO: exit $status"
[ "$(cat "$folder/said")" = "kestrow-render: stopped by SIGTERM: the stream $folder/out-fifo got part of the render" ] \
    || fail "SIGTERM into a FIFO: $(cat "$folder/said")"

# Started with SIGHUP ignored, the tool renders on through it.
start nohup "$render"
kill -s HUP "$tool"
exec 3>&-
wait "$tool"
status=$?
[ "$status" = 1 ] || fail "an ignored SIGHUP: exit $status"
grep -q "decoding stopped at" "$folder/said" || fail "an ignored SIGHUP: $(cat "$folder/said")"
echo "signals checked"
