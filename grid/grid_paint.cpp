// The grid's look: geometry (cells to pixels and back), double-buffered painting of the title,
// headers and cells, the XOR focus frame, the cell being typed into, the scroll bars and
// scrolling, scrolling a cell into view, and the optional snapping of the height to whole rows.
#include "grid_internal.h"

#include <limits.h>
#include <stdio.h>

#include "vBitmap.h"

namespace {

const COLORREF kUnfocusedRowBackground = 0xC8C8C8;
const UINT kTitleFlags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;          // 0x8811
const UINT kHeaderFlags = DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;                     // 0x8810
const UINT kSingleLineFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;   // 0x8824
const UINT kWrappedFlags = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;                     // 0x2810
// The typed text, right-aligned so that its end stays in view; "&" is drawn as it is typed.
const UINT kEditingFlags = DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX;
const UINT kEdgeFlags = BF_RECT | BF_SOFT | BF_ADJUST;

// Only the defined alignments become DrawText flags: other bits (DT_MODIFYSTRING among them)
// would let DrawText write into the stored text.
UINT AlignmentFlags(int alignment)
{
    return alignment == GRID_ALIGN_CENTER ? DT_CENTER : alignment == GRID_ALIGN_RIGHT ? DT_RIGHT : 0;
}

int TextLength(size_t length)
{
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

// Extra inset in pixels from a cell's margins: byte 0 top, 1 left, 2 bottom, 3 right.
void Inset(RECT* rect, DWORD margins, int extra)
{
    rect->top += static_cast<LONG>(margins & 0xFF) + extra;
    rect->left += static_cast<LONG>((margins >> 8) & 0xFF) + extra;
    rect->bottom -= static_cast<LONG>((margins >> 16) & 0xFF) + extra;
    rect->right -= static_cast<LONG>((margins >> 24) & 0xFF) + extra;
}

// A check box 16 pixels high, centred vertically, in a rectangle taller than 24 pixels.
void CutCheckBox(RECT* box)
{
    if (box->bottom - box->top > 24) {
        box->top += (box->bottom - box->top - 16) / 2;
        box->bottom = box->top + 16;
    }
}

// " A" .. " Z", "AA" .. "IV" for columns 1 to 256.
void ColumnLetters(int column, char letters[3])
{
    const int high = (column - 1) / 26;
    letters[0] = high == 0 ? ' ' : static_cast<char>('A' - 1 + high);
    letters[1] = static_cast<char>('A' + (column - 1) % 26);
    letters[2] = '\0';
}

bool InPaintedRange(const GridState* s, int column, int row)
{
    return row >= s->paintFirstRow && row <= s->paintLastRow && column >= 0 && column <= GRID_MAX_COLUMNS
        && s->widths[column] > 0
        && (column == 0 || (column >= s->paintFirstColumn && column <= s->paintLastColumn));
}

long long DataAreaHeight(const GridState* s)
{
    return static_cast<long long>(s->clientHeight) - s->titleHeight - s->headerHeight;
}

// The scroll range's top: the first row that still fills a page.
int VerticalMaximum(const GridState* s)
{
    const int maximum = s->rowCount - RowsPerPage(s) + 1;
    return maximum < 1 ? 1 : maximum;
}

// Ordinal of `column` among the visible columns 1..column (at least 1).
int VisibleOrdinal(const GridState* s, int column)
{
    int ordinal = 0;
    for (int c = 1; c <= column && c <= s->columnCount; ++c)
        ordinal += s->widths[c] > 0;
    return ordinal < 1 ? 1 : ordinal;
}

int CountVisibleColumns(const GridState* s)
{
    int count = 0;
    for (int c = 1; c <= s->columnCount; ++c)
        count += s->widths[c] > 0;
    return count;
}

// Redrawing a scroll bar costs 12 to 20 ms under Wine, more than painting a page of cells.
// The grid gives the bars their range and position without a redraw, only when these change,
// and marks the window frame for the next paint instead, which draws bars and cells together.
void InvalidateFrame(GridState* s)
{
    if (s->frameInvalid)
        return;
    RedrawWindow(s->window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    s->frameInvalid = true;
    s->wholeClientInvalid = true;  // the whole window, client area included
}

void ApplyScrollBar(GridState* s, int bar, bool need, int maximum, int position, bool* shown,
                    int* givenMaximum, int* givenPosition)
{
    if (position > maximum)
        position = maximum;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMin = 1;
    if (need) {
        info.nMax = maximum;
        info.nPos = position;
        const bool wasShown = *shown;
        const bool changed = maximum != *givenMaximum || position != *givenPosition;
        *shown = true;
        *givenMaximum = maximum;
        *givenPosition = position;
        if (!wasShown) {
            SetScrollInfo(s->window, bar, &info, FALSE);
            ShowScrollBar(s->window, bar, TRUE);  // may send WM_SIZE: the flags are already set
        } else if (changed) {
            SetScrollInfo(s->window, bar, &info, FALSE);
            InvalidateFrame(s);
        }
    } else if (*shown || *givenMaximum != 1) {
        info.nMax = 1;
        info.nPos = 1;
        *shown = false;
        *givenMaximum = 1;
        *givenPosition = 1;
        SetScrollInfo(s->window, bar, &info, FALSE);
        ShowScrollBar(s->window, bar, FALSE);
    }
}

// Where the user drags a bar's thumb (32 bits: the message's own position has 16).
int TrackPosition(const GridState* s, int bar)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(s->window, bar, &info);
    return info.nTrackPos;
}

void DrawHeaderCell(GridState* s, HDC dc, int column, const RECT& rect)
{
    char text[GRID_TEXT_COPY_MAX + 1] = "";
    const GridCellRecord* record = column >= 0 ? FindCell(s, column, 0) : nullptr;
    int alignment = record ? record->alignment : GRID_ALIGN_LEFT;
    const DWORD margins = record ? record->margins : 0;
    if (record)
        CopyBounded(text, sizeof text, record->text.c_str());
    if (s->columnLetters && column >= 1) {
        ColumnLetters(column, text);
        alignment = GRID_ALIGN_CENTER;
    }
    SelectObject(dc, s->headerFont);
    GridDrawHeader request = {};
    request.dc = dc;
    request.rect = rect;
    request.column = column;
    request.text = text;
    if (SendGridNotify(s, GRIDN_DRAW_HEADER, &request.head))
        return;
    RECT inner = rect;
    if (s->threeD)
        DrawEdge(dc, &inner, EDGE_ETCHED, kEdgeFlags);
    else
        InflateRect(&inner, -2, -2);
    Inset(&inner, margins, 0);
    DrawTextA(dc, text, -1, &inner, kHeaderFlags | AlignmentFlags(alignment));
}

COLORREF CellBackground(const GridState* s, const GridCellRecord& record, bool currentRow)
{
    if (record.backgroundColor != GRID_COLOR_DEFAULT)
        return record.backgroundColor;
    if (s->rowHighlight && currentRow)
        return s->hasFocus ? s->highlightBackground : kUnfocusedRowBackground;
    return record.readOnly ? s->readOnlyBackground : s->editableBackground;
}

// One data cell (column -1: the filler right of the last column; blank: an empty row below
// the last one).
void DrawDataCell(GridState* s, HDC dc, int column, int row, const RECT& rect, bool blank)
{
    GridDrawCellBackground background = {};
    background.dc = dc;
    background.rect = rect;
    background.column = column;
    background.row = row;
    const bool parentDrew = SendGridNotify(s, GRIDN_DRAW_CELL_BACKGROUND, &background.head) != 0;

    // The parent may have deleted or rewritten this cell inside the notification: the cell is
    // looked up only now, and nothing of it is kept past the next notification.
    static const GridCellRecord kDefaults;
    const GridCellRecord* found = blank || column < 0 ? nullptr : FindCell(s, column, row);
    const GridCellRecord& record = found ? *found : kDefaults;
    const char* text = record.text.c_str();
    size_t length = record.text.size();
    int alignment = record.alignment;
    char number[16];
    if (column == 0 && s->rowNumbers && !blank) {
        length = static_cast<size_t>(snprintf(number, sizeof number, "%d", row));
        text = number;
        alignment = GRID_ALIGN_RIGHT;
    }
    const bool currentRow = !blank && row == s->currentRow;
    const bool currentCell = currentRow && column == s->currentColumn;

    if (!parentDrew) {
        if (column == 0 && !s->plainRowHeader) {
            RECT edge = rect;
            DrawEdge(dc, &edge, EDGE_ETCHED, kEdgeFlags);
        } else {
            const COLORREF color = CellBackground(s, record, currentRow);
            SelectObject(dc, GetStockObject(DC_PEN));
            SelectObject(dc, GetStockObject(DC_BRUSH));
            SetDCPenColor(dc, s->threeD ? s->gridLineColor : color);
            SetDCBrushColor(dc, color);
            Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
        }
    }

    COLORREF textColor = 0;
    if (record.textColor != GRID_COLOR_DEFAULT)
        textColor = record.textColor;
    else if (currentRow && column >= 1 && s->rowHighlight && s->hasFocus)
        textColor = s->highlightTextColor;
    SetTextColor(dc, textColor);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previousFont = record.font ? SelectObject(dc, record.font) : nullptr;

    RECT inner = rect;
    Inset(&inner, record.margins, 3);
    const UINT textFlags = AlignmentFlags(alignment) | (s->singleLine ? kSingleLineFlags : kWrappedFlags);
    switch (record.type) {
    case GRID_CELL_CHECK: {
        RECT box = inner;
        box.top += 2;
        box.bottom -= 2;
        CutCheckBox(&box);
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (IsCheckSet(record.text) ? DFCS_CHECKED : 0));
        break;
    }
    case GRID_CELL_CHECK_LABEL: {
        RECT label = inner;
        label.right -= 24;
        if (length > 1)
            DrawTextA(dc, text + 1, TextLength(length - 1), &label, textFlags);
        RECT box = inner;
        box.left = inner.right - 23;
        CutCheckBox(&box);
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (IsCheckSet(record.text) ? DFCS_CHECKED : 0));
        break;
    }
    case GRID_CELL_CUSTOM: {
        // The last use of the record: the parent gets a copy of the text.
        char copy[GRID_TEXT_COPY_MAX + 1];
        CopyBounded(copy, sizeof copy, text);
        GridDrawCell request = {};
        request.dc = dc;
        request.rect = inner;
        request.column = column;
        request.row = row;
        request.text = copy;
        SendGridNotify(s, GRIDN_DRAW_CELL, &request.head);
        break;
    }
    default: {  // text, drop list, combo (and unknown types, drawn as text)
        const bool typing = s->editMode == kEditTyping && !blank && column == s->editCell.column
                            && row == s->editCell.row;
        RECT textRect = inner;
        const bool dropCell = currentCell && (record.type == GRID_CELL_DROPLIST || record.type == GRID_CELL_COMBO);
        if (dropCell) {
            RECT edge = inner;
            DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            RECT button = inner;
            button.left = inner.right - 16;
            DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
            textRect.right -= 16;
        }
        if (typing)
            DrawTextA(dc, s->editBuffer, -1, &textRect, textFlags);
        else
            DrawTextA(dc, text, TextLength(length), &textRect, textFlags);
        break;
    }
    }
    if (previousFont)
        SelectObject(dc, previousFont);  // the cell's own font belongs to the caller
}

