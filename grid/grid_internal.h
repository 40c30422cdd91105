// The grid's per-window state and the operations its three parts share: the window procedure
// and messages (grid_window.cpp), painting, geometry and scrolling (grid_paint.cpp), and
// keyboard, mouse, editing, tooltips and the drop list (grid_input.cpp). Not for the grid's users.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "grid.h"

// Cells ordered by row, then column (signed), so iteration runs row by row, left to right.
struct GridCellOrder {
    bool operator()(const GridCellRef& a, const GridCellRef& b) const
    {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    }
};

struct GridCellRecord {
    BYTE readOnly = 0;
    int type = GRID_CELL_TEXT;
    int alignment = GRID_ALIGN_LEFT;
    COLORREF textColor = GRID_COLOR_DEFAULT;
    COLORREF backgroundColor = GRID_COLOR_DEFAULT;
    DWORD margins = 0;
    std::string text;  // map nodes never move, so text.c_str() stays valid until this cell changes
    HFONT font = nullptr;
};

typedef std::map<GridCellRef, GridCellRecord, GridCellOrder> GridCellStore;

const int kGridWidthSlots = GRID_MAX_COLUMNS + 1;  // columns 0..256
const int kGridMaxPixels = 32767;                  // widths and heights are kept within 0..32767
const int kGridEditBufferSize = 300;
const int kGridPasteMax = 1023;                    // characters of a pasted or chosen text

enum GridEditMode { kEditNone = 0, kEditTyping = 1, kEditDropList = 2 };
enum GridCursor { kCursorUnset = 0, kCursorArrow = 1, kCursorResize = 2 };

struct GridState {
    std::string title;
    GridCellStore cells;
    HWND window = nullptr;
    int fadeCount = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    HFONT cellFont = nullptr;
    HFONT headerFont = nullptr;
    HFONT titleFont = nullptr;
    HFONT ownFonts[3] = {};
    DWORD hoverTime = HOVER_DEFAULT;
    HWND tooltip = nullptr;
    bool tooltipShown = false;
    bool threeD = true;
    bool fillBlank = false;
    bool plainRowHeader = false;
    bool rowHeaderSelectable = false;
    bool tabNavigation = false;
    bool scrollBarsEnabled = true;
    int editMode = kEditNone;
    int firstColumn = 1;
    int firstRow = 1;
    int currentColumn = 1;
    int currentRow = 1;
    int rowCount = 100;
    int columnCount = 255;
    int rowHeight = 21;
    // Painted range, recomputed for painting.
    int paintFirstColumn = 0;
    int paintLastColumn = 0;
    int paintFirstRow = 0;
    int paintLastRow = 0;
    int headerHeight = 21;
    int visibleColumnCount = 0;
    int titleHeight = 0;
    int caretHeight = 0;
    int dragColumn = 0;
    int dragStartWidth = 0;
    int dragStartX = 0;
    int cursorShown = kCursorUnset;
    int widths[kGridWidthSlots];
    int minWidths[kGridWidthSlots] = {};
    int maxWidths[kGridWidthSlots] = {};
    int snappedHeight = 0;
    int snappedWidth = 0;
    std::vector<HWND> openDropLists;      // drop lists still open (not yet closed by focus loss)
    bool focusFrameDrawn = false;
    int wheelRemainder = 0;               // wheel turn (delta x rows per notch) not yet a whole row
    int mouseX = 0;
    int mouseY = 0;
    bool rowHighlight = true;
    bool hasFocus = false;
    bool autoRows = true;
    bool rowNumbers = true;
    bool columnLetters = true;
    bool editable = false;
    bool extendLastColumn = true;
    bool horizontalBarShown = false;
    bool verticalBarShown = false;
    bool snapHeight = false;
    bool snapGuard = false;
    bool singleLine = true;
    bool autoSize = false;
    bool dragging = false;
    bool columnResize = false;
    bool savedSnapHeight = false;
    COLORREF focusColor = 0xFFFFFF;
    COLORREF readOnlyBackground = 0xFFFFFF;
    COLORREF editableBackground = 0xFFFFFF;
    COLORREF headerTextColor = 0;
    COLORREF highlightBackground = 0x800000;
    COLORREF gridLineColor = 0xDCDCDC;
    COLORREF highlightTextColor = 0xFFFFFF;
    char editBuffer[kGridEditBufferSize] = {};

