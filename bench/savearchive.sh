# Save to File: packing the main job's fixture (20 files, 256 MiB together) into an archive file
# with its SHA-256 computed as it is written, its dialog included, then the checksum file beside
# it; against the same by hand: `tar -cf F <files> && sha256sum F > F.sha256` (two passes over
# the bytes). Sourced by scripts/bench.sh; argument: the number of runs of each (5).
BENCH_TARGETS="savearchive_bench"

run_bench() {
    local runs=${1:-5}
    local data=$BUILD/bench-data/mainjob
    mkdir -p "$data/files" "$data/saved"
    make_mainjob_fixture "$data/files"
    local names=() f
    for f in "$data"/files/client-*.log; do names+=("$(basename "$f")"); done
    (cd "$data/files" && printf '%s\n' "${names[@]}") | sed "s|^|Z:$data/files/|; s|/|\\\\|g" > "$data/saved/list"
    cat "$data"/files/client-*.log >/dev/null   # into the page cache, for both alike

    local ours=() theirs=() i line start
    for i in $(seq "$runs"); do
        rm -f "$data/saved/supportal.tar" "$data/saved/supportal.tar.sha256"
        line=$("${PIN[@]}" "$WINE_LOADER" "$BIN/savearchive_bench.exe" "$(winpath "$data/saved/list")" \
            "$(winpath "$data/saved/supportal.tar")" 1 </dev/null | tr -d '\r' | grep '^run ')
        echo "  Supportal: $line"
        ours+=("$(echo "$line" | sed -n 's/^run 1: \([0-9.]*\) s, status 0,.*/\1/p')")
        [ -n "${ours[-1]}" ] || { echo "Save to File failed: $line"; return 1; }

        rm -f "$data/saved/peer.tar" "$data/saved/peer.tar.sha256"
        start=$(date +%s.%N)
        (cd "$data/files" && "${PIN[@]}" tar -cf "$data/saved/peer.tar" "${names[@]}") \
            && (cd "$data/saved" && "${PIN[@]}" sha256sum peer.tar > peer.tar.sha256)
        theirs+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')")
        echo "  tar -cf && sha256sum: run $i: ${theirs[-1]} s"
    done
    # Both checksum files verify their archives.
    (cd "$data/saved" && sha256sum -c --quiet supportal.tar.sha256 peer.tar.sha256) || return 1
    rm -f "$data/saved"/*.tar

    local mo mt
    mo=$(median "${ours[@]}"); mt=$(median "${theirs[@]}")
    echo "20 files, 256 MiB, $runs runs: Save to File (pack and checksum) median $mo s," \
         "tar -cf then sha256sum median $mt s (target: ratio at most 1.0)"
    echo "savearchive ratio $(awk -v a="$mo" -v b="$mt" 'BEGIN {printf "%.2f", a / b}')"
}
