#!/usr/bin/env bash
# Starts a test suite's processes in shared Wine prefixes the way ctest does,
# many more times than a test run does, and counts the starts that fail: a
# process that exits non-zero without a line from GoogleTest never ran its
# tests. Each prefix is fresh (made by the first start, as in a new build) and
# has its starts in waves: ROUNDS rounds of JOBS starts at once, a round
# starting when the last has ended, then an idle gap drawn from MIN:MAX
# seconds (0 by default). A gap about as long as the time a prefix's Wine
# server stays after its last program reaches the moments in which the server
# goes.
#
#   bash tools/windows/stress-shared-starts.sh [-n STARTS] [-j JOBS] [-r ROUNDS]
#       [-p PREFIXES] [-g MIN:MAX] [-c CORES] [-a ARGUMENTS] BUILD SUITE
#
# BUILD is a Windows build folder (build-windows), SUITE one of its suites
# whose processes share a prefix (engine_tests, processor_tests,
# editor_tests); the starts run BUILD's runner, as ctest does, with
# ARGUMENTS (default --gtest_list_tests, which starts the program fully and
# runs no test) on the cores CORES (taskset's list; default all). Defaults:
# 5000 starts, 3 jobs, 1 round, 1 prefix. Prints the counts and the rate of
# failed starts, with the output of the first few, and how many starts the
# runner made again (a start that never ran the program, which the runner
# reports). The prefixes go when the run ends. For example, with idle gaps
# about the length of the ten seconds a prefix's server stays idle:
#
#   bash tools/windows/stress-shared-starts.sh -r 8 -p 16 -g 9.5:12.5 -c 0,1 build-windows editor_tests
set -euo pipefail

usage="usage: stress-shared-starts.sh [-n STARTS] [-j JOBS] [-r ROUNDS] [-p PREFIXES] [-g MIN:MAX] [-c CORES] [-a ARGUMENTS] BUILD SUITE"
all_arguments=("$@")
starts=5000 jobs=3 rounds=1 prefixes=1 gap=0:0 cores= arguments=--gtest_list_tests
while getopts "n:j:r:p:g:c:a:" option; do
    case $option in
        n) starts=$OPTARG ;;
        j) jobs=$OPTARG ;;
        r) rounds=$OPTARG ;;
        p) prefixes=$OPTARG ;;
        g) gap=$OPTARG ;;
        c) cores=$OPTARG ;;
        a) arguments=$OPTARG ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
build=$(realpath "$1")
suite=$2
program="$build/tests/$suite.exe"
[ -f "$program" ] || { echo "stress-shared-starts.sh: no $program" >&2; exit 2; }
# The command line ctest starts the suite's processes with (its discovery
# script's), the runner's shared prefix left out: each start names its own.
executor=$(sed -n 's/^ *TEST_EXECUTOR \[==\[\(.*\)\]==\]$/\1/p' "$build/tests/$suite[1]_include.cmake" 2> /dev/null || true)
case $executor in
    *\;--shared\;*) ;;
    *) echo "stress-shared-starts.sh: $suite in $build does not run in a shared Wine prefix" >&2; exit 2 ;;
esac
IFS=';' read -r -a emulator <<< "${executor%;--shared;*}"
read -r -a program_arguments <<< "$arguments"
gap_min=${gap%:*} gap_max=${gap#*:}

if [ -n "$cores" ] && [ -z "${STRESS_PINNED:-}" ]; then
    STRESS_PINNED=1 exec taskset -c "$cores" bash "$0" "${all_arguments[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-stress-XXXXXX")
mkdir "$work/starts"

# One start, its output and status kept as START.out and START.status.
start_once() {
    local name=$1 prefix=$2 status=0
    "${emulator[@]}" --shared "$prefix" "$program" "${program_arguments[@]}" > "$work/starts/$name.out" 2>&1 || status=$?
    echo "$status" > "$work/starts/$name.status"
}

# The waves of one prefix.
run_prefix() {
    local index=$1 count=$2 made=0 round job
    while [ "$made" -lt "$count" ]; do
        for ((round = 0; round < rounds && made < count; ++round)); do
            for ((job = 0; job < jobs && made < count; ++job, ++made)); do
                start_once "$index-$made" "$work/prefix-$index" &
            done
            wait
        done
        sleep "$(awk -v low="$gap_min" -v high="$gap_max" -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.2f", low + rand() * (high - low) }')"
    done
}

echo "$starts starts of $suite ${program_arguments[*]} in $prefixes fresh prefix(es), $rounds round(s) of $jobs at once, idle gaps $gap_min to $gap_max s, cores ${cores:-all} ($(nproc) online)"
began=$(date +%s.%N)
for ((index = 0; index < prefixes; ++index)); do
    run_prefix "$index" $(((starts + prefixes - 1 - index) / prefixes)) &
done
wait
ended=$(date +%s.%N)

passed=0 start_failures=0 test_failures=0
retried=$(grep -l '^wine-run.sh: starting it again' "$work"/starts/*.out | wc -l || true)
shown=0
for status_file in "$work"/starts/*.status; do
    name=${status_file%.status}
    if [ "$(cat "$status_file")" -eq 0 ]; then
        passed=$((passed + 1))
    elif grep -Eq '^\[==========\]|^\[ RUN|^[A-Za-z0-9_/]+\.$' "$name.out"; then
        test_failures=$((test_failures + 1))
    else
        start_failures=$((start_failures + 1))
        if [ "$shown" -lt 5 ]; then
            shown=$((shown + 1))
            echo "--- failed start $(basename "$name") (status $(cat "$status_file")):"
            cat "$name.out"
        fi
    fi
done

total=$((passed + start_failures + test_failures))
awk -v total="$total" -v failed="$start_failures" -v tests="$test_failures" -v passed="$passed" \
    -v began="$began" -v ended="$ended" -v retried="$retried" 'BEGIN {
        seconds = ended - began
        printf "starts: %d in %.0f s (%.1f a second); passed %d; failed starts %d (%.3f %%); failed with GoogleTest output %d; made again by the runner %d\n",
            total, seconds, total / seconds, passed, failed, 100 * failed / total, tests, retried
    }'

# Each prefix's server ends by itself once idle; then the prefixes go.
for ((index = 0; index < prefixes; ++index)); do
    WINEPREFIX="$work/prefix-$index" /usr/lib/wine/wineserver --wait 2> /dev/null || true
done
sleep 2
rm -rf "$work"
[ "$start_failures" -eq 0 ]
