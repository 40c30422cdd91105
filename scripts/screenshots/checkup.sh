# Check This Computer in the real program: USB selective suspend on and a vendor's cookie decision
# blocked are planted in the screenshot prefix first, so two rows need repair. One shot while the
# checks answer, one once every row has.
reg_add() { "$WINE_LOADER" reg add "$@" /f </dev/null >/dev/null 2>&1; }
reg_add 'HKLM\SYSTEM\CurrentControlSet\Services\USB' /v DisableSelectiveSuspend /t REG_DWORD /d 0
history='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\P3P\History'
reg_add "$history\\velmora.example" /ve /t REG_DWORD /d 2
reg_add "$history\\zirdeposit.example" /ve /t REG_DWORD /d 1

main='Duvozo Zurorar Idirova - Supportal'
checkup='Duvozo Zurorar Idirova - Check This Computer'
"$WINE_LOADER" "$BIN/Supportal.exe" </dev/null >/dev/null 2>&1 &
program=$!
wait_for_window --name '^Duvozo Zurorar Idirova$' >/dev/null
press "Duvozo Zurorar Idirova" 1   # Accept
wait_for_window --name "^$main\$" >/dev/null
press "$main" 1052                 # Check This Computer
shoot --name "^$checkup\$" checkup-checking.png
sleep 8                            # every row answers
shoot --name "^$checkup\$" checkup.png
press "$checkup" 2                 # Close
wait_for_window --name "^$main\$" >/dev/null
press "$main" 2                    # Exit Program
wait "$program"
