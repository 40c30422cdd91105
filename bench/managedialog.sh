# How long the Manage Scanner Device Drivers dialog keeps a message waiting while it finds its
# models' driver and device statuses, over an INF store of 1000 files and 5000 device keys in
# the control set SetupAPI reads. A helper thread sends the dialog a message every 10 ms from
# the moment it is up until its first refresh has filled every status cell and 4.5 s more (two
# device refreshes); the longest answer counts. Beside it, the same template with the statuses
# computed on the dialog's own thread, as the dialog did before its worker. The closing ratio is
# the program's dialog's longest answer over 100 ms (at most 100 ms is the aim).
# Sourced by scripts/bench.sh; argument: the runs of each (3), alternated.
BENCH_TARGETS="managedialog_bench"

run_bench() {
    local runs=${1:-3}
    plant_driver_fixture 1000 CurrentControlSet

    # measure MODE: one run; prints "LONGEST FILLED" in milliseconds.
    measure() {
        local output
        output=$("${PIN[@]}" "$WINE_LOADER" "$BIN/managedialog_bench.exe" "$1" </dev/null | tr -d '\r') \
            || { log "managedialog_bench $1 failed: $output"; return 1; }
        printf '%s %s\n' "$(printf '%s\n' "$output" | sed -n 's/^longest-answer-ms //p')" \
            "$(printf '%s\n' "$output" | sed -n 's/^filled-ms //p')"
    }
    local worker=() before=() i line
    for ((i = 1; i <= runs; i++)); do
        line=$(measure dialog)
        echo "run $i, dialog with worker: longest answer ${line% *} ms, statuses filled after ${line#* } ms"
        worker+=("${line% *}")
        line=$(measure before)
        echo "run $i, statuses on the dialog's thread (before): longest answer ${line% *} ms, statuses filled after ${line#* } ms"
        before+=("${line% *}")
    done
    local a b
    a=$(median "${worker[@]}")
    b=$(median "${before[@]}")
    echo "dialog with worker: longest answer $a ms (median of $runs runs)"
    echo "statuses on the dialog's thread (before): longest answer $b ms (median of $runs runs)"
    awk -v a="$a" 'BEGIN { printf "managedialog ratio %.3f\n", a / 100 }'
}
