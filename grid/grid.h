// The grid control: the program's own window class "VELMORA_GRID", a spreadsheet-like child
// window with a title strip, a header row, a row-header column and typed cells that the user
// may select, tick, type into, pick from drop lists, copy and paste. Everything a dialog that
// hosts a grid needs is in this header: the class, the messages (GRID_...), the notifications
// (GRIDN_..., sent to the parent as WM_NOTIFY) and their records.
//
// A parent creates a grid with CreateWindowEx(…, GRID_CLASS_NAME, …, WS_CHILD | …, id as the
// menu argument) once RegisterGridClass has run, and drives it only with the messages below.
// Cells are addressed by GridCellRef: row 0 is the header row, column 0 the row-header column,
// data cells start at (1, 1). A reference is valid for 0 <= row <= 32000, 0 <= column <= 256;
// a message naming another one sends GRIDN_BAD_CELL_REF and answers -1. A null pointer where
// a message expects one is answered -1 (GRID_GET_CURRENT_CELL: 0) and changes nothing.
//
// Inside any notification the parent may send the grid any message, destroy its drop list or
// destroy the grid itself. The grid keeps a host's WS_TABSTOP. For screen readers it answers
// WM_GETOBJECT (OBJID_CLIENT) with an MSAA IAccessible: a table whose children are the rows
// (child id row + 1, the header row first), each with its cells as children (child id column);
// the table also takes a cell's own id, 0x1000000 + row * 257 + column, which the grid's
// EVENT_OBJECT_FOCUS, EVENT_OBJECT_STATECHANGE (a tick) and EVENT_OBJECT_VALUECHANGE (a text)
// carry with OBJID_CLIENT.
#pragma once
#include <windows.h>

#define GRID_CLASS_NAME "VELMORA_GRID"

#define GRID_MAX_ROWS 32000
#define GRID_MAX_COLUMNS 256
#define GRID_MAX_TITLE 300        // longer titles show "Title too long (300 chars max)"
#define GRID_MAX_TYPED 294        // characters the user may type into a cell
#define GRID_TEXT_COPY_MAX 1000   // characters in texts the grid copies out (GRID_GET_CELL_TEXT,
                                  // draw callbacks); buffers hold one more for the terminator
#define GRID_TOOLTIP_CAPACITY 80  // bytes of the tooltip text buffer, terminator included

// Registers the class (once, at program start) and returns its atom; 0 on failure.
ATOM RegisterGridClass(HINSTANCE instance);
// Unregisters it (at program end, after every grid is gone).
void UnregisterGridClass(HINSTANCE instance);

struct GridCellRef {
    int column;
    int row;
};

// Cell types
#define GRID_CELL_TEXT        0  // plain text
#define GRID_CELL_CHECK       1  // a check box only; the state is in the text (below)
#define GRID_CELL_CUSTOM      2  // drawn by the parent (GRIDN_DRAW_CELL)
#define GRID_CELL_CHECK_LABEL 3  // label (the text after its first character), box at the right
#define GRID_CELL_DROPLIST    4  // chosen from a drop-down list
#define GRID_CELL_COMBO       5  // drop-down list whose text may also be typed
// A check cell is ticked when its text starts with Y or T (either case) or reads as a non-zero
// decimal number: "TRUE", "Yes", "1", "12" are ticked; "FALSE", "0", "" are not.

// Alignments; other values draw left-aligned.
#define GRID_ALIGN_LEFT   0
#define GRID_ALIGN_CENTER 1
#define GRID_ALIGN_RIGHT  2

#define GRID_COLOR_DEFAULT 0xFFFFFFFF  // a cell colour that follows the grid's own rule

// GridCellInfo mask bits: the fields that are set (GRID_SET_CELL) or wanted (GRID_GET_CELL).
#define GRID_CIF_TEXT      0x01
#define GRID_CIF_TYPE      0x02
#define GRID_CIF_ALIGN     0x04
#define GRID_CIF_READONLY  0x08
#define GRID_CIF_TEXTCOLOR 0x10
#define GRID_CIF_BKCOLOR   0x20
#define GRID_CIF_MARGINS   0x40
#define GRID_CIF_FONT      0x80

