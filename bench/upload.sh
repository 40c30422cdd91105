# Upload: a 256 MiB archive sent by Supportal's upload dialog against curl -F sending the same
# file, both to the reference receiver on the loopback (keeping only the MD5 of what arrives).
# Sourced by scripts/bench.sh; argument: the number of runs of each (5).
BENCH_TARGETS="upload_bench"

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

stop_receiver() {
    if [ -n "${RECEIVER_PID:-}" ]; then
        kill "$RECEIVER_PID" 2>/dev/null || true
        wait "$RECEIVER_PID" 2>/dev/null || true
        RECEIVER_PID=
    fi
}

run_bench() {
    local runs=${1:-5}
    local data=$BUILD/bench-data/upload
    rm -rf "$data/store"
    mkdir -p "$data"
    [ -f "$data/archive.tar" ] || head -c 256M /dev/urandom > "$data/archive.tar"
    cat "$data/archive.tar" >/dev/null

    # The receiver on the other CPU; stopped whatever happens.
    trap 'stop_receiver; stop_session' EXIT
    local cpu=()
    [ ${#PIN[@]} -gt 0 ] && cpu=(taskset -c 1)
    rm -f "$data/port"
    "${cpu[@]}" python3 "$SUPPORTAL_ROOT/scripts/receiver.py" --store "$data/store" --digest-only \
        --port-file "$data/port" --lifetime 3600 >"$data/receiver.log" 2>&1 </dev/null &
    RECEIVER_PID=$!
    for _ in $(seq 200); do [ -s "$data/port" ] && break; sleep 0.05; done
    local url="http://127.0.0.1:$(cat "$data/port")"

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
