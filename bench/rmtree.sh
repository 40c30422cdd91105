# Folder-tree deletion: DeleteFolderTree (through bench/rmtree_tool.cpp) against the command
# prompt's "rmdir /s /q" on identical trees of 5000 files in 50 folders, each a whole Wine
# process run, in alternating order. Sourced by scripts/bench.sh; argument: the number of
# runs (7). Also prints each side on an empty folder: the part of a run that is process start.
BENCH_TARGETS="rmtree_tool"

# make_tree DIR: 50 folders of 100 files (1 to 4 KiB each) below DIR, made on the Unix side.
make_tree() {
    python3 - "$1" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(50):
    folder = os.path.join(root, "folder%02d" % d, "inner")
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.dat" % f), "wb") as out:
            out.write(bytes((d + f + i) % 251 for i in range(1024 * (1 + f % 4))))
PY
}

# timed_run SECONDS_VAR COMMAND...: runs COMMAND pinned, stores its wall time in seconds.
timed_run() {
    local var=$1 start end
    shift
    start=$(date +%s.%N)
    "${PIN[@]}" "$@" </dev/null >/dev/null 2>&1 || log "failed: $*"
    end=$(date +%s.%N)
    printf -v "$var" '%s' "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

run_bench() {
    local runs=${1:-7} base="$WINEPREFIX/drive_c/rmtree-bench" ours=() peer=() ours0=() peer0=() t i
    rm -rf "$base"
    for ((i = 0; i < runs; i++)); do
        make_tree "$base/ours" && make_tree "$base/peer" && mkdir -p "$base/ours-empty" "$base/peer-empty"
        if ((i % 2 == 0)); then
            timed_run t "$WINE_LOADER" "$BIN/rmtree_tool.exe" "$(winpath "$base/ours")"; ours+=("$t")
            timed_run t "$WINE_LOADER" cmd /c rmdir /s /q "$(winpath "$base/peer")"; peer+=("$t")
        else
            timed_run t "$WINE_LOADER" cmd /c rmdir /s /q "$(winpath "$base/peer")"; peer+=("$t")
            timed_run t "$WINE_LOADER" "$BIN/rmtree_tool.exe" "$(winpath "$base/ours")"; ours+=("$t")
        fi
        timed_run t "$WINE_LOADER" "$BIN/rmtree_tool.exe" "$(winpath "$base/ours-empty")"; ours0+=("$t")
        timed_run t "$WINE_LOADER" cmd /c rmdir /s /q "$(winpath "$base/peer-empty")"; peer0+=("$t")
        if [ -e "$base/ours" ] || [ -e "$base/peer" ] || [ -e "$base/ours-empty" ] || [ -e "$base/peer-empty" ]; then
            log "run $i: a tree was not deleted"
            rm -rf "$base"
            return 1
        fi
    done
    rm -rf "$base"
    local mo mp mo0 mp0
    mo=$(median "${ours[@]}"); mp=$(median "${peer[@]}")
    mo0=$(median "${ours0[@]}"); mp0=$(median "${peer0[@]}")
    printf '%-34s %8s %8s\n' "median of $runs runs (s)" "5000" "empty"
    printf '%-34s %8.3f %8.3f\n' "DeleteFolderTree (rmtree_tool)" "$mo" "$mo0"
    printf '%-34s %8.3f %8.3f\n' "cmd /c rmdir /s /q" "$mp" "$mp0"
    awk -v a="$mo" -v b="$mp" 'BEGIN {printf "rmtree ratio %.2f\n", a / b}'
}