// The header cell and the painted rows of one column at x (column -1: the filler).
void PaintColumn(GridState* s, HDC dc, int column, long long x, long long right)
{
    SetTextColor(dc, s->headerTextColor);
    SetBkMode(dc, TRANSPARENT);
    const RECT header = ToRect(GridRect{ x, s->titleHeight, right, static_cast<long long>(s->titleHeight) + s->headerHeight });
    DrawHeaderCell(s, dc, column, header);
    SelectObject(dc, s->cellFont);
    long long top = static_cast<long long>(s->titleHeight) + s->headerHeight;
    for (int row = s->paintFirstRow; row <= s->paintLastRow; ++row, top += s->rowHeight)
        DrawDataCell(s, dc, column, row, ToRect(GridRect{ x, top, right, top + s->rowHeight }), column < 0);
    if (s->fillBlank) {
        for (int row = s->paintLastRow + 1; top < s->clientHeight; ++row, top += s->rowHeight)
            DrawDataCell(s, dc, column, row, ToRect(GridRect{ x, top, right, top + s->rowHeight }), true);
    }
}

// The XOR frame round the current cell; drawing it again takes it away.
void DrawFrameOn(GridState* s, HDC dc)
{
    if (s->rowCount <= 0 || s->currentRow < s->firstRow
        || (s->currentColumn >= 1 && s->currentColumn < s->firstColumn))
        return;
    const RECT frame = ToRect(CellRect(s, s->currentColumn, s->currentRow));
    HPEN pen = CreatePen(PS_SOLID, 3, s->focusColor);
    if (!pen)
        return;
    const int previousMode = SetROP2(dc, R2_XORPEN);
    HGDIOBJ previousBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    HGDIOBJ previousPen = SelectObject(dc, pen);
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    SelectObject(dc, previousPen);
    SelectObject(dc, previousBrush);
    SetROP2(dc, previousMode);
    DeleteObject(pen);
    s->focusFrameDrawn = !s->focusFrameDrawn;
}

