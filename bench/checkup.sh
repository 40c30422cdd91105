# Check This Computer: the time from the dialog's opening to the last row's answer, against the
# same checks (the repairs' own reads) done one after another by a small program; and the
# dialog's longest answer to a message sent every 10 ms while the checks run (at most 100 ms is
# the aim). The closing ratio is the dialog's time over the reads' time (at most 1.2 is the aim).
# Sourced by scripts/bench.sh; argument: the runs of each (5), alternated.
BENCH_TARGETS="checkup_bench"

run_bench() {
    local runs=${1:-5}
    local dialog=() longest=() reads=() i output value
    for ((i = 1; i <= runs; i++)); do
        output=$("${PIN[@]}" "$WINE_LOADER" "$BIN/checkup_bench.exe" dialog </dev/null | tr -d '\r') \
            || { log "checkup_bench dialog failed: $output"; return 1; }
        value=$(printf '%s\n' "$output" | sed -n 's/^last-answer-ms //p')
        dialog+=("$value")
        longest+=("$(printf '%s\n' "$output" | sed -n 's/^longest-answer-ms //p')")
        echo "run $i, dialog: last row answered after $value ms, longest answer ${longest[-1]} ms"
        output=$("${PIN[@]}" "$WINE_LOADER" "$BIN/checkup_bench.exe" reads </dev/null | tr -d '\r') \
            || { log "checkup_bench reads failed: $output"; return 1; }
        value=$(printf '%s\n' "$output" | sed -n 's/^reads-ms //p')
        reads+=("$value")
        echo "run $i, the checks one after another: $value ms"
    done
    local a b c
    a=$(median "${dialog[@]}")
    b=$(median "${reads[@]}")
    c=$(median "${longest[@]}")
    echo "dialog: last row answered after $a ms (median of $runs runs)"
    echo "the checks one after another: $b ms (median of $runs runs)"
    echo "dialog: longest answer to a message $c ms (median of $runs runs; aim: at most 100 ms)"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "checkup ratio %.3f\n", a / b }'
}