    // Beyond the plain fields:
    GridCellRef editCell = { 1, 1 };      // the cell being typed into or chosen for
    std::vector<HWND> dropLists;          // the drop lists this grid made and has not destroyed
    bool wholeClientInvalid = false;      // a repaint of everything is pending: skip smaller ones
    bool frameInvalid = false;            // the frame (scroll bars) is to be drawn at the next paint
    int scrollMaxV = -1, scrollPosV = -1; // what the scroll bars were last given
    int scrollMaxH = -1, scrollPosH = -1;
    bool caretCreated = false;            // between focus gain and focus loss
    bool caretShown = false;              // ShowCaret and HideCaret count: keep them paired
    int depth = 0;                        // nested calls of the window procedure
    bool destroyed = false;               // WM_DESTROY came while nested: free when unwound

    GridState() { for (int& width : widths) width = 50; }
};

// Rectangles in 64-bit arithmetic, so that no sum of sizes overflows.
struct GridRect {
    long long left, top, right, bottom;
};

bool IsValidRef(int column, int row);

// The state of a grid window; null before WM_CREATE and after WM_DESTROY.
GridState* GridStateOf(HWND window);

// What a reader hears of a check cell: whether it is one, and its tick.
struct CellLook {
    bool check = false;
    bool ticked = false;
};

// grid_window.cpp
CellLook LookOf(const GridCellRecord& record);
// EVENT_OBJECT_STATECHANGE when the tick changed, EVENT_OBJECT_VALUECHANGE when the text of a
// cell that is no check box did.
void RaiseChangeEvent(GridState* s, const GridCellRef& cell, const CellLook& before, const CellLook& after,
                      bool textChanged);
LRESULT SendGridNotify(GridState* s, UINT code, GridNotify* head);
const GridCellRecord* FindCell(const GridState* s, int column, int row);
bool IsCheckSet(const std::string& text);
int SetCurrentCell(GridState* s, int column, int row, int reason);
int SetCellText(GridState* s, int column, int row, const char* text);
void SetSize(GridState* s, unsigned rows, unsigned columns);
int SetColumnWidth(GridState* s, WPARAM column, LPARAM width);
void CopyBounded(char* destination, size_t capacity, const char* source);

// grid_paint.cpp
GridRect CellRect(const GridState* s, int column, int row);
RECT ToRect(const GridRect& r);
int RowAt(const GridState* s, int y);
int ColumnAt(const GridState* s, int x);
int RowsPerPage(const GridState* s);
int NextVisibleColumn(const GridState* s, int column, int direction);
void ComputePaintedRange(GridState* s);
void RepaintAll(GridState* s, bool erase);
void RepaintCell(GridState* s, int column, int row);
void UpdateHorizontalBar(GridState* s);
void UpdateVerticalBar(GridState* s);
void ResetHorizontalRange(GridState* s);
void SetScrollPositions(GridState* s);
void ScrollIntoView(GridState* s, int column, int row);
void DrawFocusFrame(GridState* s);
void RemoveFocusFrame(GridState* s);
void RedrawEditingCell(GridState* s);
void ShowGridCaret(GridState* s, bool show);
void PaintGrid(GridState* s);
void OnGridSize(GridState* s, int width, int height);
void RerunSizeLogic(GridState* s);
void OnGridVScroll(GridState* s, int code);
void OnGridHScroll(GridState* s, int code);
void OnGridMouseWheel(GridState* s, int delta);

// grid_accessible.cpp
LONG CellId(int column, int row);  // the child id of a cell in WinEvents and of the grid's object
LRESULT AnswerGetObject(GridState* s, WPARAM wParam, LPARAM lParam);
void RaiseCellEvent(GridState* s, DWORD event, int column, int row);

// grid_input.cpp
void OnGridKeyDown(GridState* s, WPARAM key, LPARAM lParam);
void OnGridChar(GridState* s, WPARAM character);
void OnGridMouseMove(GridState* s, int x, int y);
void OnGridSetCursor(GridState* s);
void OnGridLButtonDown(GridState* s, int x, int y);
void OnGridLButtonUp(GridState* s);
void OnGridCaptureChanged(GridState* s, HWND newCapture);
void OnGridSetFocus(GridState* s);
void OnGridKillFocus(GridState* s);
void OnGridMouseHover(GridState* s);
void OnGridMouseLeave(GridState* s);
void TrackGridMouse(GridState* s);
LRESULT CreateGridTooltip(GridState* s, LPARAM value);
void ShowGridTooltip(GridState* s, bool show);
LRESULT OnTooltipText(GridState* s, NMHDR* request);
void OpenDropList(GridState* s);
void DestroyDropList(GridState* s, HWND dropList);
void CommitTyping(GridState* s, int endChar);
void OnDropListCommand(GridState* s, HWND dropList, int code);
bool IsOwnDropList(const GridState* s, HWND window);
void SetEditMode(GridState* s, int mode);
UINT GridDialogCode(const GridState* s, const MSG* message);
