# The login dialog and the upload dialog after a finished upload, from tests/tools/show_upload
# (the program's own upload code and dialogs) against the reference receiver on the loopback.
command -v winpath >/dev/null || winpath() { "$WINE_LOADER" winepath -w "$1" </dev/null 2>/dev/null | tr -d '\r'; }
shots=$BUILD/shots-upload
rm -rf "$shots"
mkdir -p "$shots/markers"
printf 'Scanner driver log\r\n' > "$shots/TellerScan.log"
printf '<report/>\r\n' > "$shots/ProcessReport.xml"
python3 "$SUPPORTAL_ROOT/scripts/receiver.py" --store "$shots/store" --port-file "$shots/port" \
    --lifetime 300 >"$shots/receiver.log" 2>&1 </dev/null &
receiver=$!
for _ in $(seq 200); do [ -s "$shots/port" ] && break; sleep 0.05; done
settings='HKLM\Software\Velmora Imaging\Duvozo Zurorar Idirova'
user_settings='HKCU\Software\Velmora Imaging\Duvozo Zurorar Idirova'
"$WINE_LOADER" reg add "$settings" /v WebServicesUrl /d "http://127.0.0.1:$(cat "$shots/port")" /f </dev/null >/dev/null 2>&1
"$WINE_LOADER" reg add "$user_settings" /v LastAuthUsername /d "anna.smith" /f </dev/null >/dev/null 2>&1
"$WINE_LOADER" reg add "$user_settings" /v LastAuthLocation /d "104729" /f </dev/null >/dev/null 2>&1

# wait_for_marker NAME: waits until show_upload wrote it.
wait_for_marker() {
    for _ in $(seq 400); do [ -f "$shots/markers/$1" ] && return 0; sleep 0.05; done
    log "show_upload did not reach $1"
    return 1
}

"$WINE_LOADER" "$BIN/show_upload.exe" "$(winpath "$shots/markers")" "$(winpath "$shots/SupportalUpload.tar")" \
    "$(winpath "$shots/TellerScan.log")" "$(winpath "$shots/ProcessReport.xml")" </dev/null >/dev/null 2>&1 &
program=$!
wait_for_marker login-ready
shoot --name '^Duvozo Zurorar Idirova - Upload Files$' login.png
press "Duvozo Zurorar Idirova - Upload Files" 1023
wait_for_marker upload-done
shoot --name '^Duvozo Zurorar Idirova - Upload Files$' upload.png
# Close, then Cancel in the login dialog that comes back, until the program has ended.
for _ in $(seq 40); do
    kill -0 "$program" 2>/dev/null || break
    press "Duvozo Zurorar Idirova - Upload Files" 2
    sleep 0.5
done
wait "$program" || log "show_upload ended with $?"
kill "$receiver" 2>/dev/null || true
wait "$receiver" 2>/dev/null || true
