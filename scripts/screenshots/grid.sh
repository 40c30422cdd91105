# The grid control: header letters, row numbers, check, text and drop-list cells, the current
# row selected and the tooltip over a cell. The tooltip is a window of its own above the demo's,
# so the shot is cut from the whole screen. Then the grid as a keyboard user sees it: the focus
# frame on the current cell, reached with the arrows and ticked with Space.
"$WINE_LOADER" "$BIN/grid_demo.exe" 6 </dev/null >/dev/null 2>&1 &
program=$!
demo=$(wait_for_window --name '^Grid demo$')
sleep 1  # the pointer moves over a cell and the tooltip comes up
eval "$(xdotool getwindowgeometry --shell "$demo")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/grid.png"
wait "$program"

"$WINE_LOADER" "$BIN/grid_demo.exe" 4 keys </dev/null >/dev/null 2>&1 &
program=$!
shoot '^Grid demo$' grid-keys.png
wait "$program"
