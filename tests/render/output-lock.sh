#!/bin/sh
# Replacing an output is one critical section among renders: a render into
# an output another holds (flock) says so and waits, and locks again the file
# a render that finished meanwhile renamed into its place; then it replaces
# the output whole, through every one of its names.
# Usage: output-lock.sh KESTROW_RENDER
. "$(dirname "$0")/scratch.sh"
"$render" "$folder/in.wav" --out "$folder/whole.wav" > /dev/null || fail "no render to compare"

# waits_on FILE: the render started last waits, and FILE is not replaced.
waits_on() {
    wait_line="kestrow-render: waiting for another render into $folder/out.wav to finish"
    for attempt in $(seq 1 3000); do
        [ "$(cat "$folder/said")" = "$wait_line" ] && break
        kill -0 "$tool" 2> /dev/null || fail "the render ended without waiting: $(cat "$folder/said")"
        sleep 0.02
    done
    [ "$(cat "$folder/said")" = "$wait_line" ] \
        || fail "no word of the wait in 60 s: '$(cat "$folder/said")' (the render waits in $(cat /proc/$tool/wchan 2> /dev/null))"
    sleep 0.3
    kill -0 "$tool" 2> /dev/null || fail "the render did not wait for the lock on $1"
    [ "$(cat "$folder/out.wav")" = "$1" ] || fail "the output was replaced while $1 was locked"
}

# A hard-linked output, held by another render. The render is started
# without the shell's descriptor of the lock, which would hold it too.
echo old > "$folder/out.wav"
ln "$folder/out.wav" "$folder/link.wav"
exec 4< "$folder/out.wav"
flock -x 4 || fail "no lock"
"$render" "$folder/in.wav" --out "$folder/out.wav" 4<&- > /dev/null 2> "$folder/said" &
tool=$!
waits_on old
exec 4<&-
wait "$tool" || fail "the render that waited: $(cat "$folder/said")"
cmp -s "$folder/out.wav" "$folder/whole.wav" || fail "the output is not the render"
cmp -s "$folder/link.wav" "$folder/whole.wav" || fail "its other name is not the render"

# The render holding the output renames a file of its own into its place,
# which it holds too until it is done.
rm "$folder/link.wav"
echo first > "$folder/out.wav"
exec 4< "$folder/out.wav"
flock -x 4 || fail "no lock"
"$render" "$folder/in.wav" --out "$folder/out.wav" 4<&- > /dev/null 2> "$folder/said" &
tool=$!
waits_on first
echo second > "$folder/second"
exec 5< "$folder/second"
flock -x 5 || fail "no second lock"
mv "$folder/second" "$folder/out.wav"
exec 4<&-
waits_on second
exec 5<&-
wait "$tool" || fail "the render that waited twice: $(cat "$folder/said")"
cmp -s "$folder/out.wav" "$folder/whole.wav" || fail "the output renamed meanwhile is not the render"
echo "lock checked"
