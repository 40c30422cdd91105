#!/bin/sh
# Runs a Windows program of the build under the Wine chosen by scripts/common.sh; CTest uses
# it as the emulator for every test program. Expects WINEPREFIX and DISPLAY of a running session.
: "${WINEPREFIX:?run the tests through scripts/test.sh, which sets up the Wine session}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
exec "${SUPPORTAL_WINE:-wine}" "$@"