// The cell being typed into: white, sunken, the typed text right-aligned, the caret at its end.
void DrawEditingCellOn(GridState* s, HDC dc)
{
    if (!InPaintedRange(s, s->editCell.column, s->editCell.row)) {
        ShowGridCaret(s, false);
        return;
    }
    RECT cell = ToRect(CellRect(s, s->editCell.column, s->editCell.row));
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    InflateRect(&cell, -2, -2);
    DrawEdge(dc, &cell, EDGE_SUNKEN, BF_RECT);
    InflateRect(&cell, -2, -2);
    HGDIOBJ previousFont = SelectObject(dc, s->cellFont);
    SetTextColor(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    RECT text = cell;
    text.right -= 5;
    DrawTextA(dc, s->editBuffer, -1, &text, kEditingFlags);
    SelectObject(dc, previousFont);
    SetCaretPos(cell.right - 4, cell.top + 2 + s->rowHeight / 2 - s->caretHeight);
    ShowGridCaret(s, true);
}

} // namespace

RECT ToRect(const GridRect& r)
{
    auto clamp = [](long long v) {
        return static_cast<LONG>(v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v));
    };
    return RECT{ clamp(r.left), clamp(r.top), clamp(r.right), clamp(r.bottom) };
}

GridRect CellRect(const GridState* s, int column, int row)
{
    GridRect r = {};
    if (column < 0 || column > GRID_MAX_COLUMNS)
        return r;
    if (column == 0) {
        r.right = s->widths[0];
    } else {
        r.left = s->widths[0];
        for (int c = s->firstColumn < 1 ? 1 : s->firstColumn; c < column; ++c)
            r.left += s->widths[c];
        r.right = r.left + s->widths[column];
    }
    if (s->extendLastColumn && NextVisibleColumn(s, column, 1) < 0 && s->clientWidth - r.left > s->widths[column])
        r.right = s->clientWidth;
    if (row == 0) {  // the header row stays below the title, whatever the scroll position
        r.top = s->titleHeight;
        r.bottom = r.top + s->headerHeight;
    } else {
        r.top = (static_cast<long long>(row) - s->firstRow) * s->rowHeight + s->titleHeight + s->headerHeight;
        r.bottom = r.top + s->rowHeight;
    }
    return r;
}

