# Packing: Supportal's CreateUploadArchive (its dialog included) against GNU tar in the same
# old GNU format, on one 1 GiB file and on a tree of 5000 small files; the peak memory for a
# 256 MiB and a 1 GiB archive shows whether it stays flat. Sourced by scripts/bench.sh;
# argument: the number of runs of each (3). Ends with the 1 GiB ratio.
BENCH_TARGETS="tar_bench"

# median N...: the middle value (the mean of the two middle ones for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# peer_run COMMAND...: runs it pinned; prints its seconds and its peak resident memory in MB.
peer_run() {
    "${PIN[@]}" python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True)
print("%.3f %.1f" % (time.monotonic() - start,
                     resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0))' "$@"
}

# supportal_run LIST: tar_bench's seconds and peak working set per run.
supportal_run() {
    "${PIN[@]}" "$WINE_LOADER" "$BIN/tar_bench.exe" "$(winpath "$1")" "$(winpath "$DATA/out/supportal.tar")" \
        "${2:-1}" </dev/null | tr -d '\r' | tee -a "$DATA/supportal.log" | sed -n 's/^run [0-9]*: \([0-9.]*\) s, status 0,.*peak working set \([0-9.]*\) MB$/\1 \2/p'
}

run_bench() {
    local runs=${1:-3}
    DATA=$BUILD/bench-data/tar
    mkdir -p "$DATA/out"
    : > "$DATA/supportal.log"
    log "preparing the data in $DATA (once)"
    [ -f "$DATA/big.bin" ] || head -c 1G /dev/urandom > "$DATA/big.bin"
    [ -f "$DATA/quarter.bin" ] || head -c 256M /dev/urandom > "$DATA/quarter.bin"
    if [ ! -f "$DATA/tree/.made" ]; then
        python3 - "$DATA/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(7)
for i in range(5000):
    folder = os.path.join(root, "dir%02d" % (i % 50))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%04d.log" % i), "wb") as f:
        f.write(os.urandom(random.randint(0, 16384)))
open(os.path.join(root, ".made"), "w").close()
PY
    fi
    # The same files for both: Windows paths for Supportal (Z: is the Unix root), relative
    # names for tar.
    (cd "$DATA/tree" && find . -name '*.log' | sort | sed 's|^\./||') > "$DATA/tree.names"
    sed "s|^|Z:$DATA/tree/|; s|/|\\\\|g" "$DATA/tree.names" > "$DATA/tree.list"
    printf 'Z:%s\n' "$DATA/big.bin" | sed 's|/|\\|g' > "$DATA/big.list"
    printf 'Z:%s\n' "$DATA/quarter.bin" | sed 's|/|\\|g' > "$DATA/quarter.list"
    # Into the page cache, for both alike.
    find "$DATA/tree" -type f -exec cat {} + >/dev/null
    cat "$DATA/big.bin" "$DATA/quarter.bin" >/dev/null

    local s_big=() t_big=() s_tree=() t_tree=() line
    for _ in $(seq "$runs"); do
        line=$(supportal_run "$DATA/big.list"); s_big+=("${line% *}"); s_big_mem=${line#* }
        rm -f "$DATA/out/supportal.tar"
        line=$(peer_run tar --format=oldgnu -cf "$DATA/out/tar.tar" -C "$DATA" big.bin); t_big+=("${line% *}"); t_big_mem=${line#* }
        rm -f "$DATA/out/tar.tar"
        line=$(supportal_run "$DATA/tree.list"); s_tree+=("${line% *}")
        rm -f "$DATA/out/supportal.tar"
        line=$(peer_run tar --format=oldgnu -cf "$DATA/out/tar.tar" -C "$DATA/tree" -T "$DATA/tree.names"); t_tree+=("${line% *}")
        rm -f "$DATA/out/tar.tar"
    done
    line=$(supportal_run "$DATA/quarter.list"); s_quarter_mem=${line#* }
    rm -f "$DATA/out/supportal.tar"
    line=$(peer_run tar --format=oldgnu -cf "$DATA/out/tar.tar" -C "$DATA" quarter.bin); t_quarter_mem=${line#* }
    rm -f "$DATA/out/tar.tar"

    local msb mtb mst mtt
    msb=$(median "${s_big[@]}"); mtb=$(median "${t_big[@]}")
    mst=$(median "${s_tree[@]}"); mtt=$(median "${t_tree[@]}")
    echo "1 GiB file, $runs runs:   Supportal ${s_big[*]} s (median $msb), tar ${t_big[*]} s (median $mtb)"
    echo "5000 files, $runs runs:   Supportal ${s_tree[*]} s (median $mst), tar ${t_tree[*]} s (median $mtt)"
    echo "peak memory (MB):        Supportal 256 MiB archive $s_quarter_mem, 1 GiB archive $s_big_mem;" \
         "tar $t_quarter_mem and $t_big_mem"
    echo "5000 files ratio $(awk -v a="$mst" -v b="$mtt" 'BEGIN {printf "%.2f", a / b}') (target at most 2.5)"
    echo "1 GiB ratio $(awk -v a="$msb" -v b="$mtb" 'BEGIN {printf "%.2f", a / b}') (target at most 1.3)"
    echo "tar ratio $(awk -v a="$msb" -v b="$mtb" 'BEGIN {printf "%.2f", a / b}')"
}
