// The grid's window class and procedure: per-window state from WM_CREATE to WM_DESTROY, the
// cell store, every GRID_ message and the routing of notifications to the parent.
#include "grid_internal.h"

#include <commctrl.h>
#include <ctype.h>
#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

// Stored in place of any title longer than GRID_MAX_TITLE characters; SetTitle then measures and
// draws it like any other title.
const char kTitleTooLong[] = "Title too long (300 chars max)";

LRESULT CALLBACK GridWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Narrows a computed pixel count into low..kGridMaxPixels before it becomes an int. For example, a
// row height of 0 with low 1 becomes 1, so the geometry's divisions by rowHeight always have a
// nonzero divisor.
int ClampPixels(long long value, int low)
{
    if (value < low)
        return low;
    return value > kGridMaxPixels ? kGridMaxPixels : static_cast<int>(value);
}

// The reference a cell message names: false (the message answers -1) for a null pointer, and
// for an invalid reference after GRIDN_BAD_CELL_REF.
bool TakeRef(GridState* s, WPARAM wParam, GridCellRef* ref)
{
    // wParam carries a pointer to the caller's GridCellRef. It is copied into *ref, so the checks
    // and every later use read the copy.
    const GridCellRef* given = reinterpret_cast<const GridCellRef*>(wParam);
    if (!given)
        return false;
    *ref = *given;
    // Rows 0..GRID_MAX_ROWS and columns 0..GRID_MAX_COLUMNS pass, so the header row 0 and the
    // row-header column 0 are valid references.
    if (IsValidRef(ref->column, ref->row))
        return true;
    // The parent learns the rejected column and row through GRIDN_BAD_CELL_REF, and the message
    // that named the cell still answers -1.
    GridCellNotify bad = {};
    bad.column = ref->column;
    bad.row = ref->row;
    SendGridNotify(s, GRIDN_BAD_CELL_REF, &bad.head);
    return false;
}

// Runs through GRID_FIT_CELL after each text store. With autoRows on, it first lets the row count
// grow to the highest stored row. Then, for a header cell or when autoSize is on, it measures the
// text line by line and widens the column or raises the header or row height. Each change goes
// through the grid's own messages, so it takes the same clamping, scrolling and repaint path as
// one sent from outside. Sizes only grow here and never shrink.
LRESULT FitCell(GridState* s, int column, int row, const char* given)
{
    // A copy: the messages below notify the parent, which may change or delete the cell whose
    // text `given` points into.
    const std::string copy = given ? given : "";
    const char* text = copy.c_str();
    if (s->autoRows && !s->cells.empty()) {
        // A header write (highest row 0) never lowers the row count.
        const int highest = s->cells.rbegin()->first.row;
        // The store is ordered row first, so its last entry holds the highest stored row. For
        // example, cells up to row 40 with rowCount 25 send GRID_SET_SIZE(40, columnCount), which
        // keeps the column count.
        if (highest > s->rowCount)
            SendMessageA(s->window, GRID_SET_SIZE, static_cast<WPARAM>(highest), s->columnCount);
    }
    // Data cells are measured only with autoSize on; header cells (row 0) are measured either way.
    if (row != 0 && !s->autoSize)
        return 0;

    // Measure everything first: the messages below notify the parent, which may change the cell.
    long long widest = 0;
    long long lineHeight = 0;
    long long lines = 1;
    // Without a DC nothing is measured: widest and lineHeight stay 0, both needs come to 5 pixels,
    // and nothing grows.
    HDC dc = GetDC(s->window);
    if (dc) {
        // Headers are measured in the header font and data cells in the cell font, the same fonts
        // PaintColumn selects to draw them.
        HGDIOBJ previous = SelectObject(dc, row == 0 ? s->headerFont : s->cellFont);
        const char* line = text;
        for (;;) {
            const char* end = strchr(line, '\n');
            const size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
            SIZE extent = {};
            // A line longer than INT_MAX bytes is measured only up to that count, the most the int
            // argument can hold.
            GetTextExtentPoint32A(dc, line, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), &extent);
            if (extent.cx > widest)
                widest = extent.cx;
            lineHeight = extent.cy;
            if (!end)
                break;
            ++lines;
            line = end + 1;
        }
        SelectObject(dc, previous);
        ReleaseDC(s->window, dc);
    }
    // Both needs carry 5 pixels of slack. For example, a widest line of 60 pixels asks for 65, and
    // a 50-pixel column becomes 65, subject to the limits SetColumnWidth applies.
    const long long widthNeeded = widest + 5;
    // With singleLine on, data cells are drawn on one line and need one line height. Headers are
    // always drawn with word breaks and need every line. For example, 3 lines of 16 pixels ask 53
    // for a header but 21 for a single-line data cell.
    const long long heightNeeded = ((!s->singleLine || row == 0) ? lines * lineHeight : lineHeight) + 5;

    // The row height is shared by all data rows, so one tall cell raises every row; a shorter text
    // later leaves the height as it is.
    if (row == 0 && heightNeeded > s->headerHeight)
        SendMessageA(s->window, GRID_SET_HEADER_HEIGHT, ClampPixels(heightNeeded, 0), 0);
    else if (row != 0 && heightNeeded > s->rowHeight)
        SendMessageA(s->window, GRID_SET_ROW_HEIGHT, ClampPixels(heightNeeded, 1), 0);
    // TakeRef has already kept column within 0..GRID_MAX_COLUMNS, the range SetColumnWidth also
    // accepts.
    if (widthNeeded > s->widths[column])
        SendMessageA(s->window, GRID_SET_COLUMN_WIDTH, column, ClampPixels(widthNeeded, 0));
    return 0;
}