int RowAt(const GridState* s, int y)
{
    if (y <= s->titleHeight)
        return -1;
    const long long below = static_cast<long long>(y) - s->titleHeight - s->headerHeight;
    if (below <= 0)
        return 0;
    const long long row = below / s->rowHeight + s->firstRow;
    return row > s->rowCount ? -1 : static_cast<int>(row);
}

int ColumnAt(const GridState* s, int x)
{
    if (x <= s->widths[0])
        return 0;
    long long rest = static_cast<long long>(x) - s->widths[0];
    int column = s->columnCount + 1;  // beyond the last column unless the walk ends on one
    for (int c = s->firstColumn < 1 ? 1 : s->firstColumn; c <= s->columnCount; ++c) {
        rest -= s->widths[c];
        if (rest <= 0) {
            column = c;
            break;
        }
    }
    if (column > s->columnCount)
        return s->extendLastColumn ? s->columnCount : -1;
    return column;
}

int RowsPerPage(const GridState* s)
{
    return static_cast<int>(DataAreaHeight(s) / s->rowHeight);
}

int NextVisibleColumn(const GridState* s, int column, int direction)
{
    for (int c = column + direction; c >= 1 && c <= s->columnCount; c += direction) {
        if (s->widths[c] > 0)
            return c;
    }
    return -1;
}