struct GridCellInfo {
    UINT mask;
    int type;
    int alignment;
    int readOnly;        // only the low byte is kept
    const char* text;    // GRID_GET_CELL: the grid's own copy, valid until the cell changes or
                         // is deleted; GRID_SET_CELL: copied (null counts as "")
    COLORREF textColor;  // GRID_COLOR_DEFAULT: the grid's rule
    COLORREF backgroundColor;
    DWORD margins;       // extra inset in pixels: byte 0 top, 1 left, 2 bottom, 3 right
    HFONT font;          // drawn with this font when set; the caller keeps ownership
};

#define GRID_MARGINS(top, left, bottom, right) \
    ((DWORD)(BYTE)(top) | ((DWORD)(BYTE)(left) << 8) | ((DWORD)(BYTE)(bottom) << 16) | ((DWORD)(BYTE)(right) << 24))

// Reasons of a current-cell change (GRID_SET_CURRENT_CELL's lParam, GRIDN_SELCHANGE's reason);
// a parent may pass any other value.
#define GRID_REASON_KEYBOARD 2
#define GRID_REASON_MOUSE    3

// Messages. "ref" is a GridCellRef*. "repaint" means the whole client area is invalidated.
#define GRID_PUSH_FADE                 0x8001  // fade count + 1 (drawn pale while above 0); 1
#define GRID_POP_FADE                  0x8002  // fade count - 1, not below 0; 1
#define GRID_FIT_CELL                  0x8004  // ref, text: widen the column / raise the height to fit; 0
#define GRID_DESTROY_CHILD             0x8005  // 0, window: destroys the grid's own drop list; 0
#define GRID_SET_CELL                  0x8006  // ref, GridCellInfo*: fields named by the mask; 0
#define GRID_GET_CELL                  0x8007  // ref, GridCellInfo* (mask set): 1, -1 when absent
#define GRID_SET_CELL_TEXT             0x8008  // ref, text: only the text (cell created if absent); 0
#define GRID_GET_CELL_TEXT             0x8009  // ref, buffer of GRID_TEXT_COPY_MAX + 1 bytes: 0, -1 absent
#define GRID_GET_CHECK                 0x800A  // ref: 1 ticked check cell, else 0
#define GRID_SET_CHECK                 0x800B  // ref, 'Y'/'y'/'T'/'t'/1 ticks, other clears: 0, -1 absent or no check cell
#define GRID_GET_READONLY              0x800C  // ref: the flag, -1 absent
#define GRID_GET_CELL_TYPE             0x800D  // ref: the type, -1 absent
#define GRID_DELETE_CELL               0x800E  // ref: removes the cell (no repaint); 0
#define GRID_GET_CELL_RECT             0x800F  // ref, RECT*: client coordinates at the present scroll position; 0
#define GRID_CLEAR                     0x8010  // removes every cell, 0 rows, current and top cell (1, 1); 0
#define GRID_SET_SIZE                  0x8011  // rows (at most 32000), columns (1..256); 0
#define GRID_GET_ROWS                  0x8012  // row count
#define GRID_GET_COLUMNS               0x8013  // column count
#define GRID_CREATE_TOOLTIP            0x8014  // 0, value for the tool's lParam: 1 created, 0 exists or failed
#define GRID_SET_FONT                  0x8015  // 0 cell, 1 header, 2 title; font (caller keeps it): 0, -1 other index
#define GRID_SET_TOP_LEFT              0x8016  // ref: first visible column and row; 0
#define GRID_GET_TOP_LEFT              0x8017  // GridCellRef*: receives them; 0
#define GRID_SHOW_SCROLLBARS           0x8018  // flag: scroll bars allowed; 0
#define GRID_SHOW_TOOLTIP              0x8019  // flag: shows or hides the tracking tooltip; 0
#define GRID_SET_COLUMN_MIN_WIDTH      0x801A  // column, width (0 none): 0, -1 column > 256
#define GRID_SET_COLUMN_MAX_WIDTH      0x801B  // column, width (0 none; narrows the column, so 0 hides it): 0 / -1
#define GRID_SET_COLUMN_WIDTH          0x801C  // column, width (0 hides; within min and max): 0 / -1
#define GRID_GET_COLUMN_MIN_WIDTH      0x801D  // column: the minimum, -1 column > 256
#define GRID_GET_COLUMN_MAX_WIDTH      0x801E  // column: the maximum, -1 column > 256
#define GRID_GET_COLUMN_WIDTH          0x801F  // column: the width, -1 column > 256
#define GRID_SET_CURRENT_CELL          0x8020  // ref, reason: 1 moved (GRIDN_SELCHANGE sent), 0 refused
#define GRID_GET_CURRENT_CELL          0x8021  // GridCellRef*: 1, 0 when null
#define GRID_SET_AUTO_ROWS             0x8022  // flag: writing a cell raises the row count (on); 0
#define GRID_SET_HEADER_HEIGHT         0x8023  // pixels; 0
#define GRID_SET_ROW_HEIGHT            0x8024  // pixels (at least 1); 0
#define GRID_SET_FOCUS_COLOR           0x8025  // COLORREF of the XOR frame round the current cell; 0
#define GRID_SET_READONLY_BKCOLOR      0x8026  // COLORREF; 0
#define GRID_SET_EDITABLE_BKCOLOR      0x8027  // COLORREF; 0
#define GRID_SHOW_ROW_NUMBERS          0x8028  // flag (on); 0
#define GRID_SHOW_COLUMN_LETTERS       0x8029  // flag (on): " A" … "IV" instead of header texts; 0
#define GRID_SET_ROW_HIGHLIGHT         0x802A  // flag (on): the current row in highlight colours; 0
#define GRID_GET_CURRENT_ROW           0x802B  // current row
#define GRID_GET_CURRENT_COLUMN        0x802C  // current column
#define GRID_REPAINT                   0x802D  // erase flag: repaints now; 0
#define GRID_GET_ROW_HEIGHT            0x802E  // row height
#define GRID_GET_HEADER_HEIGHT         0x802F  // header height
#define GRID_SET_TITLE_HEIGHT          0x8030  // pixels (0 no title strip); 0
#define GRID_SET_HIGHLIGHT_BKCOLOR     0x8031  // COLORREF; 0
#define GRID_SET_HIGHLIGHT_TEXTCOLOR   0x8032  // COLORREF; 0
#define GRID_SET_EDITABLE              0x8033  // flag (off): the user may change cells that are not read-only; 0
#define GRID_SET_GRIDLINE_COLOR        0x8034  // COLORREF; 0
#define GRID_SET_EXTEND_LAST_COLUMN    0x8035  // flag (on): the last column reaches the right edge; 0
#define GRID_SET_SNAP_HEIGHT           0x8036  // flag (off): shrink the window to whole rows; 0
#define GRID_SET_SINGLE_LINE           0x8037  // flag (on): one line with an ellipsis; 0
#define GRID_SET_AUTO_SIZE             0x8038  // flag (off): data cells also widen columns; 0
#define GRID_SET_COLUMN_RESIZE         0x8039  // flag (off): header borders may be dragged; 0
#define GRID_SET_3D                    0x803A  // flag (on): etched headers; 0
#define GRID_SET_FILL_BLANK            0x803B  // flag (off): paint empty rows below the last; 0
#define GRID_DELETE_ROWS               0x803C  // first row, last row: removes their cells; the number removed
#define GRID_GET_EDIT_TEXT             0x803D  // buffer, capacity: the text being typed, terminated; 0
#define GRID_SET_EDIT_TEXT             0x803E  // text: at most 299 characters into the typing buffer; 0
#define GRID_SET_PLAIN_ROW_HEADER      0x803F  // flag: column 0 drawn like data cells; the previous value
#define GRID_SET_ROW_HEADER_SELECTABLE 0x8040  // flag: column 0 may become current; the previous value
#define GRID_SET_TAB_NAVIGATION        0x8041  // flag: Tab and Enter move within the grid; the previous value

