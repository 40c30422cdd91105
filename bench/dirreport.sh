# The driver-file report's scan (sizes, attributes, versions, MD5 digests) over a tree of 5000
# files in 55 folders, against `find | xargs md5sum` over the same tree. Supportal's scan is timed
# inside its program; md5sum's run whole. The tree is made once: files of 1 to 64 KiB, every
# fourth one a program with a version resource, as a driver folder holds.
# Sourced by scripts/bench.sh; argument: the number of timed runs (5).
BENCH_TARGETS="gather_bench version_probe"

make_dir_tree() {
    local tree=$1
    [ -f "$tree/.complete" ] && return 0
    log "making the 5000-file tree"
    rm -rf "$tree"
    python3 - "$tree" "$BIN/version_probe.exe" <<'PYTHON'
import os, random, sys
tree, program = sys.argv[1], open(sys.argv[2], 'rb').read()
rng = random.Random(5000)
folders = [tree] + [os.path.join(tree, 'dir%02d' % i) for i in range(10)]
folders += [os.path.join(f, 'sub%d' % j) for f in folders[1:] for j in range(4)]
for n in range(5000):
    folder = folders[n % len(folders)]
    os.makedirs(folder, exist_ok=True)
    if n % 4 == 0:
        name, data = 'driver%04d.sys' % n, program
    else:
        name, data = 'file%04d.dat' % n, rng.randbytes(rng.randint(1024, 65536))
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
PYTHON
    touch "$tree/.complete"
}

run_bench() {
    local tree=$BUILD/bench-data/dirtree
    make_dir_tree "$tree"
    echo "tree: $(find "$tree" -type f ! -name .complete | wc -l) files, $(du -sm "$tree" | cut -f1) MiB"
    local out=$BUILD/bench-data/DirReport.xml
    OURS=("${PIN[@]}" "$WINE_LOADER" "$BIN/gather_bench.exe" dirreport "$(winpath "$tree")" "$(winpath "$out")")
    THEIRS=("${PIN[@]}" sh -c 'find "$1" -type f ! -name .complete -print0 | xargs -0 md5sum' sh "$tree")
    THEIRS_NAME="find | xargs md5sum"
    OURS_TIMES_ITSELF=1
    bench_compare dirreport "${1:-5}"
    echo "report: $(grep -c '<file ' "$out") file lines"
}