void ComputePaintedRange(GridState* s)
{
    const int start = s->firstColumn < 1 ? 1 : s->firstColumn;
    s->paintFirstColumn = start;
    s->paintLastColumn = s->columnCount;
    const long long available = static_cast<long long>(s->clientWidth) - s->widths[0];
    long long used = 0;
    for (int c = start; c <= s->columnCount; ++c) {
        used += s->widths[c];
        if (used > available) {  // the first column that does not fit, and one more
            s->paintLastColumn = c + 1 > s->columnCount ? s->columnCount : c + 1;
            break;
        }
    }
    s->paintFirstRow = s->firstRow;
    const long long height = static_cast<long long>(s->clientHeight) - s->headerHeight;
    const long long rows = height <= 0 ? 0 : (height + s->rowHeight - 1) / s->rowHeight;
    const long long last = s->firstRow + rows - 1;
    s->paintLastRow = static_cast<int>(last > s->rowCount ? s->rowCount : last);
}

void RepaintAll(GridState* s, bool erase)
{
    if (s->wholeClientInvalid)
        return;  // everything is repainted already: another call costs a server round trip
    InvalidateRect(s->window, nullptr, erase);
    s->wholeClientInvalid = true;
}

void RepaintCell(GridState* s, int column, int row)
{
    if (s->wholeClientInvalid)
        return;
    // The header row (row 0) is always on the page; data rows above the first row are not.
    if (row != 0 && row < s->firstRow)
        return;
    if (row != 0 && (static_cast<long long>(row) - s->firstRow) * s->rowHeight > s->clientHeight)
        return;  // below the page
    const RECT cell = ToRect(CellRect(s, column, row));
    const RECT client = { 0, 0, s->clientWidth, s->clientHeight };
    RECT visible;
    if (IntersectRect(&visible, &cell, &client))
        InvalidateRect(s->window, &visible, FALSE);
}

void UpdateHorizontalBar(GridState* s)
{
    long long total = 0;
    for (int c = 1; c <= s->columnCount; ++c)
        total += s->widths[c];
    const bool need = s->scrollBarsEnabled && static_cast<long long>(s->clientWidth) - s->widths[0] - total < 0;
    s->visibleColumnCount = CountVisibleColumns(s);
    const int maximum = s->visibleColumnCount < 1 ? 1 : s->visibleColumnCount;
    ApplyScrollBar(s, SB_HORZ, need, maximum, VisibleOrdinal(s, s->firstColumn), &s->horizontalBarShown,
                   &s->scrollMaxH, &s->scrollPosH);
}

void UpdateVerticalBar(GridState* s)
{
    const bool need = s->scrollBarsEnabled
                      && static_cast<long long>(s->rowCount) * s->rowHeight > DataAreaHeight(s);
    ApplyScrollBar(s, SB_VERT, need, VerticalMaximum(s), s->firstRow, &s->verticalBarShown,
                   &s->scrollMaxV, &s->scrollPosV);
}

