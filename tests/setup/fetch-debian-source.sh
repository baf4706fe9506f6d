#!/usr/bin/env bash
# The Windows build's set-up on a machine whose apt names other mirrors than
# the usual ones: runs SCRIPT (tools/windows/fetch-debian-source.sh) against
# an apt configuration in a temporary folder (APT_CONFIG), with apt-cache and
# apt-get replaced by stubs that answer from that folder and log what they are
# asked. The machine's own apt is never read or written.
#
#   fetch-debian-source.sh SCRIPT CASE
set -euo pipefail

script=$1 case=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
etc=$work/etc
mkdir -p "$etc/apt.conf.d" "$etc/sources.list.d" "$work/bin" "$work/download"
printf 'Dir::Etc "%s";\n' "$etc" > "$work/apt.conf"
export APT_CONFIG=$work/apt.conf STUB=$work PATH=$work/bin:$PATH

export MIRROR=http://mirror.example.invalid/debian
security=http://mirror.example.invalid/debian-security
other=http://tools.example.invalid/apt
keyring=/usr/share/keyrings/example-archive-keyring.gpg
# A key written out in full, on continuation lines.
inline_key=' -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZexampleKEYexampleKEY
 -----END PGP PUBLIC KEY BLOCK-----'

# apt-cache showsrc: the source packages of $STUB/listing ("PACKAGE VERSION"
# lines) once a deb-src entry names the mirror, followed by a long listing of
# files, as apt-cache gives.
cat > "$work/bin/apt-cache" <<'STUB'
#!/usr/bin/env bash
[ "$1" = showsrc ] || exit 100
for file in "$STUB/etc/sources.list" "$STUB/etc/sources.list.d"/*; do
    if grep -qsF -- "$MIRROR" "$file" && grep -qs deb-src "$file"; then
        while read -r package version; do
            printf 'Package: %s\nVersion: %s\nChecksums-Sha256:\n' "$package" "$version"
            for i in $(seq 2000); do
                printf ' %064d %d %s_%s.part%d\n' "$i" "$i" "$package" "$version" "$i"
            done
            echo
        done < "$STUB/listing"
        exit 0
    fi
done
STUB
# apt-get update, and apt-get source PACKAGE=VERSION, which fetches what
# $STUB/listing lists unless $STUB/unfetchable names it.
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >> "$STUB/apt-get.log"
case $1 in
    update) exit 0 ;;
    source)
        wanted=${!#}
        grep -qxF -- "${wanted/=/ }" "$STUB/listing" && ! grep -qxF -- "$wanted" "$STUB/unfetchable" \
            && touch "$wanted.dsc" && exit 0 ;;
esac
exit 100
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin"/*
touch "$work/apt-get.log" "$work/unfetchable"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# offer PACKAGE LISTED [UNFETCHABLE]: the versions (space-separated) apt lists
# of PACKAGE's source once a deb-src entry names the mirror, and those of them
# it cannot fetch.
offer() {
    local package=$1 listed unfetchable version
    read -ra listed <<< "$2"
    read -ra unfetchable <<< "${3:-}"
    : > "$work/listing"
    : > "$work/unfetchable"
    for version in "${listed[@]}"; do
        echo "$package $version" >> "$work/listing"
    done
    for version in "${unfetchable[@]}"; do
        echo "$package=$version" >> "$work/unfetchable"
    done
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    [ "$2" = "$3" ] || fail "$1: expected"$'\n'"$2"$'\n'"got"$'\n'"$3"
}

# The machine's apt sources: deb822 stanzas on the mirror (one commented, one
# with its key written out in full), a disabled stanza, another repository's
# with a deb-src type of its own, one-line entries with a comment, a deb-src
# line, and a file apt does not read.
write_machines_sources() {
    cat > "$etc/sources.list.d/debian.sources" <<SOURCES
Types: deb
# the company's mirror
URIs: $MIRROR
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: $keyring

Types: deb
URIs: $security
Suites: bookworm-security
Components: main
Signed-By:
$inline_key

Types: deb
Enabled: no
URIs: $other
Suites: old
Components: main
SOURCES
    cat > "$etc/sources.list.d/tools.sources" <<SOURCES
Types: deb deb-src
URIs: $other
Suites: stable
Components: main
SOURCES
    cat > "$etc/sources.list" <<SOURCES
# deb $other bookworm main
deb [signed-by=$keyring] $MIRROR bookworm-backports main
SOURCES
    echo "deb-src $other stable main" > "$etc/sources.list.d/tools.list"
    echo "deb $other disabled main" > "$etc/sources.list.d/old.list.disabled"
}

# Runs the script for PACKAGE UPSTREAM; its version on standard output, its
# messages in $work/messages.
fetch() {
    bash "$script" "$1" "$2" "$work/download" 2> "$work/messages"
}

entry_files() {
    cat "$etc/sources.list.d"/kestrow-windows-build.* 2> /dev/null || true
}

case $case in
MirrorsTheMachinesDebEntries)
    write_machines_sources
    offer libpng1.6 1.6.39-2+deb12u5
    expect_equal "version fetched" 1.6.39-2+deb12u5 "$(fetch libpng1.6 1.6.39)"
    expect_equal "deb822 entries" "Types: deb-src
URIs: $MIRROR
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: $keyring

Types: deb-src
URIs: $security
Suites: bookworm-security
Components: main
Signed-By:
$inline_key" "$(cat "$etc/sources.list.d/kestrow-windows-build.sources")"
    expect_equal "one-line entries" "deb-src [signed-by=$keyring] $MIRROR bookworm-backports main" \
        "$(cat "$etc/sources.list.d/kestrow-windows-build.list")"
    expect_equal "apt-get calls" "update -qq
source --download-only -qq libpng1.6=1.6.39-2+deb12u5" "$(cat "$work/apt-get.log")"
    [ -f "$work/download/libpng1.6=1.6.39-2+deb12u5.dsc" ] || fail "the source is not in the download folder"
    ;;
AddsNothingWhenAptListsTheSource)
    write_machines_sources
    offer libpng1.6 1.6.39-2+deb12u5
    fetch libpng1.6 1.6.39 > /dev/null
    offer libjpeg-turbo 1:2.1.5-2
    entries=$(entry_files)
    touch -d @0 "$etc/sources.list.d"/kestrow-windows-build.*
    : > "$work/apt-get.log"
    for run in 1 2; do
        expect_equal "version fetched, run $run" 1:2.1.5-2 "$(fetch libjpeg-turbo 2.1.5)"
        expect_equal "messages, run $run" "" "$(cat "$work/messages")"
    done
    expect_equal "entries" "$entries" "$(entry_files)"
    expect_equal "entry files rewritten" "" "$(find "$etc/sources.list.d" -name 'kestrow-windows-build.*' -newermt @1)"
    expect_equal "apt-get calls" "source --download-only -qq libjpeg-turbo=1:2.1.5-2
source --download-only -qq libjpeg-turbo=1:2.1.5-2" "$(cat "$work/apt-get.log")"
    ;;
TakesTheNewestFetchableRevisionOfTheUpstreamRelease)
    write_machines_sources
    # package | upstream | versions listed | of them not fetchable | expected
    while IFS='|' read -r package upstream listed unfetchable expected; do
        offer "$package" "$listed" "$unfetchable"
        expect_equal "$package $upstream from ($listed), not fetchable ($unfetchable)" "$expected" "$(fetch "$package" "$upstream")"
    done <<'CASES'
libpng1.6|1.6.39|1.6.38-1 1.6.39-2+deb12u5 1.6.39-2+deb12u6 1.6.40-1 1.6.39-2||1.6.39-2+deb12u6
libpng1.6|1.6.39|1.6.39-2+deb12u5 1.6.39-2+deb12u6 1.6.39-2+deb12u10||1.6.39-2+deb12u10
libpng1.6|1.6.39|1.6.39-2+deb12u6 1.6.39-2+deb12u5|1.6.39-2+deb12u6|1.6.39-2+deb12u5
libjpeg-turbo|2.1.5|1:2.1.5-2 1:2.1.5-2+deb12u1 1:3.0.0-1 2.1.5-9||1:2.1.5-2+deb12u1
CASES
    ;;
StopsNamingPackageAndUpstreamRelease)
    write_machines_sources
    # versions listed | of them not fetchable
    while IFS='|' read -r listed unfetchable; do
        offer libpng1.6 "$listed" "$unfetchable"
        if fetch libpng1.6 1.6.39 > /dev/null; then
            fail "listed ($listed), not fetchable ($unfetchable): the script went on"
        fi
        message=$(cat "$work/messages")
        [[ $message == *"libpng1.6 of upstream release 1.6.39"* ]] || fail "listed ($listed): the message names neither package nor release: $message"
    done <<'CASES'
1.6.39-2+deb12u5 1.6.39-2+deb12u6 1.6.40-1|1.6.39-2+deb12u5 1.6.39-2+deb12u6
1.6.40-1 1.6.38-1|
CASES
    ;;
StopsWhenAptHasNoDebEntry)
    printf 'deb-src %s stable main\n' "$other" > "$etc/sources.list"
    offer libpng1.6 1.6.39-2+deb12u5
    if fetch libpng1.6 1.6.39 > /dev/null; then
        fail "the script went on"
    fi
    [[ $(cat "$work/messages") == *"no deb entry"* ]] || fail "the message does not say why: $(cat "$work/messages")"
    expect_equal "entries" "" "$(entry_files)"
    expect_equal "apt-get calls" "" "$(cat "$work/apt-get.log")"
    ;;
*)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "$case: passed"
