#!/usr/bin/env bash
# Builds the 64-bit Windows VST 3 from the same sources, cross-compiled with
# Debian's MinGW-w64: installs what the cross build needs from Debian, builds
# the libraries Debian has no Windows build of from Debian's own sources,
# takes the editor's images from the Linux build (drawing them there first if
# needed) with the Linux programs its tests compare with, configures
# build-windows through cmake/WindowsToolchain.cmake and builds. Arguments are
# passed on to CMake's configure step.
#
#   bash tools/build-windows.sh [CMAKE_ARGUMENTS...]
#
# KESTROW_LINUX_BUILD (default build) and KESTROW_WINDOWS_BUILD (default
# build-windows) name the two build folders; CMAKE_BUILD_PARALLEL_LEVEL limits
# the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=$(realpath -m "${KESTROW_LINUX_BUILD:-build}")
windows_build=$(realpath -m "${KESTROW_WINDOWS_BUILD:-build-windows}")

# The cross compilers, Wine for the programs the build and the tests run,
# dpkg-dev to unpack Debian's source packages, and imagemagick to grab the
# Windows editor on screen and hold it against the Linux editor's snapshot.
bash tools/install-packages.sh \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    libz-mingw-w64-dev wine64 dpkg-dev imagemagick

bash tools/windows/build-libraries.sh "$windows_build/libraries"

# The image generator draws through X11: the Linux build draws the images.
# It also builds the Linux programs the Windows tests compare with: the
# bundle and its state exchange, the case renders and the snapshot program.
[ -f "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$linux_build" --target kestrow_resources kestrow_state_exchange case_renders snapshot

cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/WindowsToolchain.cmake" \
    -DKESTROW_WINDOWS_LIBRARIES="$windows_build/libraries" \
    -DKESTROW_PREDRAWN_IMAGES="$linux_build/resources/images" \
    -DKESTROW_LINUX_BUILD="$linux_build" \
    "$@"
cmake --build "$windows_build"

echo "Built $windows_build/KestrowFree_artefacts/Release/VST3/Kestrow Free.vst3 (the plug-in: Kestrow Free.vst3/Contents/x86_64-win/Kestrow Free.vst3)"
