# The main job against the reference receiver, shared by the run command and the screenshots:
# the receiver, the client's demo files and settings in the Wine prefix, and the whole job
# played through the real program's windows when no one is at the screen. Sourced after
# common.sh, in a running Wine session, with BIN (the build's program folder) and WORK (a folder
# for the receiver's store, its log and the screenshots) set.

# ui COMMAND ...: tests/tools/drive_ui.exe (see its head). Its output goes through a file: a
# Wine process started by it (the desktop) may keep a pipe open for as long as the session.
ui() {
    local status=0
    "$WINE_LOADER" "$BIN/drive_ui.exe" "$@" </dev/null >"$WORK/ui.out" 2>&1 || status=$?
    tr -d '\r' <"$WORK/ui.out"
    return $status
}

# mainjob_start_receiver: the receiver for the job, storing into $WORK/received.
mainjob_start_receiver() {
    start_receiver "$WORK" || return 1
    log "the reference receiver listens on $RECEIVER_URL, storing into $WORK/received"
}

# plant FILE SIZE [HEAD]: a demo file of SIZE bytes (HEAD first, the rest random), only when
# there is none.
plant() {
    [ -e "$1" ] && return 0
    mkdir -p "$(dirname "$1")"
    { printf '%b' "${3:-}"; head -c "$2" /dev/urandom; } | head -c "$2" >"$1"
}

# mainjob_prepare: points the client's settings at the receiver and plants the client's demo
# files (a database, flight-data logs of several days of this and last month, a crash dump and
# logs) into its data folder, keeping any that are there. Sets DATA_UNIX and DATA_WINDOWS.
mainjob_prepare() {
    local settings='HKLM\Software\Velmora Imaging\Duvozo Zurorar Idirova'
    local user='HKCU\Software\Velmora Imaging\Duvozo Zurorar Idirova'
    "$WINE_LOADER" reg add "$settings" /v WebServicesUrl /d "$RECEIVER_URL" /f </dev/null >/dev/null 2>&1
    "$WINE_LOADER" reg add "$user" /v LastAuthUsername /d "demo.user" /f </dev/null >/dev/null 2>&1
    "$WINE_LOADER" reg add "$user" /v LastAuthLocation /d "104729" /f </dev/null >/dev/null 2>&1

    DATA_WINDOWS='C:\ProgramData\Velmora Imaging\Duvozo Zurorar Idirova'
    DATA_UNIX="$WINEPREFIX/drive_c/ProgramData/Velmora Imaging/Duvozo Zurorar Idirova"
    local month last day
    month=$(date +%Y%m)
    last=$(date -d "$(date +%Y-%m-01) -1 day" +%Y%m)
    plant "$DATA_UNIX/database.db3" 262144 'SQLite format 3\0'
    for day in "${month}01-081512" "${month}02-140233" "$(date +%Y%m%d)-093005" \
               "${last}10-101010" "${last}18-163344" "${last}25-070001"; do
        plant "$DATA_UNIX/fdr/FlightData-$day.fdr" $((40000 + RANDOM))
    done
    plant "$DATA_UNIX/fdr/DepositClient-${last}18-163351.dmp" 150000 'MDMP'
    [ -e "$DATA_UNIX/log/client.log" ] || {
        mkdir -p "$DATA_UNIX/log"
        for i in $(seq 200); do printf '%s INFO deposit %d scanned, 2 images\r\n' "$(date +%F)" "$i"; done \
            >"$DATA_UNIX/log/client.log"
    }
    [ -e "$DATA_UNIX/log/scanner.log" ] || printf 'TS240 connected\r\nfeeder ready\r\n' >"$DATA_UNIX/log/scanner.log"
    log "demo client files in $DATA_UNIX"
}

# mainjob_shoot FILE CAPTION: a screenshot of the visible window with exactly that caption.
mainjob_shoot() {
    local id
    id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1) || true
    if [ -n "$id" ]; then
        import -window "$id" "$SHOTS/$1" && log "  screenshot $SHOTS/$1"
    else
        log "  no window \"$2\" for $1"
    fi
}

# mainjob_watch FILE CAPTION CONTROL [TIMEOUT-MS]: watches, in the background, for a dialog that shows for a
# moment only (the progress dialogs), and shoots it from the screen where it is; sets WATCHER.
# Start it before the step that shows the dialog; mainjob_watched FILE says how it went.
mainjob_watch() {
    # A shot is kept only when the dialog is still there after it: then it is in the picture.
    ( place=$("$WINE_LOADER" "$BIN/drive_ui.exe" rect "$2" "$3" "${4:-30000}" </dev/null 2>/dev/null | tr -d '\r') \
        && import -window root -crop "$place" +repage "$SHOTS/$1" \
        && { "$WINE_LOADER" "$BIN/drive_ui.exe" wait "$2" "$3" 1 </dev/null >/dev/null 2>&1 || { rm -f "$SHOTS/$1"; false; }; } ) &
    WATCHER=$!
}