// Sending the message, rather than calling FitCell directly, puts the fit through the same
// reference check and exception catch as an outside GRID_FIT_CELL.
void SendFit(GridState* s, const GridCellRef& ref, const char* text)
{
    SendMessageA(s->window, GRID_FIT_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(text));
}

void SetTitle(GridState* s, const char* text)
{
    if (!text)
        text = "";
    // strnlen reads at most GRID_MAX_TITLE + 1 characters, so an over-long title is found without
    // scanning to its end and is replaced by kTitleTooLong.
    s->title = strnlen(text, GRID_MAX_TITLE + 1) > GRID_MAX_TITLE ? kTitleTooLong : text;
    s->titleHeight = 0;
    if (!s->title.empty()) {
        SIZE extent = {};
        if (HDC dc = GetDC(s->window)) {
            HGDIOBJ previous = SelectObject(dc, s->titleFont);
            GetTextExtentPoint32A(dc, s->title.c_str(), static_cast<int>(s->title.size()), &extent);
            SelectObject(dc, previous);
            ReleaseDC(s->window, dc);
        }
        long long lines = 1;
        for (char c : s->title)
            lines += c == '\n';
        // The extent is measured as one line, so cy is one line's height. The title area is 1.2
        // such lines per line: cy 20 with one '\n' gives 20 * 1.2 * 2 = 48 pixels. Without a DC,
        // cy stays 0 and so does the title height.
        s->titleHeight = ClampPixels(static_cast<long long>(extent.cy * 1.2 * lines), 0);
    }
    RepaintAll(s, false);
    // The title height shrinks the data area, so the height snapping is worked out again with the
    // last snapped size.
    RerunSizeLogic(s);
}

// The three owned fonts are made before WM_SETTEXT is sent, because SetTitle measures with
// titleFont. Cells get 16 pixels at weight 100, headers 18 pixels and the title 20 pixels, both at
// weight 900.
LRESULT OnCreate(GridState* s, const CREATESTRUCTA* create)
{
    const int heights[3] = { 16, 18, 20 };
    const int weights[3] = { 100, 900, 900 };
    for (int i = 0; i < 3; ++i) {
        // A failed CreateFontA leaves a null slot, which FreeState skips.
        s->ownFonts[i] = CreateFontA(heights[i], 0, 0, 0, weights[i], FALSE, FALSE, FALSE, ANSI_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                     VARIABLE_PITCH | FF_MODERN, nullptr);
    }
    s->cellFont = s->ownFonts[0];
    s->headerFont = s->ownFonts[1];
    s->titleFont = s->ownFonts[2];
    s->visibleColumnCount = s->columnCount;
    // The creation name becomes the title through the same WM_SETTEXT path as later changes, which
    // also sizes the title area.
    SendMessageA(s->window, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(create && create->lpszName ? create->lpszName : ""));
    TrackGridMouse(s);
    return 0;
}

// Deletes only the fonts the grid itself created; fonts handed in through GRID_SET_FONT or
// WM_SETFONT are not deleted. GridWindowProc calls this only after the outermost call has
// returned.
void FreeState(GridState* s)
{
    for (HFONT font : s->ownFonts) {
        if (font)
            DeleteObject(font);
    }
    delete s;
}

// A whole-client repaint after one of the look settings changed.
LRESULT SetFlag(GridState* s, bool* flag, WPARAM value, bool repaint)
{
    *flag = value != 0;
    // Flags that change behaviour but not looks (autoRows, editable, autoSize, columnResize) pass
    // repaint false.
    if (repaint)
        RepaintAll(s, false);
    return 0;
}

LRESULT SetColor(GridState* s, COLORREF* color, WPARAM value)
{
    *color = static_cast<COLORREF>(value);
    RepaintAll(s, false);
    return 0;
}

// Colours the XOR frame depends on: the frame is taken off in the old colour first.
LRESULT SetFrameColor(GridState* s, COLORREF* color, WPARAM value)
{
    // The XOR frame is removed by drawing it again in the colour it was drawn with. It must go
    // before the colour changes, or the second drawing would not cancel the first.
    RemoveFocusFrame(s);
    *color = static_cast<COLORREF>(value);
    DrawFocusFrame(s);
    RepaintAll(s, false);
    return 0;
}

// Answers the previous value as 1 or 0, so a caller can restore the setting afterwards.
LRESULT SwapFlag(GridState* s, bool* flag, WPARAM value, bool repaint)
{
    const bool previous = *flag;
    *flag = value != 0;
    if (repaint)
        RepaintAll(s, false);
    return previous ? 1 : 0;
}

