#!/bin/sh
# Every name of one of the tool's own descriptors (/dev/fd/N,
# /proc/self/fd/N, process substitution) is written as it is open: appended
# to a file opened with >>, into a pipe; a closed one is refused by number.
# Usage: descriptor-names.sh KESTROW_RENDER
. "$(dirname "$0")/scratch.sh"
"$render" "$folder/in.wav" --out "$folder/whole.wav" > /dev/null || fail "no render to compare"

printf before > "$folder/appended"
"$render" "$folder/in.wav" --out /dev/fd/3 3>> "$folder/appended" > /dev/null 2> "$folder/said" || fail "3>>: $(cat "$folder/said")"
[ "$(head -c 6 "$folder/appended")" = before ] || fail "3>> lost the file's earlier bytes"
tail -c +7 "$folder/appended" | cmp -s - "$folder/whole.wav" || fail "3>> did not append the render"

"$render" "$folder/in.wav" --out /proc/self/fd/5 5>&1 > /dev/null 2> "$folder/said" | cmp -s - "$folder/whole.wav" \
    || fail "/proc/self/fd/5 on a pipe: $(cat "$folder/said")"

if command -v bash > /dev/null; then
    bash -c '"$1" "$2/in.wav" --out >(cat > "$2/substituted.wav") > /dev/null 2> "$2/said"; status=$?; wait; exit $status' \
        sh "$render" "$folder" || fail "process substitution: $(cat "$folder/said")"
    cmp -s "$folder/substituted.wav" "$folder/whole.wav" || fail "process substitution did not get the render"
fi

"$render" "$folder/in.wav" --out /dev/fd/7 7>&- > /dev/null 2> "$folder/said" && fail "a closed descriptor was written"
[ "$(cat "$folder/said")" = "kestrow-render: cannot write audio to descriptor 7 (/dev/fd/7): it is closed; redirect it to a file or a program, or give --out FILE" ] \
    || fail "a closed descriptor: $(cat "$folder/said")"
echo "descriptor names checked"
