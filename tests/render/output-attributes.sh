#!/bin/sh
# A replaced output keeps its mode, ACL and extended attributes, as
# cp --preserve=all keeps them; a new one is made as touch makes it, so a
# folder's default ACL gives it what it gives any new file, and a replaced
# file that had no ACL gets none from its folder.
# Usage: output-attributes.sh KESTROW_RENDER
. "$(dirname "$0")/scratch.sh"
for tool in setfacl getfacl setfattr getfattr; do
    command -v $tool > /dev/null || { echo "SKIPPED: no $tool here (the acl and attr packages)"; exit 77; }
done
setfacl -m u:nobody:rw "$folder/in.wav" 2> /dev/null || { echo "SKIPPED: $folder takes no ACL"; exit 77; }
setfacl -b "$folder/in.wav"

# Mode, ACL and every extended attribute, without the file's name.
attributes() {
    stat -c %a "$1"
    getfacl -cp "$1" 2> /dev/null
    getfattr -d -m - "$1" 2> /dev/null | sed 1d
}

renders_over() {
    "$render" "$folder/in.wav" --out "$1" > /dev/null 2> "$folder/said" || fail "$1: $(cat "$folder/said")"
    [ "$(head -c 4 "$1")" = RIFF ] || fail "$1 was not replaced"
}

echo old > "$folder/out.wav"
chmod 640 "$folder/out.wav"
setfacl -m u:nobody:rw,g::r "$folder/out.wav"
setfattr -n user.take -v seven "$folder/out.wav"
before=$(attributes "$folder/out.wav")
renders_over "$folder/out.wav"
[ "$(attributes "$folder/out.wav")" = "$before" ] || fail "attributes changed: $before -> $(attributes "$folder/out.wav")"

mkdir "$folder/shared"
setfacl -d -m u:nobody:rw,g::rw,o::r "$folder/shared"
touch "$folder/shared/touched.wav"
renders_over "$folder/shared/new.wav"
[ "$(attributes "$folder/shared/new.wav")" = "$(attributes "$folder/shared/touched.wav")" ] \
    || fail "a new file: $(attributes "$folder/shared/new.wav") where touch gives $(attributes "$folder/shared/touched.wav")"

echo old > "$folder/shared/plain.wav"
setfacl -b "$folder/shared/plain.wav"
before=$(attributes "$folder/shared/plain.wav")
renders_over "$folder/shared/plain.wav"
[ "$(attributes "$folder/shared/plain.wav")" = "$before" ] || fail "a file without an ACL took one: $(attributes "$folder/shared/plain.wav")"
echo "attributes checked"
