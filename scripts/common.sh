# Shared by the run, test, screenshot and benchmark scripts: installs what is missing,
# chooses the Wine that can run here, builds, and starts and stops the Wine session
# (Xvfb, private prefix, persistent wineserver). Sourced, not run.

SUPPORTAL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

log() { printf '== %s\n' "$*" >&2; }

# What every script does first: say where it failed, install what is missing, choose the
# Wine that runs here, and set BUILD, the folder for builds and Wine prefixes.
prepare() {
    trap 'log "failed: line $LINENO: $BASH_COMMAND"' ERR
    BUILD=${SUPPORTAL_BUILD:-$SUPPORTAL_ROOT/build}
    ensure_packages
    choose_wine
}

# Installs the Debian packages whose commands or files are missing.
ensure_packages() {
    local need=()
    command -v cmake >/dev/null || need+=(cmake make)
    command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
    [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
    command -v Xvfb >/dev/null || need+=(xvfb)
    command -v xdotool >/dev/null || need+=(xdotool)
    [ -x /usr/bin/import ] || need+=(imagemagick)
    # The tests check the program's output with these.
    command -v xmllint >/dev/null || need+=(libxml2-utils)
    command -v python3 >/dev/null || need+=(python3)
    # The upload's tests and benchmarks: a test certificate authority, GNU tar reading the
    # archives, curl as the other uploader (and python3 above for the reference receiver).
    command -v openssl >/dev/null || need+=(openssl)
    command -v tar >/dev/null || need+=(tar)
    command -v curl >/dev/null || need+=(curl)
    # The second compiler, which the whole suite's run builds the program with.
    command -v clang++ >/dev/null || need+=(clang)
    [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
    if ! dpkg -s wine32:i386 >/dev/null 2>&1 || ! command -v wine >/dev/null; then
        need+=(wine wine32:i386)
    fi
    [ ${#need[@]} -eq 0 ] && return 0
    log "installing: ${need[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
}

# Where the kernel executes no 32-bit code (IA-32 emulation switched off), 32-bit programs run
# through qemu's user-mode emulation, registered with binfmt_misc. Only qemu 10 runs Wine 8
# (7.2, Debian 12's own, cannot give Wine the address space it reserves), so that one package
# is taken from the backports suite through a private apt configuration, which leaves the
# machine's sources and everything else apt installs as they are.
QEMU_SERIES=10
QEMU_HOME=/opt/supportal-qemu

# Sets RUNS_32BIT to native, emulated or no, and NO_32BIT_REASON when no. A qemu-i386 that is
# registered already is trusted only once a 32-bit Wine program has run through it; another
# one that cannot run it is replaced by ours (ours is never taken away: other runs may be using it).
ensure_32bit_execution() {
    local entry=/proc/sys/fs/binfmt_misc/qemu-i386
    RUNS_32BIT=no
    NO_32BIT_REASON=
    if [ -e "$entry" ] && head -n1 "$entry" | grep -qx enabled; then
        if wine_runs_32bit; then
            RUNS_32BIT=emulated
        elif grep -qx "interpreter $QEMU_HOME/.*" "$entry"; then
            NO_32BIT_REASON="qemu-user $(qemu_version) is registered, but $NO_32BIT_REASON"
        else
            log "the registered qemu-i386 ($(sed -n "s/^interpreter //p" "$entry")) cannot run 32-bit Wine ($NO_32BIT_REASON): replacing it"
            if echo -1 >"$entry"; then
                register_qemu_i386 && wine_runs_32bit && RUNS_32BIT=emulated
            else
                NO_32BIT_REASON="the registered qemu-i386 cannot run 32-bit Wine and cannot be removed"
            fi
        fi
    elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
        RUNS_32BIT=native
        return 0
    else
        register_qemu_i386 && wine_runs_32bit && RUNS_32BIT=emulated
    fi
    if [ "$RUNS_32BIT" = emulated ]; then
        log "this kernel runs no 32-bit code: 32-bit programs run through qemu-i386 user-mode emulation ($(qemu_version))"
    fi
}

# Whether a 32-bit Windows program runs under the 32-bit Wine here: cmd.exe in a small 32-bit
# prefix kept for this check (made once; booting it is the first part of the check). Sets
# NO_32BIT_REASON when not.
wine_runs_32bit() {
    local probe=$BUILD/wine-i686/probe
    # Output to a file: the services Wine starts keep a pipe open until their wineserver ends.
    local output=$BUILD/wine-i686/probe.log
    mkdir -p "$BUILD/wine-i686"
    if [ ! -f "$probe/.ready" ]; then
        remove_prefix "$probe"
        mkdir -p "$probe"
        if ! WINEPREFIX=$probe WINEARCH=win32 WINEDEBUG=-all /usr/lib/wine/wine wineboot -u </dev/null >"$output" 2>&1; then
            NO_32BIT_REASON="a 32-bit Wine prefix cannot be made: $(tail -n1 "$output")"
            WINEPREFIX=$probe wineserver -k >/dev/null 2>&1 || true
            return 1
        fi
        touch "$probe/.ready"
    fi
    WINEPREFIX=$probe WINEDEBUG=-all timeout 900 /usr/lib/wine/wine cmd /c echo supportal-32-bit </dev/null >"$output" 2>&1 || true
    WINEPREFIX=$probe wineserver -k >/dev/null 2>&1 || true
    if ! grep -q 'supportal-32-bit' "$output"; then
        NO_32BIT_REASON="a 32-bit Wine program does not run: $(tail -n1 "$output")"
        rm -f "$probe/.ready"
        return 1
    fi
}

qemu_version() {
    local interpreter
    interpreter=$(sed -n 's/^interpreter //p' /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null)
    # Called by its binfmt name, qemu takes its first argument for a program: ask the binary.
    interpreter=$(readlink -f "${interpreter:-$QEMU_HOME/usr/bin/qemu-i386}")
    "$interpreter" --version 2>/dev/null | sed -n '1s/ (.*//p'
}

# Fetches qemu-user of the pinned series once into QEMU_HOME and registers its i386
# interpreter with the package's own binfmt line (flags OPF: the interpreter is opened now,
# so the registration outlives the files). An existing registration is kept.
register_qemu_i386() {
    local misc=/proc/sys/fs/binfmt_misc
    if ! mountpoint -q "$misc"; then
        mount -t binfmt_misc binfmt_misc "$misc" || { NO_32BIT_REASON="binfmt_misc cannot be mounted"; return 1; }
    fi
    [ -e "$misc/qemu-i386" ] && return 0
    if [ ! -x "$QEMU_HOME/usr/bin/qemu-i386" ]; then
        log "installing qemu-user $QEMU_SERIES.x from the backports suite (32-bit emulation)"
        local apt_dir="$QEMU_HOME.apt" codename version
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        rm -rf "$apt_dir" && mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        echo "deb http://deb.debian.org/debian $codename-backports main" >"$apt_dir/sources.list"
        local apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User=root)
        apt-get -qq "${apt_private[@]}" update \
            || { NO_32BIT_REASON="the suite $codename-backports cannot be reached"; return 1; }
        version=$(apt-cache "${apt_private[@]}" madison qemu-user \
            | awk -v s="1:$QEMU_SERIES." '$3 ~ "^" s {print $3; exit}')
        [ -n "$version" ] || { NO_32BIT_REASON="no qemu-user $QEMU_SERIES.x in $codename-backports"; return 1; }
        (cd "$apt_dir" && apt-get -qq "${apt_private[@]}" download "qemu-user=$version") \
            || { NO_32BIT_REASON="qemu-user $version cannot be downloaded"; return 1; }
        rm -rf "$QEMU_HOME.new" && mkdir -p "$QEMU_HOME.new"
        dpkg-deb -x "$apt_dir"/qemu-user_*.deb "$QEMU_HOME.new" \
            || { NO_32BIT_REASON="qemu-user $version cannot be unpacked"; return 1; }
        rm -rf "$QEMU_HOME" "$apt_dir" && mv "$QEMU_HOME.new" "$QEMU_HOME"
    fi
    # The package's line names its interpreter under /usr/libexec: point it at ours.
    sed "s#:/usr/libexec/qemu-binfmt/#:$QEMU_HOME/usr/libexec/qemu-binfmt/#" \
        "$QEMU_HOME/usr/share/qemu/binfmt.d/qemu-i386.conf" >"$misc/register" \
        || { NO_32BIT_REASON="binfmt_misc refuses the qemu-i386 registration"; return 1; }
}

# Sets WINE_ARCH (i686 or x86_64) and WINE_LOADER. The program is 32-bit and its tests run
# 32-bit, natively or emulated. Where 32-bit code cannot be run, the command fails saying why,
# unless SUPPORTAL_WINE_ARCH=x86_64 asks for the x86_64 build under wine64 (never under CI).
# Pins the locale, on which the ANSI code page of Wine's programs depends.
choose_wine() {
    case ${SUPPORTAL_WINE_ARCH:-} in
        ''|i686|x86_64) ;;
        *) log "SUPPORTAL_WINE_ARCH must be i686 or x86_64, not \"$SUPPORTAL_WINE_ARCH\""; exit 2 ;;
    esac
    WINE_ARCH=${SUPPORTAL_WINE_ARCH:-i686}
    RUNS_32BIT=unchecked
    if [ "${CI:-}" = true ] || [ "$WINE_ARCH" = i686 ]; then
        ensure_32bit_execution
        if [ "$RUNS_32BIT" = no ]; then
            log "no 32-bit execution on this machine: $NO_32BIT_REASON"
            exit 1
        fi
    fi
    if [ "$WINE_ARCH" = i686 ]; then
        WINE_LOADER=/usr/lib/wine/wine
        export WINEARCH=win32
    else
        WINE_LOADER=/usr/lib/wine/wine64
        export WINEARCH=win64
    fi
    export SUPPORTAL_WINE=$WINE_LOADER
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    # C.UTF-8 exists on every Debian system and gives Wine's programs the locale en-US, whose ANSI
    # code page is Windows-1252.
    export LC_ALL=C.UTF-8 LANG=C.UTF-8
    unset LANGUAGE
    # Only the runs that exist to prove a case promise what it needs (tests/support/run_promises.h).
    unset SUPPORTAL_EXPECT_WOW64 SUPPORTAL_EXPECT_EXACT_FAULTS
    unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY no_proxy NO_PROXY
}

# configure_and_build BUILD_DIR TOOLCHAIN [cmake options...]
# Builds everything, or only the targets named in BUILD_TARGETS. TOOLCHAIN names a file of
# cmake/: an architecture alone (i686, x86_64) is MinGW-w64's GCC for it, "clang-i686" Clang.
configure_and_build() {
    local dir=$1 toolchain=$2
    shift 2
    case $toolchain in *-*) ;; *) toolchain=mingw-$toolchain ;; esac
    cmake -S "$SUPPORTAL_ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$SUPPORTAL_ROOT/cmake/$toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    local targets=()
    for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
    cmake --build "$dir" -j"$(nproc)" "${targets[@]}" -- --no-print-directory >/dev/null \
        || cmake --build "$dir" -j1 "${targets[@]}"   # again, to show the errors
}

