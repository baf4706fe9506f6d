# Shared by the render tool's shell tests, sourced with the tool as $1: a
# scratch folder removed at the end, a failure that names itself, and the
# built-in test signal as the input (in.wav).
set -u
render=$1
folder=$(mktemp -d /tmp/kestrow-render-test-XXXXXX) || exit 1
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

"$render" --test-signal --out "$folder/in.wav" > /dev/null || fail "no input made"
