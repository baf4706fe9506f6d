#!/bin/sh
# Run as another user (nobody), the tool writes what the shell would let that
# user write: a file whose ACL grants the user write, and a file the user may
# write in a folder the user may not (rendered in $TMPDIR and copied in), each keeping its owner and ACL; a file the user may not write
# is refused as the shell refuses it.
# Usage: another-user.sh KESTROW_RENDER
. "$(dirname "$0")/scratch.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "running as another user needs root"
for tool in setpriv setfacl getfacl; do
    command -v $tool > /dev/null || skip "no $tool here"
done
nobody=$(id -u nobody 2> /dev/null) || skip "no user nobody"
setfacl -m u:nobody:rw "$folder/in.wav" 2> /dev/null || skip "$folder takes no ACL"
setfacl -b "$folder/in.wav"
chmod 755 "$folder"
chmod 644 "$folder/in.wav"
"$render" "$folder/in.wav" --out "$folder/whole.wav" > /dev/null || fail "no render to compare"
mkdir "$folder/open" "$folder/temporary"
chmod 777 "$folder/open" "$folder/temporary"
export TMPDIR="$folder/temporary"

as_nobody() {
    setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups "$render" "$folder/in.wav" --out "$1" > /dev/null 2> "$folder/said"
}

for output in "$folder/granted.wav" "$folder/open/granted.wav" "$folder/writable.wav"; do
    echo old > "$output"
    case $output in
        */writable.wav) chmod 666 "$output" ;;
        *) chmod 644 "$output"; setfacl -m u:nobody:rw "$output" ;;
    esac
    before=$(stat -c '%U %G %a' "$output"; getfacl -cp "$output" 2> /dev/null)
    as_nobody "$output" || fail "$output: $(cat "$folder/said")"
    cmp -s "$output" "$folder/whole.wav" || fail "$output does not hold the render"
    [ "$(stat -c '%U %G %a' "$output"; getfacl -cp "$output" 2> /dev/null)" = "$before" ] || fail "$output lost its owner or ACL"
done

echo old > "$folder/closed.wav"
chmod 644 "$folder/closed.wav"
as_nobody "$folder/closed.wav" && fail "a file nobody may write was written"
[ "$(cat "$folder/said")" = "kestrow-render: cannot write $folder/closed.wav: Permission denied" ] || fail "closed: $(cat "$folder/said")"
[ "$(cat "$folder/closed.wav")" = old ] || fail "closed.wav changed"
[ -z "$(ls "$TMPDIR")" ] || fail "a temporary file was left: $(ls "$TMPDIR")"
echo "another user checked"
