// The grid's test host: a parent window that records notifications and answers them.
#include "grid_host.h"

#include <string.h>

namespace {

const char kParentClass[] = "SupportalGridTestParent";

// Treats every code from zero up to GRIDN_DRAW_CELL as a drawing notice, which relies on the five
// drawing codes being numbered first, as the table in NoticeName also lists them.
bool IsDrawing(UINT code)
{
    return code <= GRIDN_DRAW_CELL;
}

} // namespace

// Maps a code to its name by its position in the table, so the table order must match the code
// numbers. Codes past the table end fall back to a number: the table has 19 entries, so code 19
// yields "code 19".
std::string NoticeName(UINT code)
{
    static const char* const names[] = {
        "DRAW_TITLE", "DRAW_BACKGROUND", "DRAW_HEADER", "DRAW_CELL_BACKGROUND", "DRAW_CELL",
        "COLUMN_RESIZING", "HEADER_CLICK", "END_EDIT", "SELCHANGE", "FILL_DROPLIST", "GET_TOOLTIP",
        "BAD_CELL_REF", "DELETE_KEY", "ENTER_KEY", "EDIT_DONE", "RESIZED", "SETFOCUS", "KILLFOCUS",
        "CHECK_TOGGLED",
    };
    return code < sizeof names / sizeof names[0] ? names[code] : "code " + std::to_string(code);
}

// Registers the grid class and the parent class once per process; the static flag makes later
// hosts skip registration.
void EnsureGridClass()
{
    static bool registered = false;
    if (registered)
        return;
    RegisterGridClass(GetModuleHandleA(nullptr));
    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = GridHost::ParentProc;
    // Reserves one pointer-sized slot at offset 0, where the constructor stores the GridHost and
    // ParentProc reads it back.
    parentClass.cbWndExtra = sizeof(GridHost*);
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    parentClass.lpszClassName = kParentClass;
    RegisterClassA(&parentClass);
    registered = true;
}

// Sizes the frame with AdjustWindowRect so the parent's client area is exactly width by height and
// the grid, placed at 0,0 with the same size, fills it. The host pointer is stored only after the
// parent exists, so messages sent during its creation see a null pointer and go to DefWindowProcA.
// The constructor then flushes and clears the record, so notices raised while the grid is created
// and first shown never reach a test.
GridHost::GridHost(int width, int height, DWORD gridStyle, DWORD gridExStyle)
{
    EnsureGridClass();
    RECT frame = { 0, 0, width, height };
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    m_parent = CreateWindowExA(0, kParentClass, "Grid test", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                               40, 40, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(m_parent, 0, reinterpret_cast<LONG_PTR>(this));
    m_grid = CreateWindowExA(gridExStyle, GRID_CLASS_NAME, "", gridStyle, 0, 0, width, height, m_parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGridId)), GetModuleHandleA(nullptr),
                             nullptr);
    Flush();
    m_notices.clear();
}

// Clears the stored pointer before destroying the parent, so notifications sent during teardown
// reach DefWindowProcA instead of this half-destroyed object. The final Flush drains any messages
// still queued for the destroyed windows.
GridHost::~GridHost()
{
    SetWindowLongPtrA(m_parent, 0, 0);
    DestroyWindow(m_parent);
    Flush();
}