# Starts a private X server on a free display and points DISPLAY at it.
start_xvfb() {
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && return 0
        sleep 0.1
    done
    log "Xvfb did not start"
    return 1
}

# make_prefix DIR: a fresh Wine prefix at DIR, copied from the template beside it (one per
# folder, shared by the test, run, benchmark and screenshot prefixes), which is made once
# (wineboot takes a while) with the settings the program and its tests rely on.
make_prefix() {
    local prefix=$1 template
    template=$(dirname "$1")/template
    if [ ! -f "$template/.ready-2" ]; then
        log "creating the Wine prefix template (once)"
        unmount_below "$template"
        rm -rf "$template"
        mkdir -p "$(dirname "$template")"
        WINEPREFIX=$template "$WINE_LOADER" wineboot -u </dev/null >/dev/null 2>&1
        # Without a window manager Wine waits 2 s for every hidden window unless it manages
        # the windows itself; it then also draws the captions.
        WINEPREFIX=$template "$WINE_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' \
            /v Managed /d N /f </dev/null >/dev/null 2>&1
        # A program that faults ends at once with its exception code, its backtrace printed,
        # instead of waiting in Wine's crash dialog until the test's time runs out.
        WINEPREFIX=$template "$WINE_LOADER" reg add 'HKCU\Software\Wine\WineDbg' \
            /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
        WINEPREFIX=$template wineserver -w
        touch "$template/.ready-2"
    fi
    unmount_below "$prefix"
    rm -rf "$prefix"
    cp -a "$template" "$prefix"
    # Wine makes the user's shell folders (the Desktop, Documents, ...) links to the Linux home;
    # on Windows they are folders of their own, and the program refuses to save into a folder
    # reached through a link when it cannot act as the user. Each prefix gets real ones.
    local folder
    for folder in "$prefix"/drive_c/users/*/*; do
        if [ -L "$folder" ] && [ -d "$folder" ]; then
            rm -f "$folder" && mkdir "$folder"
        fi
    done
    export WINEPREFIX=$prefix
}

# Starts a persistent wineserver and boots the prefix with every output detached: the
# services it starts inherit the output handles, and a reader would wait for them forever.
start_wine() {
    wineserver -p </dev/null >/dev/null 2>&1
    "$WINE_LOADER" wineboot </dev/null >/dev/null 2>&1
}

# start_receiver FOLDER [OPTIONS...]: the reference receiver (scripts/receiver.py) on a free
# loopback port, storing into FOLDER/received, its log in FOLDER/receiver.log, run through the
# command in the array RECEIVER_PIN when that is set; sets RECEIVER_PID and RECEIVER_URL.
start_receiver() {
    local folder=$1
    shift
    mkdir -p "$folder"
    rm -f "$folder/receiver.port"
    ${RECEIVER_PIN[@]+"${RECEIVER_PIN[@]}"} python3 "$SUPPORTAL_ROOT/scripts/receiver.py" --store "$folder/received" \
        --port-file "$folder/receiver.port" "$@" </dev/null >"$folder/receiver.log" 2>&1 &
    RECEIVER_PID=$!
    for _ in $(seq 200); do [ -s "$folder/receiver.port" ] && break; sleep 0.05; done
    if [ ! -s "$folder/receiver.port" ]; then
        log "the receiver did not start: $(cat "$folder/receiver.log")"
        return 1
    fi
    RECEIVER_URL="http://127.0.0.1:$(cat "$folder/receiver.port")"
}

stop_receiver() {
    if [ -n "${RECEIVER_PID:-}" ]; then
        kill "$RECEIVER_PID" 2>/dev/null || true
        wait "$RECEIVER_PID" 2>/dev/null || true
        RECEIVER_PID=
    fi
}

# The Wine sessions that the test runs started (each an Xvfb and a prefix with its wineserver),
# stopped and deleted by stop_sessions; the JUnit reports of every CTest run, added up by
# report_test_totals.
SESSION_XVFB_PIDS=()
SESSION_PREFIXES=()

# start_test_session PREFIX_DIR: a private Xvfb, a fresh prefix at PREFIX_DIR and its booted
# wineserver; exports DISPLAY and WINEPREFIX for the commands started after it.
start_test_session() {
    start_xvfb
    make_prefix "$1"
    start_wine
    SESSION_XVFB_PIDS+=("$XVFB_PID")
    SESSION_PREFIXES+=("$WINEPREFIX")
    XVFB_PID=
}

# remove_prefix DIR: stops the prefix's wineserver, waits for it to end, unmounts what lies below
# it and deletes the prefix. A test prefix is a copy of its template, some hundreds of megabytes;
# each run removes its own when it ends, so that the runs of one suite never need room for more
# than one at a time.
remove_prefix() {
    WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$1 wineserver -w >/dev/null 2>&1 || true
    unmount_below "$1"
    rm -rf "$1"
}

# unmount_below DIR: unmounts every mount at or below DIR, the last mounted first. A case killed
# by its time limit can leave a file system mounted inside its prefix (a small tmpfs over a
# folder, to fill it up); the prefix could then not be deleted.
unmount_below() {
    local point
    while IFS= read -r -d '' point; do
        log "unmounting $point, left mounted by a test"
        umount -l "$point"
    done < <(python3 -c '
import os, re, sys
top = os.path.realpath(sys.argv[1]).rstrip("/")
points = []
with open("/proc/self/mountinfo") as mountinfo:
    for line in mountinfo:
        point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split(" ")[4])
        if point == top or point.startswith(top + "/"):
            points.append(point)
for point in reversed(points):
    sys.stdout.write(point + "\0")
' "$1")
}

stop_sessions() {
    local prefix pid
    for prefix in ${SESSION_PREFIXES[@]+"${SESSION_PREFIXES[@]}"}; do
        remove_prefix "$prefix"
    done
    for pid in ${SESSION_XVFB_PIDS[@]+"${SESSION_XVFB_PIDS[@]}"}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    SESSION_PREFIXES=()
    SESSION_XVFB_PIDS=()
}

test_results() { echo "$BUILD/test-results"; }

# check_test_options [ctest options...]: refuses the CTest options that would undo how the runs
# choose their cases (each run passes CTest the numbers of its own cases, which the user's -R, -E,
# -L and -LE then narrow).
check_test_options() {
    local option
    for option in "$@"; do
        case $option in
            -I|-I*|--tests-information|--tests-information=*|-U|--union)
                log "$option cannot be given: the runs choose their cases by number; narrow them with -R, -E, -L or -LE"
                return 2 ;;
        esac
    done
}

# select_tests BUILD_DIR PATTERN [ctest options...]: prints, in one line, the CTest -I numbers
# (given with the same options) of the build's tests whose names match PATTERN (every test when it
# is empty) and that the options select. Listing them runs the discovery of the test programs that changed (under Wine: call it
# inside a session); fails, saying why, when a program cannot list its cases.
select_tests() {
    local dir=$1 pattern=$2 listing status=0
    shift 2
    listing=$(mktemp -d)
    ctest --test-dir "$dir" --show-only=json-v1 >"$listing/all.json" 2>"$listing/errors" || status=$?
    if [ "$status" -ne 0 ] || grep -q 'Error' "$listing/errors"; then
        log "the test programs of $dir cannot list their cases (CTest status $status):"
        cat "$listing/errors" >&2
        rm -rf "$listing"
        return 1
    fi
    ctest --test-dir "$dir" --show-only=json-v1 ${pattern:+-R "$pattern"} >"$listing/pattern.json" \
        && ctest --test-dir "$dir" --show-only=json-v1 "$@" >"$listing/options.json" || status=$?
    [ "$status" -eq 0 ] && python3 -c '
import json, sys
def names(path):
    return [test["name"] for test in json.load(open(path))["tests"]]
# With -R, -E, -L or -LE, CTest counts the numbers of -I among the tests those select.
wanted = set(names(sys.argv[1]))
print(" ".join(str(number) for number, name in enumerate(names(sys.argv[2]), 1) if name in wanted))
' "$listing/pattern.json" "$listing/options.json" || status=$?
    rm -rf "$listing"
    return $status
}

# test_programs BUILD_DIR PATTERN [ctest options...]: the names of the test programs (their CMake
# targets) that hold the build's tests matching PATTERN and the options, in one line. Reads the
# lists the test programs wrote when they were last discovered.
test_programs() {
    local dir=$1 selected
    selected=$(select_tests "$@") || return 1
    [ -n "$selected" ] || return 0
    shift 2
    ctest --test-dir "$dir" --show-only=json-v1 "$@" | python3 -c '
import json, os, sys
numbers = {int(n) for n in sys.argv[1].split()}
programs = set()
for number, test in enumerate(json.load(sys.stdin)["tests"], 1):
    if number in numbers:
        programs.update(os.path.basename(part)[:-4] for part in test["command"] if part.endswith(".exe"))
print(" ".join(sorted(programs)))
' "$selected"
}

# Every CTest run: each case with a time limit, the run red when it finds no test at all.
ctest_run() {
    ctest --output-on-failure --timeout 120 "$@" --no-tests=error
}

# run_sharded_tests BUILD_DIR SHARDS [ctest options...]: CTest over the build's tests that the
# options select, dealt by test number into at most SHARDS runs side by side, each in a Wine
# session of its own, so that no two cases ever share a registry, a work folder, a clipboard or a
# focus. Each run's output is shown whole when it ends. Fails when nothing is selected.
run_sharded_tests() {
    local dir=$1 shards=$2 n status=0
    shift 2
    local results selected
    results=$(test_results)
    rm -rf "$results"
    mkdir -p "$results"
    start_test_session "$BUILD/wine-$WINE_ARCH/prefix1"
    # The test programs list their cases when CTest first reads them: once, before the runs that
    # would otherwise write the same lists at once.
    selected=$(select_tests "$dir" '' "$@") || return 1
    local numbers=($selected)
    if [ ${#numbers[@]} -eq 0 ]; then
        log "no test of $dir is selected${*:+ by: $*}"
        return 1
    fi
    [ "$shards" -le ${#numbers[@]} ] || shards=${#numbers[@]}
    local pids=()
    for n in $(seq "$shards"); do
        [ "$n" = 1 ] || start_test_session "$BUILD/wine-$WINE_ARCH/prefix$n"
        local list=0,0,0 i
        for ((i = n - 1; i < ${#numbers[@]}; i += shards)); do list+=",${numbers[$i]}"; done
        ctest_run --test-dir "$dir" "$@" -I "$list" --output-junit "$results/run$n.xml" \
            >"$results/run$n.log" 2>&1 &
        pids+=($!)
    done
    for n in $(seq "$shards"); do
        wait "${pids[$((n - 1))]}" || status=$?
        log "tests, session $n of $shards:"
        cat "$results/run$n.log"
    done
    return $status
}

# The runs after the main one that this invocation left out, three entries each (the run's name,
# the pattern of its cases, why it was left out), so that the closing totals can name a skip it
# would have proven.
LEFT_OUT_RUNS=()

# run_selected NAME BUILD_DIR PATTERN [ctest options...]: one CTest run, inside the session already
# started, of the build's tests that match PATTERN and the user's options, with its JUnit report
# as NAME.xml. PATTERN matching no test fails; the options selecting none of its tests leaves the
# run out, saying so in one line (only the user's options can do that).
run_selected() {
    local name=$1 dir=$2 pattern=$3 selected status=0
    shift 3
    selected=$(select_tests "$dir" "$pattern" "$@") || return 1
    if [ -z "$selected" ]; then
        if [ -z "$(select_tests "$dir" "$pattern")" ]; then
            log "$name run: no test of $dir matches $pattern"
            return 1
        fi
        log "$name run left out: the options ($*) select none of its cases"
        return 0
    fi
    ctest_run --test-dir "$dir" "$@" -I "0,0,0,${selected// /,}" \
        --output-junit "$(test_results)/$name.xml" || status=$?
    return $status
}

# The tests that touch file-system and registry redirection: driver files and keys, the
# directory report, the installed-programs merge and the registry dump.
WOW64_TESTS='Wow64|DirReportTest|ApplicationReportTest|RegistryExportTest.MachineWide'

# run_wow64_tests BUILD_DIR [ctest options...]: the WOW64 run, narrowed by the user's options. Runs
# the 32-bit tests that touch redirection inside a 64-bit prefix, where the 32-bit loader runs
# them under WOW64 (a real SysWOW64, Sysnative and Wow6432Node), and tells them so
# (SUPPORTAL_EXPECT_WOW64): there they assert WOW64 instead of skipping. Only where this machine
# runs 32-bit code, natively or emulated; left out, saying so, where SUPPORTAL_WINE_ARCH=x86_64
# skipped the check for it.
run_wow64_tests() {
    local dir=$1
    shift
    if [ "$RUNS_32BIT" != native ] && [ "$RUNS_32BIT" != emulated ]; then
        log "WOW64 run left out: SUPPORTAL_WINE_ARCH=$WINE_ARCH (its cases' skips are reported as not proven)"
        LEFT_OUT_RUNS+=(WOW64 "$WOW64_TESTS" "SUPPORTAL_WINE_ARCH=$WINE_ARCH")
        return 0
    fi
    log "WOW64 run: the 32-bit tests that touch redirection, in a 64-bit prefix"
    local status=0
    (
        export WINEARCH=win64
        WINE_LOADER=/usr/lib/wine/wine64
        trap stop_sessions EXIT
        start_test_session "$BUILD/wine-wow64/prefix"
        export SUPPORTAL_WINE=/usr/lib/wine/wine SUPPORTAL_EXPECT_WOW64=1
        status=0
        run_selected wow64 "$dir" "$WOW64_TESTS" "$@" || status=$?
        stop_sessions
        exit $status
    ) || status=$?
    return $status
}

# The cases that need a memory fault raised with its kind and address, which 32-bit code under
# user-mode emulation cannot have (tests/support/memory_faults.h): they skip there and run again
# in the x86_64 build.
# The grid's hostile-parent cases run here too, where the page heap sees every fault with its
# kind and address. The crash reports' cases run in both: emulated they see the code Wine raises
# there, here the access violation and stack overflow that Windows raises. The password cases
# run in both too, so that a report of the x86_64 build, with its own stack layout, is scanned.
EXACT_FAULT_TESTS='GridHostileParent\.|CrashReportTest|CrashReportPathTest|CrashReportBoundTest|CrashReportWriteTest|CrashReportPasswordTest|AFaultInTheProgramIsReported'

# run_x86_64_fault_tests BUILD_DIR [ctest options...]: the x86_64 build's EXACT_FAULT_TESTS,
# narrowed by the user's options, under wine64 in a session of their own, told that faults are
# exact there (SUPPORTAL_EXPECT_EXACT_FAULTS): they assert them instead of probing.
run_x86_64_fault_tests() {
    local dir=$1 status=0
    shift
    log "x86_64 run: the cases that need exact memory faults, under wine64"
    (
        export WINEARCH=win64
        WINE_LOADER=/usr/lib/wine/wine64
        export SUPPORTAL_WINE=$WINE_LOADER SUPPORTAL_EXPECT_EXACT_FAULTS=1
        trap stop_sessions EXIT
        start_test_session "$BUILD/wine-wow64/prefix-faults"   # 64-bit, from the WOW64 run's template
        status=0
        run_selected x86_64 "$dir" "$EXACT_FAULT_TESTS" "$@" || status=$?
        stop_sessions
        exit $status
    ) || status=$?
    return $status
}

# The cases that may skip in every run of an invocation, three entries each: a regular expression
# for the case's name, one that its skip message must match, and why.
ALLOWED_SKIPS=(
    '^(ArchiveSavingTest|TarWriterTest|MainJobTest|JudgeFreeSpaceTest)\.' '^no tmpfs can be mounted here'
    'a full disk is a small tmpfs, and a machine (a container without the right to mount) may forbid mounting one'
    '^MainJobTest\.ALockedAndAShrinkingFileAreNamedBeforeTheUpload$' '^no system file that reports 4096 bytes here'
    'a file that shrinks while read is a kernel file that reports a page and holds one line; a kernel may have none'
)

# One closing line for all the runs above, from their JUnit reports, and the skips' accounts:
# a case skipped in one run must pass in another run of this invocation or be allowed above
# (with its skip message); the WOW64 and x86_64 runs skip nothing. A skip whose proving run
# was left out (LEFT_OUT_RUNS) is named as not proven. Fails on any other skip.
report_test_totals() {
    python3 - "$(test_results)" ${ALLOWED_SKIPS[@]+"${ALLOWED_SKIPS[@]}"} -- \
        ${LEFT_OUT_RUNS[@]+"${LEFT_OUT_RUNS[@]}"} <<'PY'
import glob, os, re, sys, xml.etree.ElementTree as ET
results = sys.argv[1]
split = sys.argv.index("--")
def triples(entries):
    return [entries[at:at + 3] for at in range(0, len(entries), 3)]
allowed = triples(sys.argv[2:split])
left_out = triples(sys.argv[split + 1:])
runs = {}
for path in sorted(glob.glob(results + "/*.xml")):
    name = os.path.basename(path)[:-4]
    runs.setdefault("main" if name.startswith("run") else name, []).append(path)
passed = failed = skipped = 0
outcomes = {}   # case -> {run: (outcome, output)}
for run, paths in runs.items():
    for path in paths:
        for case in ET.parse(path).getroot().iter("testcase"):
            output = case.findtext("system-out") or ""
            if case.find("failure") is not None or case.find("error") is not None or case.get("status") == "fail":
                outcome = "failed"
                failed += 1
            elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
                outcome = "skipped"
                skipped += 1
            else:
                outcome = "passed"
                passed += 1
            outcomes.setdefault(case.get("name"), {})[run] = (outcome, output)
def skip_message(output):
    found = re.search(r": Skipped\r?\n(.*)", output)
    return found.group(1).strip() if found else "no skip message"
wrong = []
for case, by_run in sorted(outcomes.items()):
    for run, (outcome, output) in sorted(by_run.items()):
        if outcome != "skipped":
            continue
        message = skip_message(output)
        where = f"{case} skipped in the {run} run ({message})"
        if run != "main":
            wrong.append(f"{where}: this run skips nothing")
        elif any(other != run and result == "passed" for other, (result, _) in by_run.items()):
            pass
        elif any(re.search(name, case) and re.search(text, message) for name, text, _ in allowed):
            print(f"suite: allowed skip: {where}")
        elif any(re.search(pattern, case) for _, pattern, _ in left_out):
            run_name, _, why = next(entry for entry in left_out if re.search(entry[1], case))
            print(f"suite: not proven: {where}: the {run_name} run that proves it was left out ({why})")
        else:
            wrong.append(f"{where}: it passes in no other run of this invocation and is not an allowed skip")
for line in wrong:
    print(f"suite: unaccounted skip: {line}")
print(f"suite: {passed} passed, {failed} failed, {skipped} skipped"
      + (f", {len(wrong)} skips unaccounted" if wrong else ""))
sys.exit(1 if wrong else 0)
PY
}

stop_session() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}
