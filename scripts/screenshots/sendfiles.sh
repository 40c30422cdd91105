# The Send Files dialog with rows ticked, the Logs by Date dialog with its bold days, and the
# login dialog and the upload dialog after "Upload complete.": the real program playing the
# main job against the reference receiver on the loopback (scripts/mainjob.sh).
WORK=$BUILD/shots-mainjob
SHOTS=$WORK/screenshots
rm -rf "$WORK"
mkdir -p "$WORK"
source "$SUPPORTAL_ROOT/scripts/mainjob.sh"
mainjob_start_receiver
mainjob_prepare
"$WINE_LOADER" "$BIN/Supportal.exe" </dev/null >"$WORK/supportal.log" 2>&1 &
program=$!
driven=0
mainjob_drive || driven=$?
wait "$program" || true
stop_receiver
[ "$driven" = 0 ] || { log "the main job stopped early"; exit 1; }
cp "$SHOTS/07-send-files-ticked.png" "$OUT/sendfiles.png"
cp "$SHOTS/06-logs-by-date.png" "$OUT/logsbydate.png"
cp "$SHOTS/09-login.png" "$OUT/login.png"
cp "$SHOTS/10-upload.png" "$OUT/upload.png"
