# The main job: from pressing Send in the real Supportal.exe until the upload dialog reads
# "Upload complete." for a selection of 20 files of 256 MiB together (packing into the archive,
# then the upload), against the same two steps by hand: GNU tar writing the archive to a file,
# then curl -F @file sending it, both to the reference receiver on the loopback (keeping only
# the MD5 of what arrives). GNU tar piped into curl -F stays in the output for comparison.
# Sourced by scripts/bench.sh; argument: the number of runs of each (5).
BENCH_TARGETS="mainjob_bench Supportal"

run_bench() {
    local runs=${1:-5}
    local data=$BUILD/bench-data/mainjob
    rm -rf "$data/received"
    mkdir -p "$data/files"
    make_mainjob_fixture "$data/files"
    local names=()
    for f in "$data"/files/client-*.log; do names+=("$(basename "$f")"); done
    cat "$data"/files/client-*.log >/dev/null

    # The receiver on the other CPU; stopped whatever happens.
    trap 'stop_receiver; stop_session' EXIT
    RECEIVER_PIN=()
    [ ${#PIN[@]} -gt 0 ] && RECEIVER_PIN=(taskset -c 1)
    start_receiver "$data" --digest-only --lifetime 3600
    local url=$RECEIVER_URL
    "$WINE_LOADER" reg add 'HKLM\Software\Velmora Imaging\Duvozo Zurorar Idirova' /v WebServicesUrl /d "$url" /f \
        </dev/null >/dev/null 2>&1
    "$WINE_LOADER" reg add 'HKCU\Software\Velmora Imaging\Duvozo Zurorar Idirova' /v LastAuthUsername /d bench /f \
        </dev/null >/dev/null 2>&1
    "$WINE_LOADER" reg add 'HKCU\Software\Velmora Imaging\Duvozo Zurorar Idirova' /v LastAuthLocation /d 1 /f \
        </dev/null >/dev/null 2>&1

    # Supportal: all runs in one program session, alternating with curl is not possible inside
    # it, so its runs come first; the page cache holds the files for both.
    local supportal=() peer=() line start reply
    "${PIN[@]}" "$WINE_LOADER" "$BIN/mainjob_bench.exe" "$(winpath "$data/files")" "${names[@]}" "$runs" \
        </dev/null >"$data/supportal.log" 2>&1 || { cat "$data/supportal.log"; return 1; }
    while read -r line; do
        case $line in
            run*) supportal+=("$(echo "$line" | sed -n 's/^run [0-9]*: \([0-9.]*\) s, Upload complete\.$/\1/p')") ;;
            chosen*) ;;
            *) continue ;;   # Wine's own notes
        esac
        echo "  Supportal: $line"
    done < <(tr -d '\r' <"$data/supportal.log")
    for i in $(seq "$runs"); do
        start=$(date +%s.%N)
        reply=$(cd "$data/files" && "${PIN[@]}" tar -cf - "${names[@]}" | "${PIN[@]}" curl -s -H 'Username: bench' \
            -H 'Password: bench' -H 'Entity: 1' -F "file=@-;type=application/tar;filename=SupportalUpload.tar" \
            "$url/SupportalServlet")
        peer+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')")
        echo "  tar | curl -F: run $i: ${peer[-1]} s, $(printf '%q' "$reply")"
    done
    # The fair peer (the ratio's): like Supportal, pack into a file, then send the file. (curl
    # reads a pipe in small pieces and sends it chunked, which the piped form above shows.)
    local staged=()
    for i in $(seq "$runs"); do
        start=$(date +%s.%N)
        (cd "$data/files" && "${PIN[@]}" tar -cf "$data/staged.tar" "${names[@]}")
        reply=$("${PIN[@]}" curl -s -H 'Username: bench' -H 'Password: bench' -H 'Entity: 1' \
            -F "file=@$data/staged.tar;type=application/tar" "$url/SupportalServlet")
        staged+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')")
        rm -f "$data/staged.tar"
        echo "  tar to a file, then curl -F @file: run $i: ${staged[-1]} s, $(printf '%q' "$reply")"
    done
    stop_receiver

    local ms mp
    ms=$(median "${supportal[@]}"); mp=$(median "${staged[@]}")
    echo "20 files, 256 MiB, $runs runs: Supportal (Send to \"Upload complete.\") median $ms s," \
         "tar to a file, then curl -F @file, median $mp s (target: ratio at most 1.0)"
    echo "for comparison: tar | curl -F median $(median "${peer[@]}") s"
    echo "mainjob ratio $(awk -v a="$ms" -v b="$mp" 'BEGIN {printf "%.2f", a / b}')"
}