// operator[] creates the cell if it is missing. Only fields whose bit is set in info->mask are
// copied. The look is captured before and after, so accessibility events fire only for real
// changes.
LRESULT SetCell(GridState* s, WPARAM wParam, LPARAM lParam)
{
    GridCellRef ref;
    if (!TakeRef(s, wParam, &ref))
        return -1;
    const GridCellInfo* info = reinterpret_cast<const GridCellInfo*>(lParam);
    if (!info)
        return -1;
    // record refers into the store and is read only until SendFit. During the fit the parent may
    // erase the cell, so the events use ref and the captured looks instead.
    GridCellRecord& record = s->cells[ref];
    const CellLook before = LookOf(record);
    // Must be worked out before the text is assigned; a null text counts as "" in both places.
    const bool textChanged = (info->mask & GRID_CIF_TEXT) && record.text != (info->text ? info->text : "");
    if (info->mask & GRID_CIF_TEXT)
        record.text = info->text ? info->text : "";
    if (info->mask & GRID_CIF_TYPE)
        record.type = info->type;
    if (info->mask & GRID_CIF_ALIGN)
        record.alignment = info->alignment;
    if (info->mask & GRID_CIF_READONLY)
        record.readOnly = static_cast<BYTE>(info->readOnly);
    if (info->mask & GRID_CIF_TEXTCOLOR)
        record.textColor = info->textColor;
    if (info->mask & GRID_CIF_BKCOLOR)
        record.backgroundColor = info->backgroundColor;
    if (info->mask & GRID_CIF_MARGINS)
        record.margins = info->margins;
    if (info->mask & GRID_CIF_FONT)
        record.font = info->font;
    const CellLook after = LookOf(record);
    RepaintAll(s, false);
    SendFit(s, ref, record.text.c_str());
    RaiseChangeEvent(s, ref, before, after, textChanged);
    return 0;
}

// Answers 1 when found. A requested text is a pointer into the stored string, so it stays usable
// only until that cell's text changes or the cell is erased.
LRESULT GetCell(GridState* s, WPARAM wParam, LPARAM lParam)
{
    GridCellRef ref;
    if (!TakeRef(s, wParam, &ref))
        return -1;
    GridCellInfo* info = reinterpret_cast<GridCellInfo*>(lParam);
    const GridCellRecord* record = FindCell(s, ref.column, ref.row);
    if (!info || !record)
        return -1;
    if (info->mask & GRID_CIF_TEXT)
        info->text = record->text.c_str();
    if (info->mask & GRID_CIF_TYPE)
        info->type = record->type;
    if (info->mask & GRID_CIF_ALIGN)
        info->alignment = record->alignment;
    if (info->mask & GRID_CIF_READONLY)
        info->readOnly = record->readOnly;
    if (info->mask & GRID_CIF_TEXTCOLOR)
        info->textColor = record->textColor;
    if (info->mask & GRID_CIF_BKCOLOR)
        info->backgroundColor = record->backgroundColor;
    if (info->mask & GRID_CIF_MARGINS)
        info->margins = record->margins;
    if (info->mask & GRID_CIF_FONT)
        info->font = record->font;
    return 1;
}

LRESULT GetCellText(GridState* s, WPARAM wParam, LPARAM lParam)
{
    char* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer)
        return -1;
    // The buffer is emptied before the reference is checked, so a failed call still leaves an
    // empty string. The buffer must hold GRID_TEXT_COPY_MAX + 1 bytes, and the text is cut to
    // that.
    buffer[0] = '\0';
    GridCellRef ref;
    if (!TakeRef(s, wParam, &ref))
        return -1;
    const GridCellRecord* record = FindCell(s, ref.column, ref.row);
    if (!record)
        return -1;
    CopyBounded(buffer, GRID_TEXT_COPY_MAX + 1, record->text.c_str());
    return 0;
}

// Only an existing check or check-label cell is changed; any other cell answers -1.
LRESULT SetCheck(GridState* s, WPARAM wParam, LPARAM value)
{
    GridCellRef ref;
    if (!TakeRef(s, wParam, &ref))
        return -1;
    GridCellStore::iterator found = s->cells.find(ref);
    if (found == s->cells.end()
        || (found->second.type != GRID_CELL_CHECK && found->second.type != GRID_CELL_CHECK_LABEL))
        return -1;
    // 'Y', 'y', 'T', 't' or 1 ticks the cell, and any other value clears it.
    const bool set = value == 'Y' || value == 'y' || value == 'T' || value == 't' || value == 1;
    const CellLook before = LookOf(found->second);
    std::string& text = found->second.text;
    // Only the first character is replaced, so a label that follows it survives: "Nsend" becomes
    // "Ysend".
    if (text.empty())
        text = set ? "Y" : "N";
    else
        text[0] = set ? 'Y' : 'N';
    const CellLook after = LookOf(found->second);
    // Only this cell is repainted. The tick raises a state event, and textChanged is false because
    // a check cell's text change is reported as its state.
    RepaintCell(s, ref.column, ref.row);
    SendFit(s, ref, text.c_str());
    RaiseChangeEvent(s, ref, before, after, false);
    return 0;
}

// Answers of the cell getters: a field of the record, -1 when the cell is absent.
template <typename Field>
LRESULT CellField(GridState* s, WPARAM wParam, Field field)
{
    GridCellRef ref;
    if (!TakeRef(s, wParam, &ref))
        return -1;
    const GridCellRecord* record = FindCell(s, ref.column, ref.row);
    return record ? field(*record) : -1;
}