// Notifications, each a WM_NOTIFY to the grid's parent with wParam = the grid's control id and
// lParam pointing to the record named. A non-zero answer, where one is named, means the parent
// did the work or agrees; zero keeps the grid's default.
#define GRIDN_DRAW_TITLE            0   // GridDrawTitle: non-zero, the parent drew the title
#define GRIDN_DRAW_BACKGROUND       1   // GridDrawBackground: non-zero, the parent drew it
#define GRIDN_DRAW_HEADER           2   // GridDrawHeader: non-zero, the parent drew the header cell
#define GRIDN_DRAW_CELL_BACKGROUND  3   // GridDrawCellBackground: non-zero, the parent drew it
#define GRIDN_DRAW_CELL             4   // GridDrawCell: a GRID_CELL_CUSTOM cell; answer ignored
#define GRIDN_COLUMN_RESIZING       5   // GridColumnResizing: non-zero applies the proposed width
#define GRIDN_HEADER_CLICK          6   // GridColumnNotify: left click in the header row
#define GRIDN_END_EDIT              7   // GridEndEdit: non-zero stores the new text in the cell
#define GRIDN_SELCHANGE             8   // GridSelChange: after every accepted current-cell change
#define GRIDN_FILL_DROPLIST         9   // GridFillDropList: non-zero, the parent filled the list
#define GRIDN_GET_TOOLTIP           10  // GridGetTooltip: write the tooltip text; answer passed on
#define GRIDN_BAD_CELL_REF          11  // GridCellNotify: a message named an invalid reference
#define GRIDN_DELETE_KEY            12  // GridCellNotify: Delete pressed on the current cell
#define GRIDN_ENTER_KEY             13  // GridCellNotify: Enter on an editable cell while not typing
#define GRIDN_EDIT_DONE             14  // GridEditDone: after every GRIDN_END_EDIT
#define GRIDN_RESIZED               15  // NMHDR: after a size change
#define GRIDN_SETFOCUS              16  // NMHDR
#define GRIDN_KILLFOCUS             17  // NMHDR
#define GRIDN_CHECK_TOGGLED         18  // GridCellNotify: Space toggled the check cell (after the change)

