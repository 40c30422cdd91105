#!/bin/bash
# Takes the README's screenshots from the real program under Wine on a private Xvfb and writes
# them to docs/screenshots/*.png. Each subsystem's shots are a script scripts/screenshots/NAME.sh,
# sourced in turn with the helpers below; pass names to take only those.
#   bash scripts/screenshots.sh [NAME...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
prepare
TESTS=$BUILD/tests-$WINE_ARCH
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
# press CAPTION ID: sends WM_COMMAND ID to the dialog with that caption.
press() { "$WINE_LOADER" "$BIN/post_command.exe" "$1" "$2" </dev/null >/dev/null 2>&1; }
# shoot NAME-REGEX|--class CLASS FILE: a screenshot of that window into docs/screenshots/FILE.
shoot() {
    local file=${*: -1}
    import -window "$(wait_for_window "${@:1:$#-1}")" "$OUT/$file"
}

if [ $# -gt 0 ]; then
    shots=()
    for name in "$@"; do shots+=("$SUPPORTAL_ROOT/scripts/screenshots/$name.sh"); done
else
    shots=("$SUPPORTAL_ROOT"/scripts/screenshots/*.sh)
fi
for shot in "${shots[@]}"; do
    log "screenshots: $(basename "$shot" .sh)"
    source "$shot"
done
log "screenshots in $OUT"
