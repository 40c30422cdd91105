# The grid against a report-style list view: fill, paint, jump and working set for 32,000 rows
# in one harness. Sourced by scripts/bench.sh; argument: the number of alternating runs (11).
BENCH_TARGETS="grid_bench"

run_bench() {
    "${PIN[@]}" "$WINE_LOADER" "$BIN/grid_bench.exe" "${1:-11}" </dev/null
}
