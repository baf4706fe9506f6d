# Shared by the render tool's tests on filesystems of their own, sourced with
# the tool as $1 in place of scratch.sh: the test runs again in a mount
# namespace of its own (unshare -m), with scratch.sh's folder and input;
# mount_image makes a filesystem in an image file, on a loop device, mounted
# in the scratch folder, and everything is unmounted, detached and removed
# at the end. Where the machine cannot (not root, no loop devices, no
# unshare), the test says so and skips (exit 77).
skip() { echo "SKIPPED: $*"; exit 77; }
if [ -z "${KESTROW_OWN_MOUNTS:-}" ]; then
    [ "$(id -u)" = 0 ] || skip "a loop-mounted filesystem needs root"
    [ -e /dev/loop-control ] || skip "no loop devices here"
    for tool in unshare losetup mkfs.ext2 mkfs.ext4; do
        command -v $tool > /dev/null || skip "no $tool here"
    done
    unshare -m --propagation private true 2> /dev/null || skip "no mount namespace of its own (unshare -m)"
    KESTROW_OWN_MOUNTS=1 exec unshare -m --propagation private sh "$0" "$@"
fi

. "$(dirname "$0")/scratch.sh"
# Images are unmounted and detached before the tmpfs that may hold them.
devices=""
mounts=""
tmpfs_mounts=""
trap 'for m in $mounts; do umount "$m"; done; for d in $devices; do losetup -d "$d"; done
      for m in $tmpfs_mounts; do umount "$m"; done; rm -rf "$folder"' EXIT

# mount_image NAME TYPE SIZE [MKFS OPTIONS]: NAME (in the scratch folder) is
# a mounted TYPE filesystem of SIZE made in NAME.image, in $IMAGE_FOLDER
# (the scratch folder unless it is set).
mount_image() {
    name=$1 type=$2 size=$3
    shift 3
    image=${IMAGE_FOLDER:-$folder}/$name.image
    truncate -s "$size" "$image" || fail "no image"
    "mkfs.$type" -q -F "$@" "$image" > /dev/null || fail "no $type filesystem"
    device=$(losetup -f --show "$image") || skip "no free loop device"
    devices="$device $devices"
    mkdir -p "$folder/$name"
    mount "$device" "$folder/$name" || fail "cannot mount $device"
    mounts="$folder/$name $mounts"
}

# mount_tmpfs NAME SIZE: NAME is a tmpfs of SIZE.
mount_tmpfs() {
    mkdir -p "$folder/$1"
    mount -t tmpfs -o "size=$2" tmpfs "$folder/$1" || fail "cannot mount a tmpfs"
    tmpfs_mounts="$folder/$1 $tmpfs_mounts"
}
