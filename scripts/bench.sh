#!/bin/bash
# Builds the benchmarks and runs the start-up benchmark (Supportal against a minimal dialog
# program) under Wine with its own Xvfb and prefix, pinned to one CPU; stops everything after.
#   bash scripts/bench.sh [RUNS]
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare
log "building the programs and benchmarks ($WINE_ARCH)"
# Only what the benchmark runs, so that a test that does not build does not stop it.
BUILD_TARGETS="Supportal minimal_dialog startup_bench" \
    configure_and_build "$BUILD/tests-$WINE_ARCH" "$WINE_ARCH" -DSUPPORTAL_TESTS=ON
BIN=$BUILD/tests-$WINE_ARCH/bin

trap stop_session EXIT
start_xvfb
make_prefix "$BUILD/wine-$WINE_ARCH/bench-prefix"

# The wineserver and the Wine processes share one CPU: server calls are then much faster and
# the timings steadier. Children inherit the affinity. (start_wine, pinned.)
PIN=()
if command -v taskset >/dev/null; then
    PIN=(taskset -c 0)
else
    log "taskset not found: running unpinned"
fi
"${PIN[@]}" wineserver -p </dev/null >/dev/null 2>&1
"${PIN[@]}" "$WINE_LOADER" wineboot </dev/null >/dev/null 2>&1

winpath() { "$WINE_LOADER" winepath -w "$1" </dev/null 2>/dev/null | tr -d '\r'; }

log "running the start-up benchmark"
"${PIN[@]}" "$WINE_LOADER" "$BIN/startup_bench.exe" \
    "$(winpath "$BIN/Supportal.exe")" "Duvozo Zurorar Idirova" \
    "$(winpath "$BIN/minimal_dialog.exe")" "Minimal Dialog" \
    "${1:-15}" </dev/null
