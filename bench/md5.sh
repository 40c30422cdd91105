# MD5 of a 512 MiB file: FileMd5Hex (timed inside its program) against a whole run of md5sum,
# the file in the page cache for both.
# Sourced by scripts/bench.sh; argument: the number of timed runs (7).
BENCH_TARGETS="gather_bench"

run_bench() {
    local data=$BUILD/bench-data
    local file=$data/md5-512MiB.bin
    mkdir -p "$data"
    if [ "$(stat -c %s "$file" 2>/dev/null)" != 536870912 ]; then
        log "making a 512 MiB file of random bytes"
        head -c 536870912 /dev/urandom >"$file"
    fi
    local ours theirs
    ours=$("${PIN[@]}" "$WINE_LOADER" "$BIN/gather_bench.exe" md5 "$(winpath "$file")" </dev/null | tr -d "\r" | head -1)
    theirs=$(md5sum <"$file" | cut -d' ' -f1)
    echo "digests: Supportal $ours, md5sum $theirs"
    [ "$ours" = "$theirs" ] || { log "the digests differ"; return 1; }
    OURS=("${PIN[@]}" "$WINE_LOADER" "$BIN/gather_bench.exe" md5 "$(winpath "$file")")
    THEIRS=("${PIN[@]}" md5sum "$file")
    THEIRS_NAME=md5sum
    OURS_TIMES_ITSELF=1
    bench_compare md5 "${1:-7}"
}
