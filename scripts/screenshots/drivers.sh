# The Manage Scanner Device Drivers dialog with its statuses filled, the confirmation dialog of
# an annihilation with its list, the dialog while its device statuses are still being checked,
# and the result of an install where one model installs and one fails. Driver traces are
# planted in the screenshot prefix first: installed Teller Scan and Epson packages in the INF
# store, an attached Epson scanner and some Teller Scan registry keys. show_drivers checks the
# Teller Scan and SB500 rows.
inf="$WINEPREFIX/drive_c/windows/inf"
printf '[Version]\r\nSignature="$Windows NT$"\r\n[Models]\r\n%%D%%=I,USB\\VID_08B1&PID_0008\r\n' >"$inf/oem90.inf"
printf 'PNF USB\\VID_08B1&PID_0008' >"$inf/oem90.pnf"
printf '[Version]\r\nSignature="$Windows NT$"\r\n[Models]\r\n%%D%%=I,USB\\VID_04B8&PID_0202\r\n' >"$inf/oem91.inf"
reg_add() { "$WINE_LOADER" reg add "$@" /f </dev/null >/dev/null 2>&1; }
set_key='HKLM\System\CurrentControlSet'
reg_add "$set_key\\Enum\\USB\\VID_04B8&PID_0202\\SHOT1" /v HardwareID /t REG_MULTI_SZ /d 'USB\VID_04B8&PID_0202&REV_0100'
reg_add "$set_key\\Enum\\USB\\VID_04B8&PID_0202\\SHOT1" /v ClassGUID /d '{36FC9E60-C465-11CF-8056-444553540000}'
reg_add "$set_key\\Enum\\USB\\VID_04B8&PID_0202\\SHOT1" /v DeviceDesc /d 'Epson scanner'
reg_add "$set_key\\Services\\TS220" /v ImagePath /d 'system32\drivers\ts220.sys'
reg_add "$set_key\\Services\\TSUSB2" /v ImagePath /d 'system32\drivers\tsusb2.sys'
reg_add "$set_key\\Enum\\USB\\Vid_08b1&Pid_0008\\5&1" /v DeviceDesc /d 'Teller Scan'
reg_add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Reinstall\0001' /v DeviceInstanceIds \
    /t REG_MULTI_SZ /d 'USB\VID_08B1&PID_0008\5&1'

manage='Duvozo Zurorar Idirova - Manage Scanner Device Drivers'
confirm='Duvozo Zurorar Idirova - Remove Drivers'
"$WINE_LOADER" "$BIN/show_drivers.exe" 0 1 </dev/null >/dev/null 2>&1 &
program=$!
wait_for_window --name "^$manage\$" >/dev/null
sleep 1   # the first refresh of the status columns
shoot --name "^$manage\$" drivers.png
press "$manage" 1042        # Annihilate Selected Drivers
press "Warning" 6           # Yes to the Windows Vista question
shoot --name "^$confirm\$" drivers-confirm.png
press "$confirm" 2          # Cancel: nothing is deleted
press "$manage" 2           # Close
wait "$program"

# Every device enumeration waits 3 s: the shot comes while the device statuses are checked.
"$WINE_LOADER" "$BIN/show_drivers.exe" --slow-status 3000 </dev/null >/dev/null 2>&1 &
program=$!
shoot --name "^$manage\$" drivers-checking.png
press "$manage" 2           # Close
wait "$program"

# Install with the stand-in as the package installer: the Teller Scan package is there and
# asks for a restart (0x40000001), the SB500's INF file is missing.
result='Driver Installation'
"$WINE_LOADER" "$BIN/show_drivers.exe" --packages 0x40000001 0 1 </dev/null >/dev/null 2>&1 &
program=$!
wait_for_window --name "^$manage\$" >/dev/null
press "$manage" 1038        # Install Selected Drivers
if window=$(wait_for_window --name "^$result\$"); then
    import -window "$window" "$OUT/drivers-result.png"
    press "$result" 1       # OK
else
    log "no \"$result\" box after the install: drivers-result.png not taken"
fi
press "$manage" 2           # Close
wait "$program"
