# Shared by the run, test, screenshot and benchmark scripts: installs what is missing,
# chooses the Wine that can run here, builds, and starts and stops the Wine session
# (Xvfb, private prefix, persistent wineserver). Sourced, not run.

SUPPORTAL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

log() { printf '== %s\n' "$*" >&2; }

# What every script does first: say where it failed, install what is missing, choose the
# Wine that runs here, and set BUILD, the folder for builds and Wine prefixes.
prepare() {
    trap 'log "failed: line $LINENO: $BASH_COMMAND"' ERR
    ensure_packages
    choose_wine
    BUILD=${SUPPORTAL_BUILD:-$SUPPORTAL_ROOT/build}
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

# Sets RUNS_32BIT to native, emulated or no.
ensure_32bit_execution() {
    local entry=/proc/sys/fs/binfmt_misc/qemu-i386
    if [ -e "$entry" ] && head -n1 "$entry" | grep -qx enabled; then
        RUNS_32BIT=emulated
    elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
        RUNS_32BIT=native
        return 0
    else
        register_qemu_i386 || log "could not set up 32-bit emulation"
        if /usr/lib/wine/wine --version >/dev/null 2>&1; then RUNS_32BIT=emulated; else RUNS_32BIT=no; fi
    fi
    if [ "$RUNS_32BIT" = emulated ]; then
        log "this kernel runs no 32-bit code: 32-bit programs run through qemu-i386 user-mode emulation ($(qemu_version))"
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
        mount -t binfmt_misc binfmt_misc "$misc" || return 1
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
        apt-get -qq "${apt_private[@]}" update || return 1
        version=$(apt-cache "${apt_private[@]}" madison qemu-user \
            | awk -v s="1:$QEMU_SERIES." '$3 ~ "^" s {print $3; exit}')
        [ -n "$version" ] || { log "no qemu-user $QEMU_SERIES.x in the backports suite"; return 1; }
        (cd "$apt_dir" && apt-get -qq "${apt_private[@]}" download "qemu-user=$version") || return 1
        rm -rf "$QEMU_HOME.new" && mkdir -p "$QEMU_HOME.new"
        dpkg-deb -x "$apt_dir"/qemu-user_*.deb "$QEMU_HOME.new" || return 1
        rm -rf "$QEMU_HOME" "$apt_dir" && mv "$QEMU_HOME.new" "$QEMU_HOME"
    fi
    # The package's line names its interpreter under /usr/libexec: point it at ours.
    sed "s#:/usr/libexec/qemu-binfmt/#:$QEMU_HOME/usr/libexec/qemu-binfmt/#" \
        "$QEMU_HOME/usr/share/qemu/binfmt.d/qemu-i386.conf" >"$misc/register"
}

# Sets WINE_ARCH (i686 or x86_64) and WINE_LOADER. The program is 32-bit and its tests run
# 32-bit, natively or emulated; only a machine where neither works builds and runs the same
# sources as x86_64 under wine64.
choose_wine() {
    if [ -n "${SUPPORTAL_WINE_ARCH:-}" ]; then
        WINE_ARCH=$SUPPORTAL_WINE_ARCH
    else
        ensure_32bit_execution
        if [ "$RUNS_32BIT" != no ]; then WINE_ARCH=i686; else WINE_ARCH=x86_64; fi
    fi
    if [ "$WINE_ARCH" = i686 ]; then
        WINE_LOADER=/usr/lib/wine/wine
        export WINEARCH=win32
    else
        WINE_LOADER=/usr/lib/wine/wine64
        export WINEARCH=win64
        [ -n "${SUPPORTAL_WINE_ARCH:-}" ] \
            || log "this machine runs no 32-bit code, natively or emulated: using the x86_64 build under wine64"
    fi
    export SUPPORTAL_WINE=$WINE_LOADER
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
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
    rm -rf "$prefix"
    cp -a "$template" "$prefix"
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

# The tests that touch file-system and registry redirection: driver files and keys, the
# directory report, the installed-programs merge and the registry dump.
WOW64_TESTS='Wow64|DirReportTest|ApplicationReportTest|RegistryExportTest.MachineWide'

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

# remove_prefix DIR: stops the prefix's wineserver, waits for it to end, and deletes the prefix.
# A test prefix is a copy of its template, some hundreds of megabytes; each run removes its own
# when it ends, so that the runs of one suite never need room for more than one at a time.
remove_prefix() {
    WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$1 wineserver -w >/dev/null 2>&1 || true
    rm -rf "$1"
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

# run_sharded_tests BUILD_DIR SHARDS [ctest options...]: CTest over the build's tests, split by
# test number into SHARDS runs side by side, each in a Wine session of its own, so that no two
# cases ever share a registry, a work folder, a clipboard or a focus. Each run's output is shown
# whole when it ends.
run_sharded_tests() {
    local dir=$1 shards=$2 n status=0
    shift 2
    local results
    results=$(test_results)
    rm -rf "$results"
    mkdir -p "$results"
    local pids=()
    for n in $(seq "$shards"); do
        start_test_session "$BUILD/wine-$WINE_ARCH/prefix$n"
        # The test programs list their cases when CTest first reads them: once, before the runs
        # that would otherwise write the same lists at once.
        [ "$n" = 1 ] && ctest --test-dir "$dir" -N "$@" >/dev/null 2>&1
        ctest --test-dir "$dir" --output-on-failure --timeout 120 -I "$n,,$shards" \
            --output-junit "$results/run$n.xml" "$@" >"$results/run$n.log" 2>&1 &
        pids+=($!)
    done
    for n in $(seq "$shards"); do
        wait "${pids[$((n - 1))]}" || status=$?
        log "tests, session $n of $shards:"
        cat "$results/run$n.log"
    done
    return $status
}

# run_wow64_tests BUILD_DIR [ctest options...]: the WOW64 run (options go to its CTest). Runs the
# 32-bit tests that touch redirection inside a 64-bit prefix, where the 32-bit loader runs them
# under WOW64 (a real SysWOW64, Sysnative and Wow6432Node). Only where this machine runs 32-bit
# code, natively or emulated; elsewhere says in one line that it is skipped (the RealWow64 cases
# of the main run show as skipped).
run_wow64_tests() {
    local dir=$1
    shift
    if [ "$WINE_ARCH" != i686 ]; then
        log "WOW64 run skipped: this machine runs no 32-bit code (its RealWow64 cases show as skipped)"
        return 0
    fi
    log "WOW64 run: the 32-bit tests that touch redirection, in a 64-bit prefix"
    local status=0 results
    results=$(test_results)
    mkdir -p "$results"
    (
        export WINEARCH=win64
        WINE_LOADER=/usr/lib/wine/wine64
        start_xvfb
        make_prefix "$BUILD/wine-wow64/prefix"
        start_wine
        export SUPPORTAL_WINE=/usr/lib/wine/wine
        status=0
        ctest --test-dir "$dir" --output-on-failure --timeout 120 -R "$WOW64_TESTS" \
            --output-junit "$results/wow64.xml" "$@" || status=$?
        remove_prefix "$WINEPREFIX"
        kill "$XVFB_PID" 2>/dev/null || true
        exit $status
    ) || status=$?
    return $status
}

# The cases that need a memory fault raised with its kind and address, which 32-bit code under
# user-mode emulation cannot have (tests/support/memory_faults.h): they skip there and run again
# in the x86_64 build.
# The crash reports' cases run in both: emulated they see the code Wine raises there, here the
# access violation and stack overflow that Windows raises.
EXACT_FAULT_TESTS='GridHostileParent\.|CrashReportTest|AFaultInTheProgramIsReported'

# run_x86_64_fault_tests BUILD_DIR: the x86_64 build's EXACT_FAULT_TESTS under wine64, in a
# session of their own.
run_x86_64_fault_tests() {
    local dir=$1 status=0 results
    results=$(test_results)
    mkdir -p "$results"
    log "x86_64 run: the cases that need exact memory faults, under wine64"
    (
        export WINEARCH=win64
        WINE_LOADER=/usr/lib/wine/wine64
        export SUPPORTAL_WINE=$WINE_LOADER
        start_xvfb
        make_prefix "$BUILD/wine-wow64/prefix-faults"   # 64-bit, from the WOW64 run's template
        start_wine
        status=0
        ctest --test-dir "$dir" --output-on-failure --timeout 120 -R "$EXACT_FAULT_TESTS" \
            --output-junit "$results/x86_64.xml" || status=$?
        remove_prefix "$WINEPREFIX"
        kill "$XVFB_PID" 2>/dev/null || true
        exit $status
    ) || status=$?
    return $status
}

# One closing line for all the runs above, from their JUnit reports.
report_test_totals() {
    python3 - "$(test_results)" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
passed = failed = skipped = 0
for path in sorted(glob.glob(sys.argv[1] + "/*.xml")):
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped += 1
        else:
            passed += 1
print(f"suite: {passed} passed, {failed} failed, {skipped} skipped")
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
