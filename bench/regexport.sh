# A registry dump of HKEY_LOCAL_MACHINE\Software against `wine regedit /e` of the same key, both
# whole Wine runs on the one CPU the wineserver shares.
# Sourced by scripts/bench.sh; argument: the number of timed runs (7).
BENCH_TARGETS="gather_bench"

run_bench() {
    local ours=$BUILD/bench-data/regexport-ours.reg theirs=$BUILD/bench-data/regexport-regedit.reg
    mkdir -p "$BUILD/bench-data"
    OURS=("${PIN[@]}" "$WINE_LOADER" "$BIN/gather_bench.exe" regexport Software "$(winpath "$ours")")
    THEIRS=("${PIN[@]}" "$WINE_LOADER" regedit /e "$(winpath "$theirs")" 'HKEY_LOCAL_MACHINE\Software')
    THEIRS_NAME="regedit /e"
    OURS_TIMES_ITSELF=0
    bench_compare regexport "${1:-7}"
    echo "dumps: Supportal $(stat -c %s "$ours") bytes, regedit $(stat -c %s "$theirs") bytes"
}