// Erases every stored cell in rows first..last inclusive and answers how many were erased. For
// example, first 3 and last 5 erase from the first cell of row 3 up to the first cell past row 5.
// rowCount is left unchanged and later rows are not renumbered.
LRESULT DeleteRows(GridState* s, int first, int last)
{
    if (first > last)
        return 0;
    // Row-first order: the rows first..last are one run of the store.
    GridCellStore::iterator from = s->cells.lower_bound(GridCellRef{ INT_MIN, first });
    GridCellStore::iterator to = s->cells.upper_bound(GridCellRef{ INT_MAX, last });
    LRESULT removed = 0;
    while (from != to) {
        from = s->cells.erase(from);  // erase hands back the next position; never reuse the old one
        ++removed;
    }
    return removed;
}

LRESULT SetColumnLimit(GridState* s, WPARAM column, LPARAM width, bool minimum)
{
    // WPARAM is unsigned, so a negative column wraps to a large value and fails this check.
    if (column > GRID_MAX_COLUMNS)
        return -1;
    // The width is cut to int and negatives become 0.
    const int limit = ClampPixels(static_cast<int>(width), 0);
    int& current = s->widths[column];
    if (minimum) {
        // The current width is pulled into the new limit at once. A maximum of 0 is stored as it
        // stands, and SetColumnWidth reads it as no maximum.
        s->minWidths[column] = limit;
        if (current < limit)
            current = limit;
    } else {
        s->maxWidths[column] = limit;
        if (current > limit)
            current = limit;
    }
    RepaintAll(s, false);
    // A width changed to or from 0 hides or shows a column, which changes the horizontal scroll
    // range.
    ResetHorizontalRange(s);
    return 0;
}

LRESULT ColumnValue(WPARAM column, const int* values)
{
    return column > GRID_MAX_COLUMNS ? -1 : values[column];
}

LRESULT SetTopLeft(GridState* s, WPARAM wParam)
{
    GridCellRef ref;
    if (!TakeRef(s, wParam, &ref))
        return -1;
    // Column is kept in 1..columnCount and row in 1..rowCount. For example, row 500 with rowCount
    // 120 becomes 120; with rowCount 0, it becomes 500 and is then reset to 1 on the next line.
    s->firstColumn = ref.column < 1 ? 1 : (ref.column > s->columnCount ? s->columnCount : ref.column);
    s->firstRow = ref.row < 1 ? 1 : (ref.row > s->rowCount && s->rowCount > 0 ? s->rowCount : ref.row);
    if (s->rowCount < 1)
        s->firstRow = 1;
    ComputePaintedRange(s);
    SetScrollPositions(s);
    RepaintAll(s, false);
    return 0;
}

// SendGridNotify sends the grid's notifications to the grid itself. Those are passed to the parent
// unchanged, and the parent's answer goes back to the sender. Tooltip text requests are answered
// here, and anything else answers 0.
LRESULT OnNotify(GridState* s, WPARAM wParam, LPARAM lParam)
{
    NMHDR* head = reinterpret_cast<NMHDR*>(lParam);
    if (!head)
        return 0;
    if (head->hwndFrom == s->window)
        return SendMessageA(GetParent(s->window), WM_NOTIFY, wParam, lParam);
    if (s->tooltip && head->hwndFrom == s->tooltip && head->code == TTN_GETDISPINFOA)
        return OnTooltipText(s, head);
    return 0;
}

