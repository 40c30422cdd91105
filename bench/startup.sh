# Start-up until the welcome dialog is visible: Supportal against a minimal dialog program
# built the same way. Sourced by scripts/bench.sh; argument: the number of runs (15).
BENCH_TARGETS="Supportal minimal_dialog startup_bench"

run_bench() {
    "${PIN[@]}" "$WINE_LOADER" "$BIN/startup_bench.exe" \
        "$(winpath "$BIN/Supportal.exe")" "Duvozo Zurorar Idirova" \
        "$(winpath "$BIN/minimal_dialog.exe")" "Minimal Dialog" \
        "${1:-15}" </dev/null
}
