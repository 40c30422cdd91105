#!/bin/bash
# Runs one benchmark under Wine with its own Xvfb and prefix, the wineserver and every Wine
# process pinned to one CPU, and stops everything after. Each benchmark is a script
# bench/NAME.sh that sets BENCH_TARGETS (what to build) and defines run_bench; it compares
# Supportal with the tool a user would pick instead, prints medians and ends with the line
# "NAME ratio R" (Supportal's time over the other's).
#   bash scripts/bench.sh NAME [arguments for the benchmark...]
#   bash scripts/bench.sh          lists the benchmarks
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ $# -eq 0 ]; then
    echo "usage: bash scripts/bench.sh NAME [ARGS...]; benchmarks:"
    for f in "$SUPPORTAL_ROOT"/bench/*.sh; do echo "  $(basename "$f" .sh)"; done
    exit 2
fi
BENCH_NAME=$1
shift
BENCH_SCRIPT=$SUPPORTAL_ROOT/bench/$BENCH_NAME.sh
if [ ! -f "$BENCH_SCRIPT" ]; then
    echo "no benchmark '$BENCH_NAME' (no bench/$BENCH_NAME.sh)" >&2
    exit 2
fi
prepare
source "$BENCH_SCRIPT"

log "building ${BENCH_TARGETS:-everything} ($WINE_ARCH)"
# Only what the benchmark runs, so that a test that does not build does not stop it.
BUILD_TARGETS=${BENCH_TARGETS:-} \
    configure_and_build "$BUILD/tests-$WINE_ARCH" "$WINE_ARCH" -DSUPPORTAL_TESTS=ON
BIN=$BUILD/tests-$WINE_ARCH/bin

trap stop_session EXIT
start_xvfb
make_prefix "$BUILD/wine-$WINE_ARCH/bench-prefix"

# The wineserver and the Wine processes share one CPU: server calls are then much faster and
# the timings steadier. Children inherit the affinity. (start_wine, pinned.) Benchmarks run
# their own commands through "${PIN[@]}" too.
PIN=()
if command -v taskset >/dev/null; then
    PIN=(taskset -c 0)
else
    log "taskset not found: running unpinned"
fi
"${PIN[@]}" wineserver -p </dev/null >/dev/null 2>&1
"${PIN[@]}" "$WINE_LOADER" wineboot </dev/null >/dev/null 2>&1

# winpath UNIX-PATH: the same path as Windows programs see it.
winpath() { "$WINE_LOADER" winepath -w "$1" </dev/null 2>/dev/null | tr -d '\r'; }

# plant_driver_fixture INF_COUNT [CONTROL_SET]: writes bench/driver_fixture.py's device keys
# into the prefix's registry (under CONTROL_SET, ControlSet001 unless given) and its INF files
# into the prefix's INF store.
plant_driver_fixture() {
    local work
    work=$(mktemp -d)
    log "making the fixture: 5000 device keys, $1 INF store files"
    python3 "$SUPPORTAL_ROOT/bench/driver_fixture.py" "$work/fixture.reg" "$WINEPREFIX/drive_c/windows/inf" "$@"
    "${PIN[@]}" "$WINE_LOADER" regedit /s "$(winpath "$work/fixture.reg")" </dev/null >/dev/null 2>&1
    rm -rf "$work"
}

# median NUMBER...: the median of the numbers.
# make_mainjob_fixture DIR: the main job's files, made once into DIR: twenty files of
# different sizes, 256 MiB together (the mainjob and savearchive benchmarks share them).
make_mainjob_fixture() {
    [ -f "$1/.made" ] && return 0
    python3 - "$1" <<'PY'
import os, random, sys
random.seed(20)
weights = [random.randint(1, 9) for _ in range(20)]
total = 256 * 1024 * 1024
sizes = [total * w // sum(weights) for w in weights]
sizes[-1] += total - sum(sizes)
for i, size in enumerate(sizes):
    with open(os.path.join(sys.argv[1], "client-%02d.log" % i), "wb") as f:
        left = size
        while left:
            chunk = min(left, 1 << 20)
            f.write(os.urandom(chunk))
            left -= chunk
open(os.path.join(sys.argv[1], ".made"), "w").close()
PY
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# bench_compare NAME RUNS: runs the commands in the arrays OURS (Supportal's code) and THEIRS
# (the tool a user would pick instead, named THEIRS_NAME) alternately, one warm-up each and then
# RUNS timed runs; prints every time and both medians in milliseconds and ends with the line
# "NAME ratio R" (OURS' median over THEIRS'). Each run is timed whole, except that with
# OURS_TIMES_ITSELF=1 Supportal's time is the one its program prints as "elapsed-ms N" (the
# step alone, without Wine's process start-up).
bench_compare() {
    local name=$1 runs=$2 i start end output ours=() theirs=()
    "${OURS[@]}" </dev/null >/dev/null 2>&1 || { log "failed: ${OURS[*]}"; return 1; }
    "${THEIRS[@]}" </dev/null >/dev/null 2>&1 || { log "failed: ${THEIRS[*]}"; return 1; }
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N); output=$("${OURS[@]}" </dev/null 2>/dev/null); end=$(date +%s%N)
        if [ "${OURS_TIMES_ITSELF:-0}" = 1 ]; then
            ours+=("$(printf '%s\n' "$output" | tr -d '\r' | sed -n 's/^elapsed-ms //p' | tail -1)")
        else
            ours+=($(((end - start) / 1000000)))
        fi
        start=$(date +%s%N); "${THEIRS[@]}" </dev/null >/dev/null 2>&1; end=$(date +%s%N)
        theirs+=($(((end - start) / 1000000)))
    done
    local a b
    a=$(median "${ours[@]}")
    b=$(median "${theirs[@]}")
    echo "Supportal (ms): ${ours[*]}"
    echo "${THEIRS_NAME:-other} (ms): ${theirs[*]}"
    echo "median: Supportal $a ms, ${THEIRS_NAME:-other} $b ms"
    awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN {printf "%s ratio %.3f\n", n, a / b}'
}

log "running the $BENCH_NAME benchmark"
run_bench "$@"