// Routes only WM_NOTIFY to the host, and only while a host pointer is stored; everything else gets
// default handling.
LRESULT CALLBACK GridHost::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GridHost* host = reinterpret_cast<GridHost*>(GetWindowLongPtrA(window, 0));
    if (host && message == WM_NOTIFY)
        return host->OnNotify(reinterpret_cast<NMHDR*>(lParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

// Ignores notices from any window other than this grid and answers them with 0. Drawing notices
// are recorded only when m_recordDrawing is set, but handlers and canned answers still apply to
// them. A handler registered for the code wins over a fixed answer; with neither, the result is 0.
LRESULT GridHost::OnNotify(NMHDR* head)
{
    if (head->hwndFrom != m_grid)
        return 0;
    const UINT code = head->code;
    if (!IsDrawing(code) || m_recordDrawing) {
        Notice notice;
        notice.code = code;
        switch (code) {
        case GRIDN_DRAW_TITLE: {
            const GridDrawTitle* n = reinterpret_cast<const GridDrawTitle*>(head);
            notice.rect = n->rect;
            // A null title is recorded as "<null>", so a test can tell it apart from an empty
            // string.
            notice.text = n->title ? n->title : "<null>";
            break;
        }
        case GRIDN_DRAW_BACKGROUND:
            notice.rect = reinterpret_cast<const GridDrawBackground*>(head)->rect;
            break;
        case GRIDN_DRAW_HEADER: {
            const GridDrawHeader* n = reinterpret_cast<const GridDrawHeader*>(head);
            notice.rect = n->rect;
            notice.column = n->column;
            notice.text = n->text ? n->text : "<null>";
            break;
        }
        case GRIDN_DRAW_CELL_BACKGROUND: {
            const GridDrawCellBackground* n = reinterpret_cast<const GridDrawCellBackground*>(head);
            notice.rect = n->rect;
            notice.column = n->column;
            notice.row = n->row;
            break;
        }
        case GRIDN_DRAW_CELL: {
            const GridDrawCell* n = reinterpret_cast<const GridDrawCell*>(head);
            notice.rect = n->rect;
            notice.column = n->column;
            notice.row = n->row;
            notice.text = n->text ? n->text : "<null>";
            break;
        }
        case GRIDN_COLUMN_RESIZING: {
            const GridColumnResizing* n = reinterpret_cast<const GridColumnResizing*>(head);
            notice.column = n->column;
            // For column resizing, value holds the new width and extra holds the drag's starting
            // x.
            notice.value = n->width;
            notice.extra = n->startX;
            break;
        }
        case GRIDN_HEADER_CLICK:
            notice.column = reinterpret_cast<const GridColumnNotify*>(head)->column;
            break;
        case GRIDN_END_EDIT: {
            const GridEndEdit* n = reinterpret_cast<const GridEndEdit*>(head);
            notice.column = n->column;
            notice.row = n->row;
            notice.text = n->text ? n->text : "<null>";
            break;
        }
        case GRIDN_SELCHANGE: {
            const GridSelChange* n = reinterpret_cast<const GridSelChange*>(head);
            // For a selection change, column and row keep the old cell, newColumn and newRow the
            // new one, and value the reason.
            notice.column = n->oldColumn;
            notice.row = n->oldRow;
            notice.newColumn = n->newColumn;
            notice.newRow = n->newRow;
            notice.value = n->reason;
            break;
        }
        case GRIDN_FILL_DROPLIST: {
            const GridFillDropList* n = reinterpret_cast<const GridFillDropList*>(head);
            notice.column = n->column;
            notice.row = n->row;
            break;
        }
        case GRIDN_GET_TOOLTIP: {
            const GridGetTooltip* n = reinterpret_cast<const GridGetTooltip*>(head);
            notice.column = n->column;
            notice.row = n->row;
            notice.value = n->capacity;
            break;
        }
        case GRIDN_BAD_CELL_REF:
        case GRIDN_DELETE_KEY:
        case GRIDN_ENTER_KEY:
        case GRIDN_CHECK_TOGGLED: {
            const GridCellNotify* n = reinterpret_cast<const GridCellNotify*>(head);
            notice.column = n->column;
            notice.row = n->row;
            break;
        }
        case GRIDN_EDIT_DONE: {
            const GridEditDone* n = reinterpret_cast<const GridEditDone*>(head);
            notice.column = n->column;
            notice.row = n->row;
            // value holds the character that ended the edit and extra holds the stored field.
            notice.value = n->endChar;
            notice.extra = n->stored;
            break;
        }
        default:
            break;
        }
        m_notices.push_back(notice);
    }
    std::map<UINT, std::function<LRESULT(NMHDR*)>>::iterator handler = m_handlers.find(code);
    if (handler != m_handlers.end())
        return handler->second(head);
    std::map<UINT, LRESULT>::const_iterator answer = m_answers.find(code);
    return answer == m_answers.end() ? 0 : answer->second;
}

LRESULT GridHost::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return SendMessageA(m_grid, message, wParam, lParam);
}

// The cell reference lives on the stack, which works only because SendMessageA returns after the
// grid has handled the message.
LRESULT GridHost::SendRef(UINT message, int column, int row, LPARAM lParam) const
{
    GridCellRef ref = { column, row };
    return SendMessageA(m_grid, message, reinterpret_cast<WPARAM>(&ref), lParam);
}

LRESULT GridHost::SetText(int column, int row, const char* text) const
{
    return SendRef(GRID_SET_CELL_TEXT, column, row, reinterpret_cast<LPARAM>(text));
}

LRESULT GridHost::SetCell(int column, int row, const char* text, int type, int alignment, bool readOnly) const
{
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE | GRID_CIF_ALIGN | GRID_CIF_READONLY;
    info.text = text;
    info.type = type;
    info.alignment = alignment;
    info.readOnly = readOnly;
    return SendRef(GRID_SET_CELL, column, row, reinterpret_cast<LPARAM>(&info));
}

// The buffer has room for GRID_TEXT_COPY_MAX characters plus the terminator. Any nonzero reply
// from the grid returns "<absent>" instead of reading the buffer.
std::string GridHost::Text(int column, int row) const
{
    char buffer[GRID_TEXT_COPY_MAX + 1];
    if (SendRef(GRID_GET_CELL_TEXT, column, row, reinterpret_cast<LPARAM>(buffer)) != 0)
        return "<absent>";
    return buffer;
}

GridCellRef GridHost::Current() const
{
    // The -7 values stay in place if the grid does not write the reference, so a test can detect
    // that nothing was filled in.
    GridCellRef ref = { -7, -7 };
    Send(GRID_GET_CURRENT_CELL, reinterpret_cast<WPARAM>(&ref));
    return ref;
}

GridCellRef GridHost::TopLeft() const
{
    GridCellRef ref = { -7, -7 };
    Send(GRID_GET_TOP_LEFT, reinterpret_cast<WPARAM>(&ref));
    return ref;
}

RECT GridHost::CellRect(int column, int row) const
{
    RECT rect = { -7, -7, -7, -7 };
    SendRef(GRID_GET_CELL_RECT, column, row, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

// Invalidates without erasing, then UpdateWindow sends WM_PAINT at once, so painting, and any
// drawing notices it raises, finishes before Paint returns.
void GridHost::Paint()
{
    InvalidateRect(m_grid, nullptr, FALSE);
    UpdateWindow(m_grid);
}

// Repaints first so the pixel read comes from the grid's current output rather than from a stale
// screen.
COLORREF GridHost::Pixel(int x, int y)
{
    Paint();
    HDC dc = GetDC(m_grid);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(m_grid, dc);
    return color;
}

std::vector<Notice> GridHost::Only(UINT code) const
{
    std::vector<Notice> result;
    for (const Notice& notice : m_notices) {
        if (notice.code == code)
            result.push_back(notice);
    }
    return result;
}

// Leaves out drawing notices and GRIDN_RESIZED, so a test can compare the sequence of interaction
// notices without depending on how often the grid repaints or resizes.
std::vector<UINT> GridHost::Codes() const
{
    std::vector<UINT> result;
    for (const Notice& notice : m_notices) {
        if (!IsDrawing(notice.code) && notice.code != GRIDN_RESIZED)
            result.push_back(notice.code);
    }
    return result;
}

// Runs three rounds of draining the queue with a short sleep between them, so messages posted
// while earlier ones were dispatched are also handled before returning.
void Flush()
{
    for (int round = 0; round < 3; ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(1);
    }
}

// Builds key lParams with a repeat count of 1 and the scan code in bits 16 to 23. The key-up also
// sets bits 30 and 31, marking the key as previously down and being released. Posting instead of
// sending lets TranslateMessage in Flush produce any WM_CHAR, as real typing would.
void PressKey(HWND window, UINT key)
{
    const UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
    PostMessageA(window, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(window, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    Flush();
}

// Measures text on the screen DC with a font built from the given height and weight. The previous
// font is selected back before the new one is deleted, so the font is never deleted while it is
// still selected into the DC.
SIZE OwnFontExtent(int height, int weight, const std::string& text)
{
    HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_MODERN, nullptr);
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return extent;
}

// Counts how many more pens the process can create by creating them until CreatePen fails, then
// deletes them all and returns the count. Each pen's colour is its index masked to 24 bits.
int FreeGdiSlots()
{
    std::vector<HPEN> pens;
    pens.reserve(70000);
    for (;;) {
        HPEN pen = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(pens.size() & 0xFFFFFF));
        if (!pen)
            break;
        pens.push_back(pen);
    }
    for (HPEN pen : pens)
        DeleteObject(pen);
    return static_cast<int>(pens.size());
}
