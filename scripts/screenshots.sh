#!/bin/bash
# Takes the README's screenshots from the real program under Wine on a private Xvfb: the
# welcome dialog, the main dialog, and the progress dialog. Writes docs/screenshots/*.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare
TESTS=$BUILD/tests-$WINE_ARCH
BUILD_TARGETS="Supportal post_command show_progress" \
    configure_and_build "$TESTS" "$WINE_ARCH" -DSUPPORTAL_TESTS=ON
BIN=$TESTS/bin
OUT=$SUPPORTAL_ROOT/docs/screenshots
mkdir -p "$OUT"

trap stop_session EXIT
start_xvfb
make_prefix "$BUILD/wine-$WINE_ARCH/shots-prefix"
start_wine

# wait_for_window NAME-REGEX|--class CLASS: prints the X window id once it is visible.
wait_for_window() {
    for _ in $(seq 200); do
        local id
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            sleep 0.5   # let it finish painting
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    log "no window $*"
    return 1
}
press() { "$WINE_LOADER" "$BIN/post_command.exe" "$1" "$2" </dev/null >/dev/null 2>&1; }

"$WINE_LOADER" "$BIN/Supportal.exe" </dev/null >/dev/null 2>&1 &
program=$!
import -window "$(wait_for_window --name '^Duvozo Zurorar Idirova$')" "$OUT/welcome.png"
press "Duvozo Zurorar Idirova" 1
import -window "$(wait_for_window --name '^Duvozo Zurorar Idirova - Supportal$')" "$OUT/main.png"
press "Duvozo Zurorar Idirova - Supportal" 2
wait "$program"

"$WINE_LOADER" "$BIN/show_progress.exe" 4 </dev/null >/dev/null 2>&1 &
program=$!
import -window "$(wait_for_window --class show_progress)" "$OUT/progress.png"
wait "$program"
log "screenshots in $OUT"
