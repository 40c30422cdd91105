// The grid's behaviour towards the user: keys and typing with the two-step commit through the
// parent, clipboard copy and paste, selection and column dragging with the mouse, focus and
// caret, the tracking tooltip, and the drop list of drop-list and combo cells.
#include "grid_internal.h"

#include <commctrl.h>
#include <string.h>

#include <string>

namespace {

const char kDropListFailure[] = "CreateWindowEx('COMBOBOX') failed in VelmoraGridControl().";

HINSTANCE InstanceOf(HWND window)
{
    return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

void SendCellNotify(GridState* s, UINT code, int column, int row)
{
    GridCellNotify notify = {};
    notify.column = column;
    notify.row = row;
    SendGridNotify(s, code, &notify.head);
}

// The cell that typing or a paste changes: the one being typed into, else the current one.
GridCellRef TargetCell(const GridState* s)
{
    return s->editMode == kEditTyping ? s->editCell : GridCellRef{ s->currentColumn, s->currentRow };
}

bool IsChangeable(const GridState* s, const GridCellRef& cell)
{
    const GridCellRecord* record = FindCell(s, cell.column, cell.row);
    return s->editable && record && !record->readOnly;
}

// Asks the parent to accept `text` for the edited cell (GRIDN_END_EDIT), stores it when the
// answer is non-zero, and reports the outcome (GRIDN_EDIT_DONE). The cell is the one that was
// edited, even when the parent has moved the current cell meanwhile.
void Commit(GridState* s, const std::string& text, int endChar)
{
    const GridCellRef cell = s->editCell;
    GridEndEdit endEdit = {};
    endEdit.column = cell.column;
    endEdit.row = cell.row;
    endEdit.text = text.c_str();
    int stored = 0;
    if (SendGridNotify(s, GRIDN_END_EDIT, &endEdit.head) != 0 && !s->destroyed) {
        stored = SendMessageA(s->window, GRID_SET_CELL_TEXT, reinterpret_cast<WPARAM>(&cell),
                              reinterpret_cast<LPARAM>(text.c_str())) == 0;
    }
    GridEditDone done = {};
    done.column = cell.column;
    done.row = cell.row;
    done.endChar = endChar;
    done.stored = stored;
    SendGridNotify(s, GRIDN_EDIT_DONE, &done.head);
}

// Arrow, page, Home and End keys: the current cell moves by a row, a page (at least one row),
// to the next visible column, or to the first or last visible column (with Ctrl: the first or
// last cell of the grid).
void MoveByKey(GridState* s, WPARAM key)
{
    if (s->rowCount <= 0)
        return;
    if (s->editMode == kEditTyping)
        CommitTyping(s, static_cast<int>(key));
    if (s->destroyed || s->rowCount <= 0)
        return;
    const int page = RowsPerPage(s) < 1 ? 1 : RowsPerPage(s);
    int column = s->currentColumn;
    long long row = s->currentRow;
    switch (key) {
    case VK_PRIOR: row -= page; break;
    case VK_NEXT: row += page; break;
    case VK_UP: row -= 1; break;
    case VK_DOWN: row += 1; break;
    case VK_LEFT:
    case VK_RIGHT: {
        const int next = NextVisibleColumn(s, column, key == VK_LEFT ? -1 : 1);
        if (next >= 0)
            column = next;
        break;
    }
    case VK_HOME:
    case VK_END: {
        const bool home = key == VK_HOME;
        const int edge = home ? NextVisibleColumn(s, 0, 1) : NextVisibleColumn(s, s->columnCount + 1, -1);
        if (edge >= 0)
            column = edge;
        if (GetKeyState(VK_CONTROL) < 0)
            row = home ? 1 : s->rowCount;
        break;
    }
    default: break;
    }
    row = row < 1 ? 1 : (row > s->rowCount ? s->rowCount : row);
    if (column != s->currentColumn || row != s->currentRow)
        SetCurrentCell(s, column, static_cast<int>(row), GRID_REASON_KEYBOARD);
}

// Space on a changeable check cell: the tick flips and the parent hears of it; the key's
// auto-repeat (`repeated`) is taken without flipping again. False when the current cell is no
// such cell (Space is then a character as any other).
bool ToggleCurrentCheck(GridState* s, bool repeated)
{
    const GridCellRef cell = { s->currentColumn, s->currentRow };
    const GridCellRecord* record = FindCell(s, cell.column, cell.row);
    if (!IsChangeable(s, cell) || (record->type != GRID_CELL_CHECK && record->type != GRID_CELL_CHECK_LABEL))
        return false;
    if (repeated)
        return true;
    const bool ticked = IsCheckSet(record->text);
    SendMessageA(s->window, GRID_SET_CHECK, reinterpret_cast<WPARAM>(&cell), ticked ? 'N' : 'Y');
    SendCellNotify(s, GRIDN_CHECK_TOGGLED, cell.column, cell.row);
    return true;
}

// Enter on a cell that takes text (not typing): the grid's own key rather than the dialog's
// default button. A check cell is changed with Space, so Enter on it goes to the dialog.
bool TakesEnter(const GridState* s)
{
    const GridCellRef cell = { s->currentColumn, s->currentRow };
    const GridCellRecord* record = FindCell(s, cell.column, cell.row);
    return IsChangeable(s, cell) && record->type != GRID_CELL_CHECK && record->type != GRID_CELL_CHECK_LABEL;
}

// The cursor the grid shows at (x, y): the resize cursor near a header border when columns may
// be resized, else the arrow.
int CursorAt(const GridState* s, int x, int y)
{
    if (s->dragging)
        return kCursorResize;
    if (s->columnResize && RowAt(s, y) == 0) {
        const int at = ColumnAt(s, x);
        if (ColumnAt(s, x - 10) != at || ColumnAt(s, x + 10) != at)
            return kCursorResize;
    }
    return kCursorArrow;
}

void ShowCursorKind(GridState* s, int kind)
{
    SetCursor(LoadCursor(nullptr, kind == kCursorResize ? IDC_SIZEWE : IDC_ARROW));
    s->cursorShown = kind;
}

// The character a key gives with the present keyboard state; 0 unless exactly one.
char TranslateKey(WPARAM key, LPARAM lParam)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    WORD characters[2] = {};
    const int count = ToAscii(static_cast<UINT>(key), (static_cast<UINT>(lParam) >> 16) & 0xFF, state, characters, 0);
    return count == 1 ? static_cast<char>(characters[0] & 0xFF) : '\0';
}

void OnCharacter(GridState* s, char character)
{
    const bool enter = character == '\r' || (character == '\t' && s->tabNavigation);
    const GridCellRef cell = TargetCell(s);
    if (!IsChangeable(s, cell)) {
        if (enter)
            MoveByKey(s, VK_RIGHT);
        return;
    }
    if (s->rowCount < 1)
        return;
    ScrollIntoView(s, cell.column, cell.row);
    const unsigned char c = static_cast<unsigned char>(character);
    if (c >= 32 && c <= 125) {
        SetEditMode(s, kEditTyping);
        const size_t length = strlen(s->editBuffer);
        if (length >= GRID_MAX_TYPED) {
            MessageBeep(MB_ICONASTERISK);  // full: the text stays as it is
        } else {
            s->editBuffer[length] = character;
            s->editBuffer[length + 1] = '\0';
        }
        RedrawEditingCell(s);
    } else if (c == '\b') {
        SetEditMode(s, kEditTyping);
        const size_t length = strlen(s->editBuffer);
        if (length > 0)
            s->editBuffer[length - 1] = '\0';
        RedrawEditingCell(s);
    } else if (enter) {
        if (s->editMode == kEditTyping)
            CommitTyping(s, c == '\r' ? 13 : 9);
        else if (s->editMode == kEditNone)
            SendCellNotify(s, GRIDN_ENTER_KEY, s->currentColumn, s->currentRow);
        s->editBuffer[0] = '\0';
    }
}

void Copy(GridState* s)
{
    char text[GRID_TEXT_COPY_MAX + 1] = "";
    if (s->editMode == kEditTyping) {
        CopyBounded(text, sizeof text, s->editBuffer);
    } else {
        const GridCellRef cell = { s->currentColumn, s->currentRow };
        SendMessageA(s->window, GRID_GET_CELL_TEXT, reinterpret_cast<WPARAM>(&cell), reinterpret_cast<LPARAM>(text));
    }
    // The grid owns the clipboard while it fills it: SetClipboardData may refuse data from a
    // clipboard that was emptied with no owner.
    if (!OpenClipboard(s->window))
        return;
    EmptyClipboard();
    const size_t size = strlen(text) + 1;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size)) {
        if (void* target = GlobalLock(memory)) {
            memcpy(target, text, size);
            GlobalUnlock(memory);
        }
        if (!SetClipboardData(CF_TEXT, memory))
            GlobalFree(memory);  // still ours when the clipboard refused it
    }
    CloseClipboard();
}