void ResetHorizontalRange(GridState* s)
{
    s->visibleColumnCount = CountVisibleColumns(s);
    const int maximum = s->visibleColumnCount < 1 ? 1 : s->visibleColumnCount;
    if (!s->horizontalBarShown || maximum == s->scrollMaxH)
        return;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    info.nMin = 1;
    info.nMax = maximum;
    SetScrollInfo(s->window, SB_HORZ, &info, FALSE);
    s->scrollMaxH = maximum;
    InvalidateFrame(s);
}

void SetScrollPositions(GridState* s)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    if (s->verticalBarShown) {
        const int position = s->firstRow > s->scrollMaxV ? s->scrollMaxV : s->firstRow;
        if (position != s->scrollPosV) {
            info.nPos = position;
            SetScrollInfo(s->window, SB_VERT, &info, FALSE);
            s->scrollPosV = position;
            InvalidateFrame(s);
        }
    }
    if (s->horizontalBarShown) {
        const int position = VisibleOrdinal(s, s->firstColumn);
        if (position != s->scrollPosH) {
            info.nPos = position;
            SetScrollInfo(s->window, SB_HORZ, &info, FALSE);
            s->scrollPosH = position;
            InvalidateFrame(s);
        }
    }
}

void ScrollIntoView(GridState* s, int column, int row)
{
    if (column < 0 || column > GRID_MAX_COLUMNS)
        return;
    const int oldColumn = s->firstColumn;
    const int oldRow = s->firstRow;
    if (row >= 1 && CellRect(s, column, row).bottom > s->clientHeight) {
        // The new first row follows from the page height directly (stepping one row at a time
        // costs a geometry pass per row: seconds for a jump to the end of 32,000 rows).
        if (s->rowHeight < DataAreaHeight(s)) {
            const int lowest = row - RowsPerPage(s) + 1;
            if (lowest > s->firstRow)
                s->firstRow = lowest;  // the whole client area is repainted below
        } else if (row > s->firstRow) {
            s->firstRow = row;  // a row taller than the page: show its top
        }
    }
    if (row >= 1 && row < s->firstRow)
        s->firstRow = row;
    if (column >= 1) {
        while (s->firstColumn < column) {
            const GridRect cell = CellRect(s, column, row);
            if (cell.right <= s->clientWidth || cell.left == s->widths[0])
                break;
            ++s->firstColumn;
        }
    }
    while (column < s->firstColumn && s->firstColumn >= 2)
        --s->firstColumn;
    SetScrollPositions(s);  // a moved bar marks the whole window, client area included
    if (s->firstColumn != oldColumn || s->firstRow != oldRow)
        RepaintAll(s, false);
}

void ShowGridCaret(GridState* s, bool show)
{
    if (!s->caretCreated || s->caretShown == show)
        return;
    s->caretShown = show;
    if (show)
        ShowCaret(s->window);
    else
        HideCaret(s->window);
}

void DrawFocusFrame(GridState* s)
{
    // Without the focus there is no frame; with a repaint pending, the paint draws it.
    if (!s->hasFocus || s->focusFrameDrawn || s->wholeClientInvalid)
        return;
    if (HDC dc = GetDC(s->window)) {
        DrawFrameOn(s, dc);
        ReleaseDC(s->window, dc);
    }
}

void RemoveFocusFrame(GridState* s)
{
    if (!s->focusFrameDrawn)
        return;
    if (s->wholeClientInvalid) {
        s->focusFrameDrawn = false;  // the pending paint covers it
        return;
    }
    if (HDC dc = GetDC(s->window)) {
        DrawFrameOn(s, dc);
        ReleaseDC(s->window, dc);
    }
}

