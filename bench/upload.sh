# Upload: a 256 MiB archive sent by Supportal's upload dialog against curl -F sending the same
# file, both to the reference receiver on the loopback (keeping only the MD5 of what arrives).
# Sourced by scripts/bench.sh; argument: the number of runs of each (5).
BENCH_TARGETS="upload_bench"

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

run_bench() {
    local runs=${1:-5}
    local data=$BUILD/bench-data/upload
    rm -rf "$data/received"
    mkdir -p "$data"
    [ -f "$data/archive.tar" ] || head -c 256M /dev/urandom > "$data/archive.tar"
    cat "$data/archive.tar" >/dev/null

    # The receiver on the other CPU; stopped whatever happens.
    trap 'stop_receiver; stop_session' EXIT
    RECEIVER_PIN=()
    [ ${#PIN[@]} -gt 0 ] && RECEIVER_PIN=(taskset -c 1)
    start_receiver "$data" --digest-only --lifetime 3600
    local url=$RECEIVER_URL

    local supportal=() peer=() line start reply
    while read -r line; do
        echo "  Supportal: $line"
        supportal+=("$(echo "$line" | sed -n 's/^run [0-9]*: \([0-9.]*\) s, Upload complete\.$/\1/p')")
    done < <("${PIN[@]}" "$WINE_LOADER" "$BIN/upload_bench.exe" "$url" "$(winpath "$data/archive.tar")" "$runs" </dev/null | tr -d '\r')
    for i in $(seq "$runs"); do
        start=$(date +%s.%N)
        reply=$("${PIN[@]}" curl -s -H 'Username: bench' -H 'Password: bench' -H 'Entity: 1' \
            -F "file=@$data/archive.tar;type=application/tar" "$url/SupportalServlet")
        peer+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')")
        echo "  curl: run $i: ${peer[-1]} s, $(printf '%q' "$reply")"
    done
    stop_receiver

    local ms mp
    ms=$(median "${supportal[@]}"); mp=$(median "${peer[@]}")
    echo "256 MiB, $runs runs: Supportal median $ms s, curl -F median $mp s (target: ratio at most 1.1)"
    echo "upload ratio $(awk -v a="$ms" -v b="$mp" 'BEGIN {printf "%.2f", a / b}')"
}