typedef NMHDR GridNotify;  // the head of every notification: grid window, control id, code

struct GridDrawTitle {
    GridNotify head;
    HDC dc;
    RECT rect;          // client width x title height
    const char* title;
};

struct GridDrawBackground {
    GridNotify head;
    HDC dc;
    RECT rect;          // the client rectangle
};

struct GridDrawHeader {
    GridNotify head;
    HDC dc;
    RECT rect;
    int column;         // -1 for the filler right of the last column
    const char* text;   // a copy, valid during the call
};

struct GridDrawCellBackground {
    GridNotify head;
    HDC dc;
    RECT rect;
    int column;         // -1 for the filler
    int row;
};

struct GridDrawCell {
    GridNotify head;
    HDC dc;
    RECT rect;          // inside the margins
    int column;
    int row;
    const char* text;   // a copy, valid during the call
};

struct GridColumnResizing {
    GridNotify head;
    int column;
    int width;          // proposed width
    int startX;         // x where the drag started
};

struct GridColumnNotify {
    GridNotify head;
    int column;
};

struct GridCellNotify {
    GridNotify head;
    int column;
    int row;
};

struct GridEndEdit {
    GridNotify head;
    int column;         // the cell that was edited
    int row;
    const char* text;   // the new text
};

struct GridSelChange {
    GridNotify head;
    int oldColumn;
    int oldRow;
    int newColumn;
    int newRow;
    int reason;
};

struct GridFillDropList {
    GridNotify head;
    int column;
    int row;
    HWND dropList;      // the combo box: fill it with CB_ADDSTRING
};

struct GridGetTooltip {
    GridNotify head;
    int column;         // the cell under the mouse (-1 outside any)
    int row;
    char* text;         // write at most `capacity` bytes, terminator included
    int capacity;       // GRID_TOOLTIP_CAPACITY
};

struct GridEditDone {
    GridNotify head;
    int column;
    int row;
    int endChar;        // 13 Enter, 9 Tab, 0 otherwise (arrow and page keys: their virtual-key code)
    int stored;         // 1 when the text was stored
};
