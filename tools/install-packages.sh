#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need.
# Runs apt-get only when something is missing. Further packages may be named
# as arguments (tools/build-windows.sh names the cross build's).
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build g++ pkg-config
    libgtest-dev libbenchmark-dev libx11-dev libsndfile1-dev
    libxsimd-dev
    # a correctly rounded reference for kestrow-maths-accuracy
    libmpfr-dev
    # the static libpng and libjpeg the Linux bundle carries, the tools that link and check it
    libpng-dev libjpeg62-turbo-dev binutils
    # clang with its sanitizer and libFuzzer runtimes: the sanitizer, fuzz and ThreadSanitizer builds
    clang libclang-rt-14-dev
    xvfb xauth
    # setfacl and setfattr for the render tool's test of what a replaced output keeps
    acl attr
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
