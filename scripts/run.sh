#!/bin/bash
# Builds Supportal and starts it under Wine. With a DISPLAY, it shows the program there and
# returns when it ends. Without one, it starts its own Xvfb, waits for the welcome dialog,
# saves a screenshot, says where, and stops. Installs missing Debian packages first (as root).
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare
configure_and_build "$BUILD/$WINE_ARCH" "$WINE_ARCH"
EXE=$BUILD/$WINE_ARCH/bin/Supportal.exe
log "built $EXE"

trap stop_session EXIT
if [ -n "${DISPLAY:-}" ]; then
    make_prefix "$BUILD/wine-$WINE_ARCH/run-prefix"
    start_wine
    "$WINE_LOADER" "$EXE" </dev/null
    exit 0
fi

start_xvfb
make_prefix "$BUILD/wine-$WINE_ARCH/run-prefix"
start_wine
"$WINE_LOADER" "$EXE" </dev/null >/dev/null 2>&1 &
SHOT=$BUILD/supportal-welcome.png
for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name '^Duvozo Zurorar Idirova$' 2>/dev/null | head -n 1) || true
    if [ -n "$id" ]; then
        sleep 0.5
        import -window "$id" "$SHOT"
        log "Supportal is running on $DISPLAY; the welcome dialog is in $SHOT"
        exit 0
    fi
    sleep 0.05
done
log "the welcome dialog did not appear"
exit 1
