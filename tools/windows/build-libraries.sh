#!/usr/bin/env bash
# Builds, for the Windows cross build, the libraries that Debian's JUCE decodes
# images with and that Debian ships no MinGW build of (libpng, libjpeg), and
# GoogleTest for the tests: static libraries, built with the project's
# toolchain file from Debian's own sources and installed into one folder. Of
# each upstream release below, the newest Debian revision apt offers is built
# (tools/windows/fetch-debian-source.sh), and the version built is kept in
# PREFIX/debian-sources.txt. A library already there is not built again.
#
#   bash tools/windows/build-libraries.sh PREFIX
set -euo pipefail
cd "$(dirname "$0")/../.."

prefix=${1:?usage: build-libraries.sh PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
toolchain="$PWD/cmake/WindowsToolchain.cmake"
sources="$prefix/sources"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Debian's source packages and their upstream releases.
png_package=libpng1.6
png_upstream=1.6.39
jpeg_package=libjpeg-turbo
jpeg_upstream=2.1.5
built_versions="$prefix/debian-sources.txt"

# Unpacks the newest Debian source of PACKAGE in upstream release UPSTREAM
# (its patches applied) into $sources/NAME and records its version.
unpack_debian_source() {
    local package=$1 upstream=$2 name=$3 version
    rm -rf "$sources/$name"
    version=$(bash tools/windows/fetch-debian-source.sh "$package" "$upstream" "$sources/download-$name")
    dpkg-source --no-check -x "$sources/download-$name"/*.dsc "$sources/$name" > /dev/null
    touch "$built_versions"
    sed -i "/^$package /d" "$built_versions"
    echo "$package $version" >> "$built_versions"
    echo "[windows] lib$name from Debian's $package $version"
}

# Says which Debian source a library built before came from.
report_built() {
    local package=$1 name=$2 version
    version=$(awk -v package="$package" '$1 == package { print $2 }' "$built_versions" 2> /dev/null) || true
    echo "[windows] lib$name built before from Debian's $package ${version:-(version not recorded)}"
}

# Configures, builds and installs a CMake project for Windows into $prefix.
cross_build() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESTROW_WINDOWS_LIBRARIES="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" > /dev/null
    cmake --build "$build" -j "$jobs" > /dev/null
    cmake --install "$build" > /dev/null
}

if [ -f "$prefix/lib/libpng.a" ]; then
    report_built "$png_package" png
else
    unpack_debian_source "$png_package" "$png_upstream" png
    cross_build "$sources/png" "$sources/png-build" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    [ -f "$prefix/lib/libpng.a" ] || cp "$prefix/lib/libpng16.a" "$prefix/lib/libpng.a"
fi

if [ -f "$prefix/lib/libjpeg.a" ]; then
    report_built "$jpeg_package" jpeg
else
    unpack_debian_source "$jpeg_package" "$jpeg_upstream" jpeg
    # libjpeg's Windows configuration declares boolean as unsigned char only
    # if Windows' rpcndr.h has not (with the same type); JUCE's loader, which
    # includes it inside a namespace of its own after rpcndr.h, needs the
    # declaration there too.
    config="$sources/jpeg/win/jconfig.h.in"
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$config"
    if grep -q '__RPCNDR_H__' "$config" || ! grep -q '^typedef unsigned char boolean;' "$config"; then
        echo "error: $config does not declare boolean as expected; update tools/windows/build-libraries.sh" >&2
        exit 1
    fi
    cross_build "$sources/jpeg" "$sources/jpeg-build" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # JUCE's loader reads libjpeg's internals, which Debian's package installs too.
    cp "$sources/jpeg/jpegint.h" "$prefix/include/"
fi

if [ ! -f "$prefix/lib/libgtest.a" ]; then
    echo "[windows] GoogleTest from /usr/src/googletest"
    cross_build /usr/src/googletest "$sources/googletest-build" -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=OFF
fi