mainjob_watched() {
    if wait "$WATCHER" 2>/dev/null; then
        log "  screenshot $SHOTS/$1"
    else
        log "  $1: the dialog was gone before it could be shot"
    fi
}

# step TEXT: says what the player does next.
step() { log "$*"; }

# mainjob_drive: plays the whole main job in the running program (Accept, Send Files, tick
# rows, Additional File(s), Logs by Date, Send, login, upload, Close, Cancel, Cancel, Exit),
# saving a screenshot of every dialog on the way into $SHOTS. Fails at the first step that does
# not come.
mainjob_drive() {
    local welcome='Duvozo Zurorar Idirova' main='Duvozo Zurorar Idirova - Supportal'
    local files='Duvozo Zurorar Idirova - Send Files' dates='Duvozo Zurorar Idirova - Select Dates'
    local upload='Duvozo Zurorar Idirova - Upload Files' packing='Duvozo Zurorar Idirova - Preparing upload data...'
    mkdir -p "$SHOTS"
    step "welcome dialog: Accept"
    ui wait "$welcome" 1004 60000 && mainjob_shoot 01-welcome.png "$welcome" && ui press "$welcome" 1 || return 1
    step "main dialog: Send Files to Velmora"
    ui wait "$main" && mainjob_shoot 02-main.png "$main" || return 1
    mainjob_watch 03-gathering.png "" 1031   # the progress dialog has no caption
    ui press "$main" 1005 || return 1
    step "gathering (the progress dialog)"
    step "Send Files dialog: tick the database, the crash dump and the system dump"
    ui wait "$files" 0 120000 && mainjob_shoot 04-send-files.png "$files" || return 1
    mainjob_watched 03-gathering.png
    ui tick "$files" database.db3 "DepositClient-$(date -d "$(date +%Y-%m-01) -1 day" +%Y%m)18-163351.dmp" system.reg || return 1
    step "Additional File(s): the client's two logs"
    ui press "$files" 1021 && ui wait Open && mainjob_shoot 05-additional-files.png Open || return 1
    ui open "$DATA_WINDOWS\\log" '"client.log" "scanner.log"' && ui gone Open || return 1
    step "Logs by Date: the 1st and 2nd of this month"
    ui press "$files" 1044 && ui wait "$dates" && mainjob_shoot 06-logs-by-date.png "$dates" || return 1
    ui dates "$dates" "$(date +%Y-%m-01)" "$(date +%Y-%m-02)" && ui press "$dates" 1 && ui gone "$dates" || return 1
    sleep 0.3
    mainjob_shoot 07-send-files-ticked.png "$files"
    ui rows "$files"
    log "  total $(ui text "$files" 1019), $(ui text "$files" 1020) files"
    step "Send, then log in"
    mainjob_watch 08-preparing.png "$packing" 0 5000
    ui press "$files" 1023 || return 1
    ui wait "$upload" 1023 60000 && ui type "$upload" 1001 "demo-password" 1023 && mainjob_shoot 09-login.png "$upload" || return 1
    ui press "$upload" 1023 1023 || return 1
    mainjob_watched 08-preparing.png
    step "the upload"
    ui wait "$upload" 1031 && ui until "$upload" 1016 "Upload complete." 1031 120000 || {
        log "  the upload ended with: $(ui text "$upload" 1016 1031) $(ui text "$upload" 1030 1031)"
        return 1
    }
    log "  $(ui text "$upload" 1016 1031) $(ui text "$upload" 1030 1031)"
    mainjob_shoot 10-upload.png "$upload"
    step "Close, then Cancel in the login dialog and in the Send Files dialog, then Exit"
    ui press "$upload" 2 1031 && ui wait "$upload" 1023 && ui press "$upload" 2 1023 || return 1
    ui gone "$upload" && ui wait "$files" && mainjob_shoot 11-send-files-again.png "$files" && ui press "$files" 2 || return 1
    ui gone "$files" && ui wait "$main" && ui press "$main" 2 || return 1
}

# mainjob_report: what the receiver stored, one upload at a time.
mainjob_report() {
    python3 - "$WORK/received" <<'PY'
import json, os, sys
store = sys.argv[1]
uploads = sorted(d for d in os.listdir(store)) if os.path.isdir(store) else []
if not uploads:
    print("The receiver stored nothing.")
for name in uploads:
    folder = os.path.join(store, name)
    try:
        receipt = json.load(open(os.path.join(folder, "receipt.json")))
    except OSError:
        print("%s: no receipt" % folder)
        continue
    part = receipt.get("part") or {}
    print("%s: %s, user %r, location %r, archive %s bytes, SHA-256 %s"
          % (folder, "accepted" if receipt.get("accepted") else "refused (%s)" % receipt.get("refused", receipt.get("ended")),
             receipt.get("username"), receipt.get("location"), part.get("size"), part.get("sha256")))
    for member in receipt.get("members", []):
        print("    %10d  %s" % (member["size"], member["name"]))
PY
}