// The grid's own messages. Unknown ones in the range go to the default procedure.
LRESULT OnGridMessage(GridState* s, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case GRID_PUSH_FADE:
        // A counter, so pushes nest. PaintGrid fades the bitmap while it is above 0, and a pop at
        // 0 is ignored.
        ++s->fadeCount;
        RepaintAll(s, true);
        return 1;
    case GRID_POP_FADE:
        if (s->fadeCount > 0)
            --s->fadeCount;
        RepaintAll(s, true);
        return 1;
    case GRID_FIT_CELL: {
        GridCellRef ref;
        if (!TakeRef(s, wParam, &ref))
            return -1;
        return FitCell(s, ref.column, ref.row, reinterpret_cast<const char*>(lParam));
    }
    case GRID_DESTROY_CHILD:
        DestroyDropList(s, reinterpret_cast<HWND>(lParam));
        return 0;
    case GRID_SET_CELL:
        return SetCell(s, wParam, lParam);
    case GRID_GET_CELL:
        return GetCell(s, wParam, lParam);
    case GRID_SET_CELL_TEXT: {
        GridCellRef ref;
        if (!TakeRef(s, wParam, &ref))
            return -1;
        return SetCellText(s, ref.column, ref.row, reinterpret_cast<const char*>(lParam));
    }
    case GRID_GET_CELL_TEXT:
        return GetCellText(s, wParam, lParam);
    case GRID_GET_CHECK: {
        GridCellRef ref;
        if (!TakeRef(s, wParam, &ref))
            return -1;
        const GridCellRecord* record = FindCell(s, ref.column, ref.row);
        // An absent cell, or a cell of another type, reads as unticked (0) rather than -1.
        return record && (record->type == GRID_CELL_CHECK || record->type == GRID_CELL_CHECK_LABEL)
                   && IsCheckSet(record->text) ? 1 : 0;
    }
    case GRID_SET_CHECK:
        return SetCheck(s, wParam, lParam);
    case GRID_GET_READONLY:
        return CellField(s, wParam, [](const GridCellRecord& r) -> LRESULT { return r.readOnly; });
    case GRID_GET_CELL_TYPE:
        return CellField(s, wParam, [](const GridCellRecord& r) -> LRESULT { return r.type; });
    case GRID_DELETE_CELL: {
        GridCellRef ref;
        if (!TakeRef(s, wParam, &ref))
            return -1;
        // Erasing an absent cell is no error, and no repaint or event follows.
        s->cells.erase(ref);
        return 0;
    }
    case GRID_GET_CELL_RECT: {
        GridCellRef ref;
        if (!TakeRef(s, wParam, &ref))
            return -1;
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect)
            return -1;
        *rect = ToRect(CellRect(s, ref.column, ref.row));
        return 0;
    }
    // Keeps columnCount and the column widths; every cell goes, and the current and first cells
    // return to 1,1.
    case GRID_CLEAR:
        s->cells.clear();
        s->rowCount = 0;
        s->currentColumn = s->currentRow = 1;
        s->firstColumn = s->firstRow = 1;
        RepaintAll(s, true);
        return 0;
    case GRID_SET_SIZE:
        // wParam is the row count and lParam the column count; SetSize clamps both.
        SetSize(s, static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
        return 0;
    case GRID_GET_ROWS:
        return s->rowCount;
    case GRID_GET_COLUMNS:
        return s->columnCount;
    case GRID_CREATE_TOOLTIP:
        return CreateGridTooltip(s, lParam);
    case GRID_SET_FONT: {
        // wParam picks 0 cell, 1 header or 2 title. The handle is stored as given and not deleted
        // by the grid.
        HFONT* slots[3] = { &s->cellFont, &s->headerFont, &s->titleFont };
        if (wParam > 2)
            return -1;
        *slots[wParam] = reinterpret_cast<HFONT>(lParam);
        RepaintAll(s, false);
        return 0;
    }
    case GRID_SET_TOP_LEFT:
        return SetTopLeft(s, wParam);
    case GRID_GET_TOP_LEFT: {
        GridCellRef* ref = reinterpret_cast<GridCellRef*>(wParam);
        if (!ref)
            return -1;
        ref->column = s->firstColumn;
        ref->row = s->firstRow;
        return 0;
    }
    case GRID_SHOW_SCROLLBARS:
        // With bars off, both updates find no need and hide any bar that is shown.
        s->scrollBarsEnabled = wParam != 0;
        UpdateHorizontalBar(s);
        UpdateVerticalBar(s);
        return DefWindowProcA(s->window, message, wParam, lParam);
    case GRID_SHOW_TOOLTIP:
        ShowGridTooltip(s, wParam != 0);
        return 0;
    case GRID_SET_COLUMN_MIN_WIDTH:
        return SetColumnLimit(s, wParam, lParam, true);
    case GRID_SET_COLUMN_MAX_WIDTH:
        return SetColumnLimit(s, wParam, lParam, false);
    case GRID_SET_COLUMN_WIDTH:
        return SetColumnWidth(s, wParam, lParam);
    case GRID_GET_COLUMN_MIN_WIDTH:
        return ColumnValue(wParam, s->minWidths);
    case GRID_GET_COLUMN_MAX_WIDTH:
        return ColumnValue(wParam, s->maxWidths);
    case GRID_GET_COLUMN_WIDTH:
        return ColumnValue(wParam, s->widths);
    case GRID_SET_CURRENT_CELL: {
        const GridCellRef* ref = reinterpret_cast<const GridCellRef*>(wParam);
        if (!ref)
            return 0;
        // CommitTyping may notify the parent, which may destroy the grid. So the reference is
        // copied first, and destroyed is checked before moving.
        const GridCellRef to = *ref;
        // A move from outside ends typing as a key move does: the typed text is committed.
        if (s->editMode == kEditTyping)
            CommitTyping(s, 0);
        // lParam is the reason passed on in GRIDN_SELCHANGE.
        return s->destroyed ? 0 : SetCurrentCell(s, to.column, to.row, static_cast<int>(lParam));
    }
    case GRID_GET_CURRENT_CELL: {
        GridCellRef* ref = reinterpret_cast<GridCellRef*>(wParam);
        if (!ref)
            return 0;
        ref->column = s->currentColumn;
        ref->row = s->currentRow;
        return 1;
    }
    case GRID_SET_AUTO_ROWS:
        return SetFlag(s, &s->autoRows, wParam, false);
    case GRID_SET_HEADER_HEIGHT:
        // A new header or title height changes the data area, so the snap logic runs again.
        s->headerHeight = ClampPixels(static_cast<int>(wParam), 0);
        RerunSizeLogic(s);
        RepaintAll(s, false);
        return 0;
    case GRID_SET_ROW_HEIGHT:
        // A zero height is raised to 1; ScrollIntoView then keeps the current cell on the page
        // under the new height.
        s->rowHeight = ClampPixels(static_cast<int>(wParam), 1);
        ScrollIntoView(s, s->currentColumn, s->currentRow);
        RerunSizeLogic(s);
        RepaintAll(s, false);
        return 0;
    case GRID_SET_FOCUS_COLOR:
        return SetFrameColor(s, &s->focusColor, wParam);
    case GRID_SET_READONLY_BKCOLOR:
        return SetColor(s, &s->readOnlyBackground, wParam);
    case GRID_SET_EDITABLE_BKCOLOR:
        return SetColor(s, &s->editableBackground, wParam);
    case GRID_SHOW_ROW_NUMBERS:
        return SetFlag(s, &s->rowNumbers, wParam, true);
    case GRID_SHOW_COLUMN_LETTERS:
        return SetFlag(s, &s->columnLetters, wParam, true);
    case GRID_SET_ROW_HIGHLIGHT:
        return SetFlag(s, &s->rowHighlight, wParam, true);
    case GRID_GET_CURRENT_ROW:
        return s->currentRow;
    case GRID_GET_CURRENT_COLUMN:
        return s->currentColumn;
    case GRID_REPAINT:
        // Painted at once by UpdateWindow. wholeClientInvalid makes RepaintAll and RepaintCell
        // calls before that paint do nothing.
        InvalidateRect(s->window, nullptr, wParam != 0);
        s->wholeClientInvalid = true;
        UpdateWindow(s->window);
        return 0;
    case GRID_GET_ROW_HEIGHT:
        return s->rowHeight;
    case GRID_GET_HEADER_HEIGHT:
        return s->headerHeight;
    case GRID_SET_TITLE_HEIGHT:
        s->titleHeight = ClampPixels(static_cast<int>(wParam), 0);
        ScrollIntoView(s, s->currentColumn, s->currentRow);
        RerunSizeLogic(s);
        RepaintAll(s, false);
        return 0;
    case GRID_SET_HIGHLIGHT_BKCOLOR:
        return SetColor(s, &s->highlightBackground, wParam);
    case GRID_SET_HIGHLIGHT_TEXTCOLOR:
        return SetColor(s, &s->highlightTextColor, wParam);
    case GRID_SET_EDITABLE:
        return SetFlag(s, &s->editable, wParam, false);
    case GRID_SET_GRIDLINE_COLOR:
        return SetFrameColor(s, &s->gridLineColor, wParam);
    case GRID_SET_EXTEND_LAST_COLUMN:
        return SetFlag(s, &s->extendLastColumn, wParam, true);
    case GRID_SET_SNAP_HEIGHT:
        s->snapHeight = wParam != 0;
        RerunSizeLogic(s);
        RepaintAll(s, false);
        return 0;
    case GRID_SET_SINGLE_LINE:
        return SetFlag(s, &s->singleLine, wParam, true);
    case GRID_SET_AUTO_SIZE:
        return SetFlag(s, &s->autoSize, wParam, false);
    case GRID_SET_COLUMN_RESIZE:
        return SetFlag(s, &s->columnResize, wParam, false);
    case GRID_SET_3D:
        return SetFlag(s, &s->threeD, wParam, true);
    case GRID_SET_FILL_BLANK:
        return SetFlag(s, &s->fillBlank, wParam, true);
    case GRID_DELETE_ROWS:
        return DeleteRows(s, static_cast<int>(wParam), static_cast<int>(lParam));
    case GRID_GET_EDIT_TEXT: {
        char* buffer = reinterpret_cast<char*>(wParam);
        if (!buffer)
            return -1;
        // lParam is the buffer's capacity; 0 or a negative value copies nothing but still answers
        // 0.
        if (lParam > 0)
            CopyBounded(buffer, static_cast<size_t>(lParam), s->editBuffer);
        return 0;
    }
    case GRID_SET_EDIT_TEXT: {
        const char* text = reinterpret_cast<const char*>(wParam);
        // Text longer than kGridEditBufferSize - 1 bytes is cut.
        CopyBounded(s->editBuffer, kGridEditBufferSize, text ? text : "");
        return 0;
    }
    case GRID_SET_PLAIN_ROW_HEADER:
        return SwapFlag(s, &s->plainRowHeader, wParam, true);
    case GRID_SET_ROW_HEADER_SELECTABLE:
        return SwapFlag(s, &s->rowHeaderSelectable, wParam, true);
    case GRID_SET_TAB_NAVIGATION:
        return SwapFlag(s, &s->tabNavigation, wParam, false);
    default:
        return DefWindowProcA(s->window, message, wParam, lParam);
    }
}