void RedrawEditingCell(GridState* s)
{
    if (s->editMode != kEditTyping)
        return;
    ComputePaintedRange(s);
    if (HDC dc = GetDC(s->window)) {
        ShowGridCaret(s, false);  // the caret is drawn by inversion: take it away while drawing
        DrawEditingCellOn(s, dc);
        ReleaseDC(s->window, dc);
    }
}

void PaintGrid(GridState* s)
{
    // The scroll bars first: a changed bar marks the frame, which BeginPaint then draws.
    ComputePaintedRange(s);
    UpdateHorizontalBar(s);
    UpdateVerticalBar(s);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(s->window, &paint);
    s->wholeClientInvalid = false;
    s->frameInvalid = false;
    if (!dc)
        return;
    // Showing or hiding a bar changes the client area.
    RECT client = {};
    GetClientRect(s->window, &client);
    s->clientWidth = client.right;
    s->clientHeight = client.bottom;
    ComputePaintedRange(s);

    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1,
                                                     client.bottom > 0 ? client.bottom : 1) : nullptr;
    if (!bitmap) {
        if (memory)
            DeleteDC(memory);
        EndPaint(s->window, &paint);
        return;
    }
    const int saved = SaveDC(memory);
    SelectObject(memory, bitmap);

    GridDrawBackground background = {};
    background.dc = memory;
    background.rect = client;
    if (!SendGridNotify(s, GRIDN_DRAW_BACKGROUND, &background.head))
        FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));

    if (s->titleHeight > 0) {
        RECT title = { 0, 0, s->clientWidth, s->titleHeight };
        SelectObject(memory, s->titleFont);
        SetBkMode(memory, TRANSPARENT);
        GridDrawTitle request = {};
        request.dc = memory;
        request.rect = title;
        request.title = s->title.c_str();
        if (!SendGridNotify(s, GRIDN_DRAW_TITLE, &request.head)) {
            SetTextColor(memory, 0);
            DrawEdge(memory, &title, EDGE_ETCHED, kEdgeFlags);
            DrawTextA(memory, s->title.c_str(), -1, &title, kTitleFlags);
        }
    }

    long long x = 0;
    for (int column = 0; column <= s->paintLastColumn; column = column == 0 ? s->paintFirstColumn : column + 1) {
        const int width = s->widths[column];
        if (width > 0) {
            long long right = x + width;
            if (s->extendLastColumn && NextVisibleColumn(s, column, 1) < 0 && s->clientWidth - x > width)
                right = s->clientWidth;
            PaintColumn(s, memory, column, x, right);
            x += width;
        }
    }
    if (!s->extendLastColumn && s->fillBlank && s->paintLastColumn >= s->columnCount && x < s->clientWidth)
        PaintColumn(s, memory, -1, x, s->clientWidth);

    if (s->editMode == kEditTyping)
        DrawEditingCellOn(s, memory);
    if (s->fadeCount > 0)
        FadeBitmap(memory, bitmap, nullptr, 0);
    s->focusFrameDrawn = false;
    if (s->hasFocus)
        DrawFrameOn(s, memory);

    MagicChildBlit(s->window, dc, memory);
    RestoreDC(memory, saved);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(s->window, &paint);
}

void OnGridSize(GridState* s, int width, int height)
{
    if (s->snapGuard) {
        s->snapGuard = false;  // the WM_SIZE of the grid's own snap move
        return;
    }
    UpdateHorizontalBar(s);
    UpdateVerticalBar(s);
    if (s->snapHeight && s->verticalBarShown) {
        const int thickness = GetSystemMetrics(SM_CYHSCROLL);
        int newWidth = width;
        const HWND parent = GetParent(s->window);
        RECT client = {};
        RECT parentClient = {};
        GetClientRect(s->window, &client);
        MapWindowPoints(s->window, parent, reinterpret_cast<POINT*>(&client), 2);
        GetClientRect(parent, &parentClient);
        if (client.right + thickness < parentClient.right)
            newWidth += thickness;
        long long available = static_cast<long long>(height) - s->titleHeight - s->headerHeight;
        if (s->horizontalBarShown)
            available -= thickness;
        if (available <= s->rowHeight)
            return;
        const int remainder = static_cast<int>(available % s->rowHeight);
        s->snappedWidth = width;
        s->snappedHeight = height;
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        GetWindowPlacement(s->window, &placement);
        s->snapGuard = true;
        MoveWindow(s->window, placement.rcNormalPosition.left, placement.rcNormalPosition.top, newWidth,
                   height - remainder + 4, TRUE);
        s->snapGuard = false;  // also when the move did not change the size (no WM_SIZE came)
    }
    NMHDR resized = {};
    SendGridNotify(s, GRIDN_RESIZED, &resized);
}