void Paste(GridState* s)
{
    const GridCellRef cell = TargetCell(s);
    if (!IsChangeable(s, cell) || !OpenClipboard(s->window))
        return;
    std::string text = s->editMode == kEditTyping ? s->editBuffer : "";
    bool taken = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* clip = static_cast<const char*>(GlobalLock(data))) {
            // Another program's text need not end inside its block: read no further than the block.
            const SIZE_T block = GlobalSize(data);
            const size_t limit = block > 0 ? static_cast<size_t>(block) : static_cast<size_t>(kGridPasteMax);
            text.append(clip, strnlen(clip, limit));
            GlobalUnlock(data);
            taken = true;
        }
    }
    CloseClipboard();
    if (!taken)
        return;
    if (text.size() > static_cast<size_t>(kGridPasteMax))
        text.resize(kGridPasteMax);
    if (s->editMode == kEditTyping) {
        SetEditMode(s, kEditNone);
        RepaintCell(s, cell.column, cell.row);
    }
    s->editCell = cell;
    Commit(s, text, 0);
}

void EndColumnDrag(GridState* s)
{
    if (!s->dragging)
        return;
    s->dragging = false;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    s->cursorShown = kCursorArrow;
    s->snapHeight = s->savedSnapHeight;
    RerunSizeLogic(s);
}