LRESULT Dispatch(GridState* s, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(s, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_DESTROY:
        // The state is freed once every call of the procedure under way has returned: a parent
        // may destroy the grid while answering one of its notifications.
        SetWindowLongPtrA(s->window, 0, 0);
        if (s->tooltip)
            DestroyWindow(s->tooltip);
        s->tooltip = nullptr;
        s->destroyed = true;
        return 0;
    case WM_SETTEXT:
        SetTitle(s, reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_SETFONT:
        s->cellFont = reinterpret_cast<HFONT>(wParam);
        RepaintAll(s, false);
        return 0;
    case WM_ENABLE:
        // While the window is disabled, headers are drawn in a different colour; no repaint is
        // asked for here.
        s->headerTextColor = wParam ? 0 : 0x787878;
        return 0;
    case WM_ERASEBKGND:
        // Answering 1 stops the system filling the background, since PaintGrid covers the whole
        // client area from its memory bitmap.
        return 1;
    case WM_GETDLGCODE:
        return GridDialogCode(s, reinterpret_cast<const MSG*>(lParam));
    case WM_NOTIFY:
        return OnNotify(s, wParam, lParam);
    case WM_COMMAND:
        // Only the grid's own drop lists are listened to (their class name may carry a
        // version prefix, so the window itself is compared).
        if (IsOwnDropList(s, reinterpret_cast<HWND>(lParam)))
            OnDropListCommand(s, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_PAINT:
        PaintGrid(s);
        return 0;
    case WM_SIZE:
        OnGridSize(s, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_HSCROLL:
        OnGridHScroll(s, LOWORD(wParam));
        return 0;
    case WM_VSCROLL:
        OnGridVScroll(s, LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        OnGridMouseWheel(s, GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_SETFOCUS:
        OnGridSetFocus(s);
        return 0;
    case WM_KILLFOCUS:
        OnGridKillFocus(s);
        return 0;
    case WM_KEYDOWN:
        OnGridKeyDown(s, wParam, lParam);
        return 0;
    case WM_CHAR:
        OnGridChar(s, wParam);
        return 0;
    case WM_MOUSEMOVE:
        // The short cast keeps negative coordinates negative when the mouse is left of or above
        // the window.
        OnGridMouseMove(s, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_LBUTTONDOWN:
        OnGridLButtonDown(s, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_LBUTTONUP:
        OnGridLButtonUp(s);
        return 0;
    case WM_CAPTURECHANGED:
        OnGridCaptureChanged(s, reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_SETCURSOR:
        // The grid chooses the cursor only over its own client area; elsewhere the default
        // procedure does.
        if (reinterpret_cast<HWND>(wParam) == s->window && LOWORD(lParam) == HTCLIENT) {
            OnGridSetCursor(s);
            return TRUE;
        }
        return DefWindowProcA(s->window, message, wParam, lParam);
    case WM_MOUSEHOVER:
        OnGridMouseHover(s);
        return 0;
    case WM_GETOBJECT:
        return AnswerGetObject(s, wParam, lParam);
    case WM_MOUSELEAVE:
        OnGridMouseLeave(s);
        return 0;
    default:
        // The grid's messages form one numeric range from GRID_PUSH_FADE to
        // GRID_SET_TAB_NAVIGATION.
        if (message >= GRID_PUSH_FADE && message <= GRID_SET_TAB_NAVIGATION)
            return OnGridMessage(s, message, wParam, lParam);
        return DefWindowProcA(s->window, message, wParam, lParam);
    }
}

// State is created on WM_CREATE and kept in the window's extra slot. depth counts nested calls.
// The client size is refreshed before every message, so the geometry always uses the current size.
LRESULT CALLBACK GridWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GridState* s = GridStateOf(window);
    if (!s) {
        // Before WM_CREATE and after WM_DESTROY the grid is a plain window.
        if (message != WM_CREATE)
            return DefWindowProcA(window, message, wParam, lParam);
        s = new (std::nothrow) GridState;
        // Answering -1 to WM_CREATE makes the window's creation fail.
        if (!s)
            return -1;  // creation fails
        s->window = window;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(s));
    }
    ++s->depth;
    LRESULT result;
    // No exception may cross back into the system's message dispatch.
    try {
        RECT client = {};
        GetClientRect(window, &client);
        s->clientWidth = client.right - client.left;
        s->clientHeight = client.bottom - client.top;
        result = Dispatch(s, message, wParam, lParam);
    } catch (...) {
        // Out of memory while storing a cell or a text: the message fails, the grid goes on.
        result = message == WM_CREATE || (message >= GRID_PUSH_FADE && message <= GRID_SET_TAB_NAVIGATION)
                     ? -1 : 0;
    }
    // Only the outermost call frees the state. For example, if the parent destroys the grid while
    // answering GRIDN_SELCHANGE, depth is at least 2 when WM_DESTROY sets destroyed.
    // SetCurrentCell sees destroyed and stops, and FreeState runs when the first call returns.
    if (--s->depth == 0 && s->destroyed)
        FreeState(s);
    return result;
}

} // namespace

GridState* GridStateOf(HWND window)
{
    return reinterpret_cast<GridState*>(GetWindowLongPtrA(window, 0));
}

// Only check and check-label cells have a look. For any other type both fields are false, so its
// text changes raise value events instead.
CellLook LookOf(const GridCellRecord& record)
{
    CellLook look;
    look.check = record.type == GRID_CELL_CHECK || record.type == GRID_CELL_CHECK_LABEL;
    look.ticked = look.check && IsCheckSet(record.text);
    return look;
}

void RaiseChangeEvent(GridState* s, const GridCellRef& cell, const CellLook& before, const CellLook& after,
                      bool textChanged)
{
    // A change to or from a check type, or a tick change, raises a state event; a text change
    // raises a value event only for a cell that is not a check cell afterwards.
    if (before.check != after.check || before.ticked != after.ticked)
        RaiseCellEvent(s, EVENT_OBJECT_STATECHANGE, cell.column, cell.row);
    if (textChanged && !after.check)
        RaiseCellEvent(s, EVENT_OBJECT_VALUECHANGE, cell.column, cell.row);
}

bool IsValidRef(int column, int row)
{
    return row >= 0 && row <= GRID_MAX_ROWS && column >= 0 && column <= GRID_MAX_COLUMNS;
}

// Copies at most capacity - 1 bytes and always ends the copy with a terminator; capacity 0 writes
// nothing. For example, capacity 4 with "hello" gives "hel".
void CopyBounded(char* destination, size_t capacity, const char* source)
{
    if (capacity == 0)
        return;
    const size_t length = strnlen(source, capacity - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

LRESULT SendGridNotify(GridState* s, UINT code, GridNotify* head)
{
    // The notification goes to the grid's own window with the control ID as idFrom. OnNotify
    // passes it to the parent, whose nonzero answer, for drawing codes, means the parent drew.
    head->hwndFrom = s->window;
    head->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(s->window, GWLP_ID));
    head->code = code;
    return SendMessageA(s->window, WM_NOTIFY, head->idFrom, reinterpret_cast<LPARAM>(head));
}

const GridCellRecord* FindCell(const GridState* s, int column, int row)
{
    GridCellStore::const_iterator found = s->cells.find(GridCellRef{ column, row });
    return found == s->cells.end() ? nullptr : &found->second;
}

bool IsCheckSet(const std::string& text)
{
    // Ticked when the first character is Y or T in either case, or when the text begins with a
    // nonzero decimal number. "Yes", "t" and "12" are ticked; "N", "0", "" and "abc" are not.
    if (text.empty())
        return false;
    const int first = toupper(static_cast<unsigned char>(text[0]));
    if (first == 'Y' || first == 'T')
        return true;
    return strtol(text.c_str(), nullptr, 10) != 0;  // atoi's reading, without its overflow
}

int SetCellText(GridState* s, int column, int row, const char* text)
{
    // A null text answers -1 without creating the cell. Otherwise only the text is set, so an
    // existing cell's other fields stay, and only that cell is repainted.
    if (!text)
        return -1;
    const GridCellRef ref = { column, row };
    GridCellRecord& record = s->cells[ref];
    const CellLook before = LookOf(record);
    const bool textChanged = record.text != text;
    record.text = text;
    const CellLook after = LookOf(record);
    RepaintCell(s, column, row);
    SendFit(s, ref, record.text.c_str());
    RaiseChangeEvent(s, ref, before, after, textChanged);
    return 0;
}

void SetSize(GridState* s, unsigned rows, unsigned columns)
{
    // Rows above GRID_MAX_ROWS are cut; zero rows are allowed.
    s->rowCount = static_cast<int>(rows > GRID_MAX_ROWS ? GRID_MAX_ROWS : rows);
    // A count beyond INT_MAX turns negative in the cast and ends up as 1 column.
    const int wanted = static_cast<int>(columns);
    s->columnCount = wanted < 1 ? 1 : (wanted > GRID_MAX_COLUMNS ? GRID_MAX_COLUMNS : wanted);
    // The current and the first visible cell stay inside the grid.
    const int lastRow = s->rowCount < 1 ? 1 : s->rowCount;
    if (s->currentRow > lastRow)
        s->currentRow = lastRow;
    if (s->firstRow > lastRow)
        s->firstRow = lastRow;
    if (s->currentColumn > s->columnCount)
        s->currentColumn = s->columnCount;
    if (s->firstColumn > s->columnCount)
        s->firstColumn = s->columnCount;
    RepaintAll(s, true);
    ResetHorizontalRange(s);
}

int SetColumnWidth(GridState* s, WPARAM column, LPARAM width)
{
    if (column > GRID_MAX_COLUMNS)
        return -1;
    // The minimum is applied first and then a nonzero maximum, so the maximum wins when they
    // cross. For example, min 40, max 30 and a requested 10 give 40 and then 30.
    int value = ClampPixels(static_cast<int>(width), 0);
    if (value < s->minWidths[column])
        value = s->minWidths[column];
    if (s->maxWidths[column] != 0 && value > s->maxWidths[column])
        value = s->maxWidths[column];
    s->widths[column] = value;
    RepaintAll(s, false);
    ResetHorizontalRange(s);
    return 0;
}

int SetCurrentCell(GridState* s, int column, int row, int reason)
{
    // Out of range, nothing changes and the answer is 0. Column 0 is allowed only with
    // rowHeaderSelectable on.
    if (row < 1 || row > s->rowCount || column > s->columnCount || column < (s->rowHeaderSelectable ? 0 : 1))
        return 0;
    GridSelChange change = {};
    change.oldColumn = s->currentColumn;
    change.oldRow = s->currentRow;
    // The XOR frame is removed at the old cell before the current cell moves, and drawn again
    // after ScrollIntoView so that it lands at the scrolled position.
    RemoveFocusFrame(s);
    s->currentColumn = column;
    s->currentRow = row;
    ScrollIntoView(s, column, row);
    DrawFocusFrame(s);
    RepaintAll(s, false);
    change.newColumn = column;
    change.newRow = row;
    change.reason = reason;
    if (s->hasFocus)
        RaiseCellEvent(s, EVENT_OBJECT_FOCUS, column, row);
    SendGridNotify(s, GRIDN_SELCHANGE, &change.head);

    if (s->editable && !s->destroyed) {
        // The cell is looked up only after the notification, since the parent may have changed the
        // current cell or the store while answering it.
        const GridCellRecord* record = FindCell(s, s->currentColumn, s->currentRow);
        if (record && !record->readOnly
            && (record->type == GRID_CELL_DROPLIST || record->type == GRID_CELL_COMBO)) {
            SetEditMode(s, kEditDropList);
            OpenDropList(s);
        }
    }
    return 1;
}

ATOM RegisterGridClass(HINSTANCE instance)
{
    // The grid makes tooltips and combo boxes.
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = GridWindowProc;
    // Reserves the window slot in which GridWindowProc keeps the state pointer.
    windowClass.cbWndExtra = sizeof(GridState*);
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = GRID_CLASS_NAME;
    return RegisterClassExA(&windowClass);
}

void UnregisterGridClass(HINSTANCE instance)
{
    UnregisterClassA(GRID_CLASS_NAME, instance);
}
