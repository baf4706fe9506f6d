#!/bin/sh
# On a filesystem that fails when it writes back (an ext4 image on a loop
# device whose backing file runs out of room) or one without fallocate that
# fills (ext2), the tool leaves the old output as it was, says what failed
# and exits 1; a render copied into a hard-linked output that cannot be
# reserved is kept whole beside it, and the message names it.
# Usage: failing-filesystems.sh KESTROW_RENDER
. "$(dirname "$0")/mounted-image.sh"

# Writing back fails: the image's backing file lies on a tmpfs with little room.
mount_tmpfs backing 1m
IMAGE_FOLDER=$folder/backing mount_image disk ext4 64M -O ^has_journal -E lazy_itable_init=1,nodiscard
for links in 1 2; do
    echo "old master" > "$folder/disk/master.wav"
    [ $links = 2 ] && ln -f "$folder/disk/master.wav" "$folder/disk/link.wav"
    sync
    "$render" "$folder/in.wav" --out "$folder/disk/master.wav" > /dev/null 2> "$folder/said"
    status=$?
    [ $status = 1 ] || fail "a failed write-back ($links names): exit $status"
    grep -q "^kestrow-render: cannot write $folder/disk/master.wav: .* (the system could not write the render to the disk); it was left as it was$" "$folder/said" \
        || fail "a failed write-back ($links names): $(cat "$folder/said")"
    [ "$(cat "$folder/disk/master.wav")" = "old master" ] || fail "a failed write-back replaced the master ($links names)"
    ls "$folder/disk"/master.wav.kestrow-* > /dev/null 2>&1 && fail "a failed write-back left its render ($links names)"
    rm -f "$folder/disk/link.wav"
done

# No fallocate (ext2), and no room for the copy into a hard-linked output.
mount_image small ext2 4M
head -c 500000 "$folder/in.wav" > "$folder/small/master.wav"
ln "$folder/small/master.wav" "$folder/small/link.wav"
cp "$folder/small/master.wav" "$folder/master-before"
"$render" "$folder/in.wav" --out "$folder/small/master.wav" > /dev/null 2> "$folder/said"
status=$?
[ $status = 1 ] || fail "no room for the copy: exit $status"
kept=$(sed -n "s|^kestrow-render: cannot write $folder/small/master.wav: No space left on device while reserving the [0-9]* bytes of the new audio, so it was left as it was; the whole render is kept in ||p" "$folder/said")
[ -n "$kept" ] || fail "no room for the copy: $(cat "$folder/said")"
cmp -s "$folder/small/master.wav" "$folder/master-before" || fail "no room for the copy: the master changed"
cmp -s "$folder/small/link.wav" "$folder/master-before" || fail "no room for the copy: its other name changed"
"$render" "$folder/in.wav" --out "$folder/whole.wav" > /dev/null || fail "no render to compare"
cmp -s "$kept" "$folder/whole.wav" || fail "the kept render is not whole"

# With room, the copy goes through on ext2, into an output with holes as
# well, and both names hold the render.
mount_image roomy ext2 16M
truncate -s 3000000 "$folder/roomy/master.wav"
printf old | dd of="$folder/roomy/master.wav" conv=notrunc status=none
ln "$folder/roomy/master.wav" "$folder/roomy/link.wav"
"$render" "$folder/in.wav" --out "$folder/roomy/master.wav" > /dev/null 2> "$folder/said" || fail "a copy with room: $(cat "$folder/said")"
cmp -s "$folder/roomy/link.wav" "$folder/whole.wav" || fail "a copy with room: the other name does not hold the render"
echo "failing filesystems checked"