void StartColumnDrag(GridState* s, int x)
{
    const int at = ColumnAt(s, x);
    int column = -1;
    if (ColumnAt(s, x + 10) != at)
        column = at;                       // the pointer is left of the border: this column
    const int left = ColumnAt(s, x - 10);
    if (left != at)                        // right of the border: the column before it
        column = left >= 0 ? left : (at == -1 ? s->columnCount : at - 1);
    if (column < 0 || column > GRID_MAX_COLUMNS)
        return;
    if (!s->dragging)
        s->savedSnapHeight = s->snapHeight;
    s->snapHeight = false;
    s->dragStartX = x;
    s->dragColumn = column;
    s->dragStartWidth = s->widths[column];
    s->dragging = true;
    // Without the capture no move or release reaches the grid once the pointer leaves it.
    SetCapture(s->window);
}

// The tracking tooltip follows the mouse, 15 pixels to its right.
void PlaceTooltip(GridState* s)
{
    POINT point = { s->mouseX, s->mouseY };
    ClientToScreen(s->window, &point);
    SendMessageA(s->tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(point.x + 15, point.y));
}

// The text of a drop-list item, whatever its length. A version-6 combo box is a Unicode
// window, and Wine turns an ANSI CB_GETLBTEXT into the Unicode one through a fixed buffer on
// the stack that a long item overruns (a crash from about 580 characters on): such a list is
// asked in Unicode with a buffer of the item's own length, and the text converted here.
std::string DropListItem(HWND dropList, LRESULT index)
{
    if (!IsWindowUnicode(dropList)) {
        const LRESULT length = SendMessageA(dropList, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        if (length <= 0)
            return std::string();
        std::string item(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(dropList, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item[0]));
        return item.c_str();
    }
    const LRESULT length = SendMessageW(dropList, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0)
        return std::string();
    std::wstring item(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(dropList, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item[0]));
    const int bytes = WideCharToMultiByte(CP_ACP, 0, item.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, item.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    return text.c_str();
}

TOOLINFOA ToolOf(const GridState* s)
{
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = s->window;
    tool.uId = static_cast<UINT_PTR>(GetWindowLongPtrA(s->window, GWLP_ID));
    GetClientRect(s->window, &tool.rect);
    return tool;
}

// A drop list stops counting as open; the last one closing ends drop-list mode.
void CloseDropList(GridState* s, HWND dropList)
{
    for (size_t i = 0; i < s->openDropLists.size(); ++i) {
        if (s->openDropLists[i] == dropList) {
            s->openDropLists.erase(s->openDropLists.begin() + static_cast<std::ptrdiff_t>(i));
            if (s->openDropLists.empty() && s->editMode == kEditDropList)
                SetEditMode(s, kEditNone);
            return;
        }
    }
}

} // namespace

void CommitTyping(GridState* s, int endChar)
{
    const std::string text = s->editBuffer;
    SetEditMode(s, kEditNone);
    RepaintCell(s, s->editCell.column, s->editCell.row);
    Commit(s, text, endChar);
}

UINT GridDialogCode(const GridState* s, const MSG* message)
{
    if (s->tabNavigation)
        return DLGC_WANTALLKEYS | DLGC_UNDEFPUSHBUTTON;
    UINT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Inside a dialog, Enter goes to the default button and Esc to Cancel, as from any control:
    // while the user types, both end the typing instead, and Enter stays with a cell that
    // takes text.
    if (message && message->message == WM_KEYDOWN) {
        const bool typing = s->editMode == kEditTyping;
        if ((message->wParam == VK_ESCAPE && typing) || (message->wParam == VK_RETURN && (typing || TakesEnter(s))))
            code |= DLGC_WANTMESSAGE;
    }
    return code;
}

void SetEditMode(GridState* s, int mode)
{
    if (s->editMode == mode)
        return;
    if (s->editMode == kEditTyping)
        ShowGridCaret(s, false);
    if (s->editMode == kEditNone && mode == kEditTyping) {
        s->editBuffer[0] = '\0';
        s->editCell = GridCellRef{ s->currentColumn, s->currentRow };
        ShowGridCaret(s, true);
    }
    s->editMode = mode;
}

void OnGridKeyDown(GridState* s, WPARAM key, LPARAM lParam)
{
    switch (key) {
    case VK_TAB:
        if (!s->tabNavigation) {
            SetFocus(GetParent(s->window));
            return;
        }
        break;
    case VK_ESCAPE:
        if (s->editMode == kEditTyping) {
            SetEditMode(s, kEditNone);
            s->editBuffer[0] = '\0';
            RepaintCell(s, s->editCell.column, s->editCell.row);
        }
        return;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        MoveByKey(s, key);
        return;
    case VK_SPACE:
        // Bit 30 of the key data: the key was already down (an auto-repeat).
        if (s->editMode != kEditTyping && ToggleCurrentCheck(s, (lParam & 0x40000000) != 0))
            return;
        break;
    case VK_DELETE:
        SendCellNotify(s, GRIDN_DELETE_KEY, s->currentColumn, s->currentRow);
        return;
    default:
        break;
    }
    OnCharacter(s, TranslateKey(key, lParam));
}

void OnGridChar(GridState* s, WPARAM character)
{
    if (character == 3)
        Copy(s);
    else if (character == 22)
        Paste(s);
}

void OnGridMouseMove(GridState* s, int x, int y)
{
    s->mouseX = x;
    s->mouseY = y;
    if (s->dragging) {
        const int column = s->dragColumn;
        long long width = static_cast<long long>(s->dragStartWidth) - s->dragStartX + x;
        if (width < 0)
            width = 0;
        if (s->minWidths[column] != 0 && width < s->minWidths[column])
            width = s->minWidths[column];
        if (s->maxWidths[column] != 0 && width > s->maxWidths[column])
            width = s->maxWidths[column];
        if (width > kGridMaxPixels)
            width = kGridMaxPixels;
        if (width != s->widths[column]) {
            GridColumnResizing resizing = {};
            resizing.column = column;
            resizing.width = static_cast<int>(width);
            resizing.startX = s->dragStartX;
            if (SendGridNotify(s, GRIDN_COLUMN_RESIZING, &resizing.head))
                SendMessageA(s->window, GRID_SET_COLUMN_WIDTH, column, static_cast<LPARAM>(width));
        }
    } else {
        const int wanted = CursorAt(s, x, y);
        if (wanted != s->cursorShown)
            ShowCursorKind(s, wanted);
    }
    if (s->tooltip) {
        if (s->tooltipShown) {
            PlaceTooltip(s);
        } else {
            ShowGridTooltip(s, true);
            TrackGridMouse(s);
        }
    }
}

// WM_SETCURSOR over the client area: the grid's class has no cursor, so every time the pointer
// is over it (also after it has been elsewhere) the grid sets its own.
void OnGridSetCursor(GridState* s)
{
    POINT point = {};
    GetCursorPos(&point);
    ScreenToClient(s->window, &point);
    ShowCursorKind(s, CursorAt(s, point.x, point.y));
}

void OnGridLButtonDown(GridState* s, int x, int y)
{
    if (s->cursorShown == kCursorResize)
        StartColumnDrag(s, x);
    if (s->editMode == kEditTyping)
        CommitTyping(s, 0);
    if (s->destroyed)
        return;
    SetFocus(s->window);
    const int row = RowAt(s, y);
    const int column = ColumnAt(s, x);
    if (row == -1 || column == -1)
        return;
    GridCellRef target = { s->currentColumn, s->currentRow };
    if (row == 0) {
        GridColumnNotify click = {};
        click.column = column;
        SendGridNotify(s, GRIDN_HEADER_CLICK, &click.head);
        target = GridCellRef{ s->currentColumn, s->currentRow };
    } else if (column > 0 || s->rowHeaderSelectable) {
        target = GridCellRef{ column, row };
    }
    SetCurrentCell(s, target.column, target.row, GRID_REASON_MOUSE);
}

void OnGridLButtonUp(GridState* s)
{
    if (!s->dragging)
        return;
    if (GetCapture() == s->window)
        ReleaseCapture();  // ends the drag through WM_CAPTURECHANGED
    EndColumnDrag(s);
}

void OnGridCaptureChanged(GridState* s, HWND newCapture)
{
    if (newCapture != s->window)
        EndColumnDrag(s);  // another window took the mouse: the drag ends where it is
}

void OnGridSetFocus(GridState* s)
{
    s->hasFocus = true;
    ScrollIntoView(s, s->currentColumn, s->currentRow);
    NMHDR notify = {};
    SendGridNotify(s, GRIDN_SETFOCUS, &notify);
    // The parent may have moved the focus on, or destroyed the grid, meanwhile.
    if (s->destroyed || GetFocus() != s->window)
        return;
    if (HDC dc = GetDC(s->window)) {
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        s->caretHeight = metrics.tmHeight;
        ReleaseDC(s->window, dc);
    }
    s->caretCreated = CreateCaret(s->window, nullptr, 3, s->caretHeight) != FALSE;
    s->caretShown = false;  // a new caret starts hidden
    RepaintAll(s, false);   // the focus frame and the focused row colours
    RaiseCellEvent(s, EVENT_OBJECT_FOCUS, s->currentColumn, s->currentRow);
}

void OnGridKillFocus(GridState* s)
{
    if (s->editMode == kEditTyping)
        CommitTyping(s, 0);
    if (GetFocus() == s->window && !s->destroyed)
        return;  // the parent gave the focus back while answering the commit
    if (s->caretCreated)
        DestroyCaret();
    s->caretCreated = false;
    s->caretShown = false;
    RemoveFocusFrame(s);
    s->hasFocus = false;
    NMHDR notify = {};
    SendGridNotify(s, GRIDN_KILLFOCUS, &notify);
    RepaintAll(s, false);
}

void OnGridMouseHover(GridState* s)
{
    ShowGridTooltip(s, true);
    TrackGridMouse(s);
}

void OnGridMouseLeave(GridState* s)
{
    ShowGridTooltip(s, false);
    s->cursorShown = kCursorUnset;  // another window sets the cursor now
}

void TrackGridMouse(GridState* s)
{
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = s->window;
    track.dwHoverTime = s->hoverTime;
    TrackMouseEvent(&track);
}

LRESULT CreateGridTooltip(GridState* s, LPARAM value)
{
    if (s->tooltip)
        return 0;
    HWND tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON,
                                   0, 0, 0, 0, nullptr, nullptr, InstanceOf(s->window), nullptr);
    if (!tooltip)
        return 0;
    TOOLINFOA tool = ToolOf(s);
    tool.uFlags = TTF_TRACK | TTF_TRANSPARENT;
    tool.lpszText = LPSTR_TEXTCALLBACKA;
    tool.lParam = value;
    if (!SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool))) {
        DestroyWindow(tooltip);
        return 0;
    }
    SendMessageA(tooltip, TTM_ACTIVATE, FALSE, 0);
    SendMessageA(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    s->tooltip = tooltip;
    s->tooltipShown = false;
    return 1;
}

