#!/bin/bash
# Builds and runs the whole test suite under Wine with its own Xvfb and private prefix, then
# stops everything it started. Installs missing Debian packages first (run as root).
#   bash scripts/test.sh [ctest options...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare

# The program is 32-bit: always build it and its tests that way, whatever the tests run as.
log "building the 32-bit program and tests"
configure_and_build "$BUILD/tests-i686" i686 -DSUPPORTAL_TESTS=ON
if [ "$WINE_ARCH" != i686 ]; then
    log "building the test suite ($WINE_ARCH)"
    configure_and_build "$BUILD/tests-$WINE_ARCH" "$WINE_ARCH" -DSUPPORTAL_TESTS=ON
fi

trap stop_session EXIT
start_xvfb
make_prefix "$BUILD/wine-$WINE_ARCH/prefix"
start_wine

log "running the tests"
status=0
ctest --test-dir "$BUILD/tests-$WINE_ARCH" --output-on-failure --timeout 120 "$@" || status=$?
# On 64-bit Windows the program runs under WOW64, which the run above never is.
run_wow64_tests "$BUILD/tests-i686" || status=$?
exit $status
