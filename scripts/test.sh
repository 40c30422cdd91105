#!/bin/bash
# Builds and runs the whole test suite under Wine, then stops everything it started. Installs
# missing Debian packages first (run as root).
#   bash scripts/test.sh [ctest options...]
# The 32-bit program's tests run in SUPPORTAL_SHARDS (default 2) Wine sessions side by side,
# each with its own Xvfb, prefix and persistent wineserver, so that cases which share the
# registry, the work folder, the clipboard or the focus never run beside each other; then the
# WOW64 run. Without options (the whole suite, as CI runs it) the program is also built with
# Clang and for x86_64, warnings as errors, to prove it compiles there; where 32-bit code runs
# emulated, the x86_64 build then runs the cases that need exact memory faults.
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare
mkdir -p "$BUILD"
free_kb=$(df -Pk "$BUILD" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt $((4 * 1024 * 1024)) ]; then
    log "warning: only $((free_kb / 1024)) MB free under $BUILD; the suite needs about 4 GB"
fi

# The program is 32-bit: always build it and its tests that way, whatever the tests run as.
log "building the 32-bit program and tests"
configure_and_build "$BUILD/tests-i686" i686 -DSUPPORTAL_TESTS=ON
if [ "$WINE_ARCH" != i686 ]; then
    log "building the test suite ($WINE_ARCH)"
    configure_and_build "$BUILD/tests-$WINE_ARCH" "$WINE_ARCH" -DSUPPORTAL_TESTS=ON
fi
if [ $# -eq 0 ]; then
    log "building the program with Clang, warnings as errors"
    configure_and_build "$BUILD/clang-i686" clang-i686 -DSUPPORTAL_WERROR=ON
    if [ "$WINE_ARCH" = i686 ]; then
        log "building the program and tests for x86_64, warnings as errors"
        configure_and_build "$BUILD/tests-x86_64" x86_64 -DSUPPORTAL_TESTS=ON -DSUPPORTAL_WERROR=ON
    fi
fi

trap stop_sessions EXIT
log "running the tests ($WINE_ARCH) in ${SUPPORTAL_SHARDS:-2} sessions"
status=0
run_sharded_tests "$BUILD/tests-$WINE_ARCH" "${SUPPORTAL_SHARDS:-2}" "$@" || status=$?
stop_sessions
# On 64-bit Windows the program runs under WOW64, which the run above never is.
run_wow64_tests "$BUILD/tests-i686" || status=$?
if [ $# -eq 0 ] && [ "${RUNS_32BIT:-}" = emulated ]; then
    run_x86_64_fault_tests "$BUILD/tests-x86_64" || status=$?
fi
report_test_totals
exit $status