void ShowGridTooltip(GridState* s, bool show)
{
    if (!s->tooltip)
        return;
    TOOLINFOA tool = ToolOf(s);
    SendMessageA(s->tooltip, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
    if (show)
        PlaceTooltip(s);  // at the mouse from the start, not where the last showing left it
    s->tooltipShown = show;
    SendMessageA(s->tooltip, TTM_TRACKACTIVATE, show, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(s->tooltip, TTM_ACTIVATE, show, 0);
    SendMessageA(s->tooltip, TTM_UPDATE, 0, 0);
}

LRESULT OnTooltipText(GridState* s, NMHDR* head)
{
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(head);
    info->szText[0] = '\0';
    info->lpszText = info->szText;
    info->hinst = nullptr;
    GridGetTooltip request = {};
    request.column = ColumnAt(s, s->mouseX);
    request.row = RowAt(s, s->mouseY);
    request.text = info->szText;
    request.capacity = GRID_TOOLTIP_CAPACITY;
    const LRESULT result = SendGridNotify(s, GRIDN_GET_TOOLTIP, &request.head);
    info->szText[sizeof info->szText - 1] = '\0';  // whatever the parent wrote, it ends here
    return result;
}

void OpenDropList(GridState* s)
{
    s->editCell = GridCellRef{ s->currentColumn, s->currentRow };
    const GridCellRecord* record = FindCell(s, s->currentColumn, s->currentRow);
    const std::string text = record ? record->text : "";
    const int type = record ? record->type : GRID_CELL_DROPLIST;
    RECT area = ToRect(CellRect(s, s->currentColumn, s->currentRow));
    area.bottom += 200;
    const DWORD style = WS_CHILD | WS_VSCROLL | CBS_AUTOHSCROLL
                        | (type == GRID_CELL_COMBO ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    HWND dropList = CreateWindowExA(0, "COMBOBOX", "droplist", style, area.left, area.top,
                                    area.right - area.left, area.bottom - area.top, s->window, nullptr,
                                    InstanceOf(s->window), nullptr);
    if (!dropList) {
        // The grid's only fatal error: without its list the cell cannot be edited.
        MessageBoxA(nullptr, kDropListFailure, "Fatal Error", MB_OK);
        ExitProcess(1);
    }
    s->dropLists.push_back(dropList);
    s->openDropLists.push_back(dropList);
    SendMessageA(dropList, CB_SETEXTENDEDUI, TRUE, 0);
    GridFillDropList fill = {};
    fill.column = s->editCell.column;
    fill.row = s->editCell.row;
    fill.dropList = dropList;
    const LRESULT filled = SendGridNotify(s, GRIDN_FILL_DROPLIST, &fill.head);
    if (s->destroyed || !IsOwnDropList(s, dropList))
        return;  // the parent closed the list, or the grid, while filling it
    if (!filled)
        SendMessageA(dropList, CB_RESETCONTENT, 0, 0);
    ShowWindow(dropList, SW_SHOW);
    SetFocus(dropList);
    SendMessageA(dropList, CB_SHOWDROPDOWN, TRUE, 0);
    // The item whose text is the cell's, exactly: a prefix search from item 0 would pick
    // "Yes, always" for "Yes".
    const LRESULT index = SendMessageA(dropList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(dropList, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index), 0);
    if (index == CB_ERR && type == GRID_CELL_COMBO)
        SetWindowTextA(dropList, text.c_str());
}

bool IsOwnDropList(const GridState* s, HWND window)
{
    if (!window)
        return false;
    for (HWND dropList : s->dropLists) {
        if (dropList == window)
            return true;
    }
    return false;
}

void DestroyDropList(GridState* s, HWND dropList)
{
    if (!IsOwnDropList(s, dropList))
        return;
    for (size_t i = 0; i < s->dropLists.size(); ++i) {
        if (s->dropLists[i] == dropList) {
            s->dropLists.erase(s->dropLists.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // However the list goes, it is closed: drop-list mode ends with the last open one.
    CloseDropList(s, dropList);
    const HWND focus = GetFocus();
    const bool hadFocus = focus == dropList || IsChild(dropList, focus);
    DestroyWindow(dropList);
    if (hadFocus && !s->destroyed)
        SetFocus(s->window);
}

void OnDropListCommand(GridState* s, HWND dropList, int code)
{
    switch (code) {
    case CBN_KILLFOCUS:
        ShowWindow(dropList, SW_HIDE);
        PostMessageA(s->window, GRID_DESTROY_CHILD, 0, reinterpret_cast<LPARAM>(dropList));
        CloseDropList(s, dropList);
        break;
    case CBN_SELENDOK: {
        std::string text;
        const LRESULT selected = SendMessageA(dropList, CB_GETCURSEL, 0, 0);
        if (selected != CB_ERR) {
            text = DropListItem(dropList, selected);
        } else {
            const int length = GetWindowTextLengthA(dropList);
            std::string typed(static_cast<size_t>(length) + 1, '\0');
            GetWindowTextA(dropList, &typed[0], length + 1);
            text.assign(typed.c_str());
            if (text.empty()) {
                PostMessageA(dropList, CB_SHOWDROPDOWN, TRUE, 0);  // nothing chosen yet: open again
                return;
            }
        }
        if (text.size() > static_cast<size_t>(kGridPasteMax))
            text.resize(kGridPasteMax);
        SetEditMode(s, kEditNone);
        SetFocus(s->window);
        Commit(s, text, 0);
        break;
    }
    case CBN_SELENDCANCEL:
        SetFocus(s->window);
        break;
    default:
        break;
    }
}
