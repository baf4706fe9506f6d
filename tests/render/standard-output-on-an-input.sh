#!/bin/sh
# Standard output opened onto an input (main or key) is refused, as cat
# refuses it, and the input stays as it was; /dev/stdout and its other names
# are standard output, written as it is open (into a pipe, or appended).
# Usage: standard-output-on-an-input.sh KESTROW_RENDER
. "$(dirname "$0")/scratch.sh"
cp "$folder/in.wav" "$folder/before.wav"

for redirect in '1<>' '>>'; do
    for arguments in "\"$folder/in.wav\" --out -" "\"$folder/other.wav\" --sidechain \"$folder/in.wav\" --out /dev/stdout"; do
        cp "$folder/in.wav" "$folder/other.wav"
        message=$(eval "\"$render\" $arguments $redirect\"$folder/in.wav\"" 2>&1)
        status=$?
        [ "$status" = 1 ] || fail "$redirect with $arguments: exit $status"
        case "$message" in
            *"cannot write audio to standard output: it is open on the input file $folder/in.wav; redirect it elsewhere"*) ;;
            *) fail "$redirect with $arguments: $message" ;;
        esac
        cmp -s "$folder/in.wav" "$folder/before.wav" || fail "$redirect with $arguments changed the input"
    done
done

for name in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
    "$render" "$folder/in.wav" --out "$name" --set bypass=On 2> /dev/null | cat > "$folder/piped.wav" \
        || fail "$name into a pipe"
    cmp -s "$folder/piped.wav" "$folder/in.wav" || fail "$name into a pipe gave other bytes"
    printf 'kept' > "$folder/log"
    "$render" "$folder/in.wav" --out "$name" --set bypass=On >> "$folder/log" 2> /dev/null || fail "$name appended"
    [ "$(head -c 4 "$folder/log")" = kept ] || fail "$name replaced the file it was to append to"
    [ "$(wc -c < "$folder/log")" = $(( $(wc -c < "$folder/in.wav") + 4 )) ] || fail "$name appended the wrong length"
done
echo "standard output checked"