void RerunSizeLogic(GridState* s)
{
    const LPARAM size = MAKELPARAM(s->snappedWidth, s->snappedHeight);
    SendMessageA(s->window, WM_SIZE, SIZE_MAXIMIZED, size);
    SendMessageA(s->window, WM_SIZE, SIZE_MAXIMIZED, size);
}

void OnGridVScroll(GridState* s, int code)
{
    SetFocus(s->window);
    const int maximum = VerticalMaximum(s);
    const int page = RowsPerPage(s) < 1 ? 1 : RowsPerPage(s);
    long long first = s->firstRow;
    switch (code) {
    case SB_LINEUP: first -= 1; break;
    case SB_LINEDOWN: first += 1; break;
    case SB_PAGEUP: first -= page; break;
    case SB_PAGEDOWN: first += page; break;
    case SB_THUMBTRACK:
        first = TrackPosition(s, SB_VERT);
        break;
    default:
        RepaintAll(s, false);
        return;
    }
    s->firstRow = static_cast<int>(first < 1 ? 1 : (first > maximum ? maximum : first));
    SetScrollPositions(s);
    if (code != SB_THUMBTRACK)
        ScrollIntoView(s, s->firstColumn, s->firstRow);
    RepaintAll(s, s->firstRow == maximum);
}

void OnGridHScroll(GridState* s, int code)
{
    SetFocus(s->window);
    const int count = CountVisibleColumns(s);
    if (count < 1)
        return;
    int position = VisibleOrdinal(s, s->firstColumn);
    switch (code) {
    case SB_LINERIGHT:
    case SB_PAGERIGHT: position += 1; break;
    case SB_LINELEFT:
    case SB_PAGELEFT: position -= 1; break;
    case SB_THUMBTRACK:
        position = TrackPosition(s, SB_HORZ);
        break;
    default:
        RepaintAll(s, false);
        return;
    }
    position = position < 1 ? 1 : (position > count ? count : position);
    for (int c = 1, ordinal = 0; c <= s->columnCount; ++c) {
        if (s->widths[c] > 0 && ++ordinal == position) {
            s->firstColumn = c;
            break;
        }
    }
    SetScrollPositions(s);
    RepaintAll(s, false);
}

void OnGridMouseWheel(GridState* s, int delta)
{
    // The system's setting: rows per notch (WHEEL_DELTA), or a page per notch.
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int page = RowsPerPage(s) < 1 ? 1 : RowsPerPage(s);
    const long long perNotch = lines == WHEEL_PAGESCROLL ? page : static_cast<long long>(lines);
    if (perNotch == 0)
        return;
    // Fine-grained wheels send parts of a notch: they add up (in delta x rows units) until they
    // make a whole row; turning the other way starts afresh.
    long long total = static_cast<long long>(delta) * perNotch;
    if ((total < 0) == (s->wheelRemainder < 0))
        total += s->wheelRemainder;
    const long long rows = total / WHEEL_DELTA;
    s->wheelRemainder = static_cast<int>(total - rows * WHEEL_DELTA);
    if (rows == 0)
        return;
    const int maximum = VerticalMaximum(s);
    const long long first = s->firstRow - rows;
    s->firstRow = static_cast<int>(first < 1 ? 1 : (first > maximum ? maximum : first));
    SetScrollPositions(s);
    ScrollIntoView(s, s->firstColumn, s->firstRow);
    RepaintAll(s, false);
}
