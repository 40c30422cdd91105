# The welcome dialog, the main dialog and the progress dialog.
"$WINE_LOADER" "$BIN/Supportal.exe" </dev/null >/dev/null 2>&1 &
program=$!
shoot --name '^Duvozo Zurorar Idirova$' welcome.png
press "Duvozo Zurorar Idirova" 1
shoot --name '^Duvozo Zurorar Idirova - Supportal$' main.png
press "Duvozo Zurorar Idirova - Supportal" 2
wait "$program"

"$WINE_LOADER" "$BIN/show_progress.exe" 4 </dev/null >/dev/null 2>&1 &
program=$!
shoot --class show_progress progress.png
wait "$program"
