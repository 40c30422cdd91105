#!/bin/bash
# Builds and runs the whole test suite under Wine, then stops everything it started. Installs
# missing Debian packages first (run as root).
#   bash scripts/test.sh [ctest options...]
# The 32-bit program's tests run in SUPPORTAL_SHARDS (default 2) Wine sessions side by side,
# each with its own Xvfb, prefix and persistent wineserver, so that cases which share the
# registry, the work folder, the clipboard or the focus never run beside each other; then the
# WOW64 run and, where 32-bit code runs emulated, the x86_64 build's run of the cases that need
# exact memory faults. CTest options (-R, -E, -L, -LE, -V...) go to every run and narrow each.
# Without options (the whole suite, as CI runs it) the program is also built with Clang and for
# x86_64, warnings as errors, to prove it compiles there. The closing line adds up every run and
# fails the command on a skip that no run of this invocation proves (README, "What each run
# proves").
set -euo pipefail
source "$(dirname "$0")/common.sh"
shards=${SUPPORTAL_SHARDS:-2}
if ! [[ $shards =~ ^[1-9][0-9]*$ ]]; then
    log "SUPPORTAL_SHARDS must be a whole number of 1 or more, not \"$shards\""
    exit 2
fi
check_test_options "$@" || exit 2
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
log "running the tests ($WINE_ARCH) in up to $shards sessions"
status=0
run_sharded_tests "$BUILD/tests-$WINE_ARCH" "$shards" "$@" || status=$?
stop_sessions
# On 64-bit Windows the program runs under WOW64, which the run above never is.
run_wow64_tests "$BUILD/tests-i686" "$@" || status=$?
# Emulated 32-bit code has no exact memory faults: the x86_64 build proves those cases.
if [ "$WINE_ARCH" = i686 ] && [ "$RUNS_32BIT" = emulated ]; then
    programs=all
    if [ $# -gt 0 ]; then
        # Narrowed by options: build only the x86_64 test programs that hold the selected cases.
        programs=$(test_programs "$BUILD/tests-i686" "$EXACT_FAULT_TESTS" "$@") || status=1
        if [ -n "$programs" ]; then
            log "building $programs for x86_64, warnings as errors"
            BUILD_TARGETS=$programs configure_and_build "$BUILD/tests-x86_64" x86_64 -DSUPPORTAL_TESTS=ON -DSUPPORTAL_WERROR=ON
        else
            log "x86_64 run left out: the options ($*) select none of its cases"
        fi
    fi
    [ -z "$programs" ] || run_x86_64_fault_tests "$BUILD/tests-x86_64" "$@" || status=$?
fi
report_test_totals || status=1
exit $status
