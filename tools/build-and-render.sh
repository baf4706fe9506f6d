#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in (Release), installs the
# bundle where Linux VST 3 hosts look (~/.vst3) and renders the built-in test
# signal through the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

bundle="build/KestrowFree_artefacts/Release/VST3/Kestrow Free.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kestrow Free.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Kestrow Free.vst3"

build/kestrow-render --test-signal --plugin "$HOME/.vst3/Kestrow Free.vst3" --out build/kestrow-demo.wav \
    --set reduction=50 --set gain=40
