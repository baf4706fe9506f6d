#!/usr/bin/env bash
# Downloads into FOLDER (emptied first) the newest source of Debian's source
# package PACKAGE that apt offers within upstream release UPSTREAM (a newer
# Debian revision, such as a security update, is taken; another upstream
# release is not), and prints the version downloaded. A version apt lists
# but cannot fetch (the archive has dropped it) gives way to the next older
# one.
#
#   bash tools/windows/fetch-debian-source.sh PACKAGE UPSTREAM FOLDER
#
# When apt offers no source of PACKAGE at all, a deb-src entry is first added
# for every deb entry of apt's own sources, with the same URIs, suites,
# components and options (its keyring among them), and apt's lists are
# updated: the sources come from the mirrors the machine is configured for.
# apt's folders are the ones apt-config names (APT_CONFIG points apt, and so
# this script, at another configuration).
set -euo pipefail

package=${1:?usage: fetch-debian-source.sh PACKAGE UPSTREAM FOLDER}
upstream=${2:?usage: fetch-debian-source.sh PACKAGE UPSTREAM FOLDER}
folder=${3:?usage: fetch-debian-source.sh PACKAGE UPSTREAM FOLDER}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Every version of the package's source that apt lists. The listing is read
# whole before it is searched, so that no early stop of a reader breaks the
# pipe to apt-cache.
listed_versions() {
    local listing
    listing=$(apt-cache showsrc "$package" 2> /dev/null) || true
    awk -v package="$package" '
        /^Package: / { current = $2 }
        /^Version: / && current == package { print $2 }' <<< "$listing"
}

# The listed versions of the upstream release, newest first.
versions_of_upstream_release() {
    local version sorted=() i
    while read -r version; do
        local release=${version#*:}
        [ "${release%-*}" = "$upstream" ] || continue
        i=${#sorted[@]}
        while [ "$i" -gt 0 ] && dpkg --compare-versions "$version" gt "${sorted[i - 1]}"; do
            sorted[i]=${sorted[i - 1]}
            i=$((i - 1))
        done
        sorted[i]=$version
    done < <(listed_versions | sort -u)
    [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# The deb entries of apt's one-line sources, as deb-src entries.
one_line_entries() {
    [ $# -gt 0 ] || return 0
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$@"
}

# The deb stanzas of apt's deb822 sources (enabled, with no deb-src type of
# their own), as deb-src stanzas: every field but Types and Enabled is kept,
# continuation lines (a key written out in full) included.
stanza_entries() {
    [ $# -gt 0 ] || return 0
    awk '
        function flush() {
            if (binary && !source && enabled)
                printf "%sTypes: deb-src\n%s", (written++ ? "\n" : ""), fields
            fields = ""; binary = source = 0; enabled = 1; key = ""
        }
        FNR == 1 { flush() }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { if (key != "types" && key != "enabled") fields = fields $0 "\n"; next }
        {
            key = tolower(substr($0, 1, index($0, ":") - 1))
            value = tolower(substr($0, index($0, ":") + 1))
            if (key == "types") {
                count = split(value, types, /[ \t]+/)
                for (i = 1; i <= count; i++) {
                    if (types[i] == "deb") binary = 1
                    if (types[i] == "deb-src") source = 1
                }
            } else if (key == "enabled") {
                gsub(/[ \t]/, "", value)
                enabled = value != "no"
            } else {
                fields = fields $0 "\n"
            }
        }
        END { flush() }' "$@"
}

# Writes TEXT to FILE, or removes FILE when TEXT is empty.
write_entry_file() {
    local file=$1 text=$2
    if [ -n "$text" ]; then
        echo "Adding deb-src entries beside apt's deb entries: $file" >&2
        printf '%s\n' "$text" | "${sudo_cmd[@]}" tee "$file" > /dev/null
    else
        "${sudo_cmd[@]}" rm -f "$file"
    fi
}

# apt's source files of one form (list or sources), this script's own left out.
source_files() {
    local extension=$1 own=$2 file
    shift 2
    for file in "$@"; do
        [ ! -f "$file" ] || [ "$file" = "$own.$extension" ] || echo "$file"
    done
}

add_source_entries() {
    local source_list="" source_parts=""
    eval "$(apt-config shell source_list Dir::Etc::sourcelist/f source_parts Dir::Etc::sourceparts/d)"
    : "${source_parts:?apt-config names no sources folder}"
    local own="${source_parts%/}/kestrow-windows-build" list_files=() stanza_files=()
    mapfile -t list_files < <(source_files list "$own" "$source_list" "${source_parts%/}"/*.list)
    mapfile -t stanza_files < <(source_files sources "$own" "${source_parts%/}"/*.sources)
    local lines stanzas
    lines=$(one_line_entries "${list_files[@]}")
    stanzas=$(stanza_entries "${stanza_files[@]}")
    if [ -z "$lines$stanzas" ]; then
        echo "error: apt offers no source of $package, and apt's sources ($source_list, $source_parts) hold no deb entry to add a deb-src entry beside." >&2
        exit 1
    fi
    write_entry_file "$own.list" "$lines"
    write_entry_file "$own.sources" "$stanzas"
    "${sudo_cmd[@]}" apt-get update -qq >&2
}

[ -n "$(listed_versions)" ] || add_source_entries

mkdir -p "$folder"
mapfile -t versions < <(versions_of_upstream_release)
for version in "${versions[@]}"; do
    rm -rf "${folder:?}"/*
    if (cd "$folder" && apt-get source --download-only -qq "$package=$version" > /dev/null 2>&1); then
        echo "$version"
        exit 0
    fi
    echo "note: $package $version is listed by apt but could not be fetched" >&2
done
echo "error: no source of Debian's $package of upstream release $upstream could be fetched through apt's deb-src entries (versions listed: ${versions[*]:-none})." >&2
exit 1
