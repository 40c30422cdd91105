# Collecting one scanner model's driver traces (Teller Scan, as the driver dialog's Annihilate
# does) over a control set holding 5000 device keys and an INF store of 500 files, against what
# a user would run instead: `reg query /s` of the same registry trees and `grep -l` over the
# INF files. Sourced by scripts/bench.sh; argument: the number of timed runs (7).
BENCH_TARGETS="drivertraces_bench"

# median_ms NS...: the median of nanosecond times, in milliseconds.
median_ms() {
    printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1e6 }'
}

run_bench() {
    local runs=${1:-7}
    local inf=$WINEPREFIX/drive_c/windows/inf
    plant_driver_fixture 500

    local collect=("${PIN[@]}" "$WINE_LOADER" "$BIN/drivertraces_bench.exe")
    peer() {
        "${PIN[@]}" "$WINE_LOADER" reg query 'HKLM\SYSTEM\ControlSet001' /s </dev/null >/dev/null 2>&1
        "${PIN[@]}" "$WINE_LOADER" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Reinstall' \
            /s </dev/null >/dev/null 2>&1
        "${PIN[@]}" grep -l -i -F -e 'VID_08B1&PID_0008' -e 'DST_SpA_TS300/350/400ES_1' \
            "$inf"/ts*.?nf "$inf"/oem*.?nf >/dev/null 2>&1 || true
    }
    # One untimed run of each, so that both read from a warm cache.
    echo "Supportal found: $("${collect[@]}" </dev/null | tr -d '\r')"
    peer

    local ours=() theirs=() t0 t1 t2
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "${collect[@]}" </dev/null >/dev/null
        t1=$(date +%s%N)
        peer
        t2=$(date +%s%N)
        ours+=($((t1 - t0)))
        theirs+=($((t2 - t1)))
    done
    local ours_ms theirs_ms
    ours_ms=$(median_ms "${ours[@]}")
    theirs_ms=$(median_ms "${theirs[@]}")
    echo "Supportal trace collection (one process):  median $ours_ms ms over $runs runs"
    echo "reg query /s (2 trees) + grep -l (500 files): median $theirs_ms ms over $runs runs"
    echo "drivertraces ratio $(awk -v a="$ours_ms" -v b="$theirs_ms" 'BEGIN { printf "%.2f", a / b }')"
}
