#!/bin/bash
# Builds Supportal and runs its main job against the reference receiving server on this
# machine: starts the receiver on the loopback, points the client's server setting at it, plants
# demo client files in the run prefix (only those that are absent) and starts Supportal.
# With a DISPLAY the user drives it there and the command returns when it ends. Without one,
# it starts its own Xvfb and plays the whole main job itself, saving a screenshot of every
# dialog. Either way it prints what the receiver stored and stops everything it started.
# Installs missing Debian packages first (as root).
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare
TESTS=$BUILD/tests-$WINE_ARCH
# The program, and the player of its dialogs for the run without a screen.
BUILD_TARGETS="Supportal drive_ui" configure_and_build "$TESTS" "$WINE_ARCH" -DSUPPORTAL_TESTS=ON
BIN=$TESTS/bin
log "built $BIN/Supportal.exe"
source "$SUPPORTAL_ROOT/scripts/mainjob.sh"

WORK=$BUILD/run
SHOTS=$WORK/screenshots
rm -rf "$WORK/received" "$SHOTS"
mkdir -p "$WORK"
trap 'stop_receiver; stop_session' EXIT

# The run prefix is kept from one run to the next, with what the user put into it.
RUN_PREFIX=$BUILD/wine-$WINE_ARCH/run-prefix
USER_DISPLAY=${DISPLAY:-}
[ -n "$USER_DISPLAY" ] || start_xvfb
if [ -f "$RUN_PREFIX/system.reg" ]; then
    export WINEPREFIX=$RUN_PREFIX
else
    make_prefix "$RUN_PREFIX"
fi
start_wine
mainjob_start_receiver
mainjob_prepare

if [ -n "$USER_DISPLAY" ]; then
    log "Supportal is starting on $DISPLAY: press \"Send Files to Velmora\"; any password is accepted"
    "$WINE_LOADER" "$BIN/Supportal.exe" </dev/null || true
else
    log "no DISPLAY: playing the main job on $DISPLAY"
    "$WINE_LOADER" "$BIN/Supportal.exe" </dev/null >"$WORK/supportal.log" 2>&1 &
    program=$!
    if ! mainjob_drive; then
        log "the main job stopped early; screenshots so far in $SHOTS"
        exit 1
    fi
    wait "$program" || true
    log "screenshots of every dialog in $SHOTS"
fi
log "what the receiver stored:"
mainjob_report
