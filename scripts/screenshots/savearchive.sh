# The Send Files dialog with rows ticked and "Save to File..." beside Send, and the "Archive
# saved" box after Save to File took the Save As dialog's offer (the Desktop, the dated name):
# the real program with the main job's demo files (scripts/mainjob.sh).
WORK=$BUILD/shots-savearchive
SHOTS=$WORK/screenshots
rm -rf "$WORK"
mkdir -p "$WORK" "$SHOTS"
source "$SUPPORTAL_ROOT/scripts/mainjob.sh"
mainjob_start_receiver
mainjob_prepare
"$WINE_LOADER" "$BIN/Supportal.exe" </dev/null >"$WORK/supportal.log" 2>&1 &
program=$!

save_archive_drive() {
    local welcome='Duvozo Zurorar Idirova' main='Duvozo Zurorar Idirova - Supportal'
    local files='Duvozo Zurorar Idirova - Send Files' saved='Archive saved'
    step "welcome, main dialog, gathering"
    ui wait "$welcome" 1004 60000 && ui press "$welcome" 1 || return 1
    ui wait "$main" && ui press "$main" 1005 || return 1
    ui wait "$files" 0 120000 || return 1
    step "Send Files dialog: tick the database, the crash dump and the system dump"
    ui tick "$files" database.db3 "DepositClient-$(date -d "$(date +%Y-%m-01) -1 day" +%Y%m)18-163351.dmp" system.reg || return 1
    sleep 0.3
    mainjob_shoot sendfiles-save.png "$files"
    step "Save to File..., the offered name in the Desktop"
    ui press "$files" 1050 && ui saveas || return 1
    ui wait "$saved" 0 120000 && sleep 0.3 && mainjob_shoot archive-saved.png "$saved" || return 1
    log "  $(ui box "$saved" | tr '\n' ' ')"
    step "Cancel, then Exit"
    ui gone "$saved" && ui press "$files" 2 && ui gone "$files" && ui wait "$main" && ui press "$main" 2 || return 1
}

driven=0
save_archive_drive || driven=$?
wait "$program" || true
stop_receiver
[ "$driven" = 0 ] || { log "Save to File stopped early"; exit 1; }
cp "$SHOTS/sendfiles-save.png" "$OUT/sendfiles-save.png"
cp "$SHOTS/archive-saved.png" "$OUT/archive-saved.png"
