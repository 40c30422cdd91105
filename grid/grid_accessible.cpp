// The grid for screen readers: an MSAA IAccessible answered to WM_GETOBJECT (OBJID_CLIENT) and
// the WinEvents that tell a reader what changed. The grid is a table; its children are its
// rows (child id row + 1, the header row first), each a row object whose children are its
// cells (child id = column). The table also answers for every cell directly under the cell's
// own child id (kCellIdBase + row x 257 + column), the id the grid's WinEvents carry.
#include "grid_internal.h"

#include <oleacc.h>

#include "accessibility_library.h"

// The interface ids come from __uuidof: MinGW's oleacc import library also names IID_IAccessible,
// as an import thunk, and a link may pick that instead of the GUID.

#include <string>

namespace {

const LONG kCellIdBase = 0x1000000;
const LONG kColumnSlots = GRID_MAX_COLUMNS + 1;

// What a child id of an object names.
struct Element {
    enum Kind { kNone, kTable, kRow, kCell } kind = kNone;
    int row = 0;
    int column = 0;
};

// The libraries' calls. Only reached from the accessible objects, which exist only once
// AnswerGetObject has loaded them.
const AccessibilityCalls& Calls()
{
    return *AccessibilityLibrary();
}

bool IsCheckType(int type)
{
    return type == GRID_CELL_CHECK || type == GRID_CELL_CHECK_LABEL;
}

BSTR ToBstr(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    BSTR result = Calls().sysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result && length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), result, length);
    return result;
}

std::string CellText(const GridState* s, int column, int row)
{
    const GridCellRecord* record = FindCell(s, column, row);
    return record ? record->text : std::string();
}

std::string HeaderName(const GridState* s, int column)
{
    if (s->columnLetters) {
        char letters[3] = { static_cast<char>(column > 26 ? 'A' - 1 + (column - 1) / 26 : ' '),
                            static_cast<char>('A' + (column - 1) % 26), '\0' };
        return letters[0] == ' ' ? std::string(letters + 1) : std::string(letters);
    }
    return CellText(s, column, 0);
}

// A cell's name: its text; a check box's its label, or its column's header.
std::string CellName(const GridState* s, int column, int row)
{
    if (row == 0)
        return HeaderName(s, column);
    const GridCellRecord* record = FindCell(s, column, row);
    if (!record)
        return std::string();
    if (record->type == GRID_CELL_CHECK)
        return HeaderName(s, column);
    if (record->type == GRID_CELL_CHECK_LABEL)
        return record->text.size() > 1 ? record->text.substr(1) : std::string();
    return record->text;
}

// A row's name: the names of its cells, joined, without the plain check boxes (whose name is
// their column's).
std::string RowName(const GridState* s, int row)
{
    std::string name;
    for (int column = 1; column <= s->columnCount; ++column) {
        const GridCellRecord* record = FindCell(s, column, row);
        if (row != 0 && (!record || record->type == GRID_CELL_CHECK))
            continue;
        const std::string text = CellName(s, column, row);
        if (text.empty())
            continue;
        if (!name.empty())
            name += ", ";
        name += text;
    }
    return name;
}

LONG CellRole(const GridState* s, int column, int row)
{
    if (row == 0)
        return ROLE_SYSTEM_COLUMNHEADER;
    const GridCellRecord* record = FindCell(s, column, row);
    switch (record ? record->type : GRID_CELL_TEXT) {
    case GRID_CELL_CHECK:
    case GRID_CELL_CHECK_LABEL:
        return ROLE_SYSTEM_CHECKBUTTON;
    case GRID_CELL_DROPLIST:
        return ROLE_SYSTEM_DROPLIST;
    case GRID_CELL_COMBO:
        return ROLE_SYSTEM_COMBOBOX;
    default:
        return ROLE_SYSTEM_CELL;
    }
}

bool RowOnPage(const GridState* s, int row)
{
    if (row == 0)
        return true;
    return row >= s->firstRow && CellRect(s, 1, row).top < s->clientHeight;
}

LONG CellState(const GridState* s, int column, int row)
{
    LONG state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
    const GridCellRecord* record = FindCell(s, column, row);
    if (record && IsCheckType(record->type) && IsCheckSet(record->text))
        state |= STATE_SYSTEM_CHECKED;
    if (row == 0 || !s->editable || !record || record->readOnly)
        state |= STATE_SYSTEM_READONLY;
    if (row == s->currentRow && column == s->currentColumn) {
        state |= STATE_SYSTEM_SELECTED;
        if (s->hasFocus)
            state |= STATE_SYSTEM_FOCUSED;
    }
    if (s->widths[column] <= 0)
        state |= STATE_SYSTEM_INVISIBLE;
    else if (!RowOnPage(s, row) || (column < s->firstColumn) || CellRect(s, column, row).left >= s->clientWidth)
        state |= STATE_SYSTEM_OFFSCREEN;
    return state;
}

// Screen rectangle of the client-area rectangle `r`.
RECT ToScreen(const GridState* s, RECT r)
{
    MapWindowPoints(s->window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT ElementRect(const GridState* s, const Element& e)
{
    RECT r = {};
    switch (e.kind) {
    case Element::kTable:
        GetClientRect(s->window, &r);
        break;
    case Element::kRow: {
        r = ToRect(CellRect(s, 0, e.row));
        r.right = s->clientWidth;
        break;
    }
    case Element::kCell:
        r = ToRect(CellRect(s, e.column, e.row));
        break;
    default:
        break;
    }
    return ToScreen(s, r);
}

class GridAccessible : public IAccessible {
public:
    // `row` -1: the table (the grid's client object); else that row.
    GridAccessible(HWND grid, int row) : m_grid(grid), m_row(row) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: not offered (readers call IAccessible directly).
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    STDMETHODIMP get_accParent(IDispatch** parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!State())
            return CO_E_OBJNOTCONNECTED;
        if (m_row < 0)
            return Calls().accessibleObjectFromWindow(m_grid, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                                      reinterpret_cast<void**>(parent));
        *parent = new GridAccessible(m_grid, -1);
        return S_OK;
    }
    STDMETHODIMP get_accChildCount(long* count) override
    {
        if (!count)
            return E_POINTER;
        const GridState* s = State();
        if (!s)
            return CO_E_OBJNOTCONNECTED;
        *count = m_row < 0 ? s->rowCount + 1 : s->columnCount;
        return S_OK;
    }
    STDMETHODIMP get_accChild(VARIANT child, IDispatch** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        Element e;
        HRESULT hr = Resolve(child, &e);
        if (FAILED(hr))
            return hr;
        if (e.kind == Element::kRow && m_row < 0) {
            *result = new GridAccessible(m_grid, e.row);
            return S_OK;
        }
        return e.kind == Element::kCell ? S_FALSE : E_INVALIDARG;
    }
    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override
    {
        return Text(child, name, [](const GridState* s, const Element& e) {
            return e.kind == Element::kCell ? CellName(s, e.column, e.row)
                 : e.kind == Element::kRow ? RowName(s, e.row) : s->title;
        });
    }
    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override
    {
        return Text(child, value, [](const GridState* s, const Element& e) {
            const GridCellRecord* record = e.kind == Element::kCell ? FindCell(s, e.column, e.row) : nullptr;
            return record && !IsCheckType(record->type) ? record->text : std::string();
        });
    }
    STDMETHODIMP get_accDescription(VARIANT, BSTR* text) override { return NoText(text); }
    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!role)
            return E_POINTER;
        Calls().variantInit(role);
        Element e;
        HRESULT hr = Resolve(child, &e);
        if (FAILED(hr))
            return hr;
        role->vt = VT_I4;
        role->lVal = e.kind == Element::kTable ? ROLE_SYSTEM_TABLE
                   : e.kind == Element::kRow ? ROLE_SYSTEM_ROW : CellRole(State(), e.column, e.row);
        return S_OK;
    }
    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override
    {
        if (!state)
            return E_POINTER;
        Calls().variantInit(state);
        Element e;
        HRESULT hr = Resolve(child, &e);
        if (FAILED(hr))
            return hr;
        const GridState* s = State();
        LONG value = 0;
        if (e.kind == Element::kTable) {
            value = STATE_SYSTEM_FOCUSABLE | (s->hasFocus ? STATE_SYSTEM_FOCUSED : 0)
                    | (IsWindowEnabled(m_grid) ? 0 : STATE_SYSTEM_UNAVAILABLE);
        } else if (e.kind == Element::kRow) {
            value = (e.row == s->currentRow ? STATE_SYSTEM_SELECTED : 0) | (RowOnPage(s, e.row) ? 0 : STATE_SYSTEM_OFFSCREEN);
        } else {
            value = CellState(s, e.column, e.row);
        }
        state->vt = VT_I4;
        state->lVal = value;
        return S_OK;
    }
    STDMETHODIMP get_accHelp(VARIANT, BSTR* text) override { return NoText(text); }
    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        return S_FALSE;
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT, BSTR* text) override { return NoText(text); }
    STDMETHODIMP get_accFocus(VARIANT* focus) override
    {
        if (!focus)
            return E_POINTER;
        Calls().variantInit(focus);
        const GridState* s = State();
        if (!s)
            return CO_E_OBJNOTCONNECTED;
        if (!s->hasFocus || (m_row >= 0 && m_row != s->currentRow))
            return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = CurrentId(s);
        return S_OK;
    }
    STDMETHODIMP get_accSelection(VARIANT* selection) override
    {
        if (!selection)
            return E_POINTER;
        Calls().variantInit(selection);
        const GridState* s = State();
        if (!s)
            return CO_E_OBJNOTCONNECTED;
        if (s->rowCount < 1 || (m_row >= 0 && m_row != s->currentRow))
            return S_FALSE;
        selection->vt = VT_I4;
        selection->lVal = CurrentId(s);
        return S_OK;
    }
    STDMETHODIMP get_accDefaultAction(VARIANT, BSTR* text) override { return NoText(text); }
    STDMETHODIMP accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    STDMETHODIMP accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        Element e;
        HRESULT hr = Resolve(child, &e);
        if (FAILED(hr))
            return hr;
        const RECT r = ElementRect(State(), e);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    STDMETHODIMP accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        if (!end)
            return E_POINTER;
        Calls().variantInit(end);
        Element e;
        HRESULT hr = Resolve(start, &e);
        if (FAILED(hr))
            return hr;
        long count = 0;
        get_accChildCount(&count);
        // Children of this object in order; siblings among them.
        long target = -1;
        const long self = start.vt == VT_I4 ? start.lVal : CHILDID_SELF;
        const long index = self == CHILDID_SELF ? 0 : (m_row < 0 && e.kind == Element::kRow ? e.row + 1 : self);
        switch (direction) {
        case NAVDIR_FIRSTCHILD:
            target = self == CHILDID_SELF && count > 0 ? 1 : -1;
            break;
        case NAVDIR_LASTCHILD:
            target = self == CHILDID_SELF && count > 0 ? count : -1;
            break;
        case NAVDIR_NEXT:
        case NAVDIR_DOWN:
        case NAVDIR_RIGHT:
            target = index >= 1 && index < count && (m_row >= 0 || e.kind == Element::kRow) ? index + 1 : -1;
            break;
        case NAVDIR_PREVIOUS:
        case NAVDIR_UP:
        case NAVDIR_LEFT:
            target = index > 1 && index <= count && (m_row >= 0 || e.kind == Element::kRow) ? index - 1 : -1;
            break;
        default:
            return E_INVALIDARG;
        }
        if (target < 0)
            return S_FALSE;
        if (m_row < 0) {
            end->vt = VT_DISPATCH;
            end->pdispVal = new GridAccessible(m_grid, static_cast<int>(target) - 1);
        } else {
            end->vt = VT_I4;
            end->lVal = target;
        }
        return S_OK;
    }
    STDMETHODIMP accHitTest(long x, long y, VARIANT* hit) override
    {
        if (!hit)
            return E_POINTER;
        Calls().variantInit(hit);
        const GridState* s = State();
        if (!s)
            return CO_E_OBJNOTCONNECTED;
        POINT point = { x, y };
        ScreenToClient(m_grid, &point);
        RECT client = {};
        GetClientRect(m_grid, &client);
        if (!PtInRect(&client, point))
            return S_FALSE;
        const int row = RowAt(s, point.y);
        const int column = ColumnAt(s, point.x);
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        if (row < 0 || column < 1 || (m_row >= 0 && row != m_row))
            return S_OK;
        hit->lVal = m_row < 0 ? CellId(column, row) : column;
        return S_OK;
    }
    STDMETHODIMP accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // The child id of the current cell; with the row header current (column 0, which has no
    // cell object), the id of its row.
    LONG CurrentId(const GridState* s) const
    {
        if (s->currentColumn < 1)
            return m_row < 0 ? s->currentRow + 1 : CHILDID_SELF;
        return m_row < 0 ? CellId(s->currentColumn, s->currentRow) : s->currentColumn;
    }

    virtual ~GridAccessible() = default;

    // The grid's state while the window lives (the object may outlive it).
    const GridState* State() const { return GridStateOf(m_grid); }

    HRESULT Resolve(const VARIANT& child, Element* e) const
    {
        const GridState* s = State();
        if (!s)
            return CO_E_OBJNOTCONNECTED;
        if (child.vt != VT_I4)
            return E_INVALIDARG;
        const LONG id = child.lVal;
        if (m_row >= 0 && m_row > s->rowCount)
            return E_INVALIDARG;  // the row went away
        if (id == CHILDID_SELF) {
            e->kind = m_row < 0 ? Element::kTable : Element::kRow;
            e->row = m_row;
            return S_OK;
        }
        if (m_row >= 0) {
            if (id < 1 || id > s->columnCount)
                return E_INVALIDARG;
            e->kind = Element::kCell;
            e->row = m_row;
            e->column = id;
            return S_OK;
        }
        if (id >= 1 && id <= s->rowCount + 1) {
            e->kind = Element::kRow;
            e->row = id - 1;
            return S_OK;
        }
        const LONG cell = id - kCellIdBase;
        if (cell < 0 || cell / kColumnSlots > s->rowCount || cell % kColumnSlots < 1
            || cell % kColumnSlots > s->columnCount)
            return E_INVALIDARG;
        e->kind = Element::kCell;
        e->row = static_cast<int>(cell / kColumnSlots);
        e->column = static_cast<int>(cell % kColumnSlots);
        return S_OK;
    }

    template <typename Reader>
    HRESULT Text(const VARIANT& child, BSTR* out, Reader reader) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        Element e;
        HRESULT hr = Resolve(child, &e);
        if (FAILED(hr))
            return hr;
        const std::string text = reader(State(), e);
        if (text.empty())
            return S_FALSE;
        *out = ToBstr(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    static HRESULT NoText(BSTR* text)
    {
        if (text)
            *text = nullptr;
        return S_FALSE;
    }

    HWND m_grid;
    int m_row;
    LONG m_references = 1;
};

} // namespace

LONG CellId(int column, int row)
{
    return kCellIdBase + row * kColumnSlots + column;
}

namespace {

// Whether this thread is in a single-threaded apartment, entering one (kept for the thread's
// life, as a reader needs) where it has no apartment of its own: also where it only counts as
// an implicit member of the multithreaded apartment, which Wine cannot tell apart from none.
// A thread that entered the multithreaded apartment itself cannot change, and is refused.
bool InSingleThreadedApartment()
{
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (entered == S_FALSE)
        CoUninitialize();   // it was one already: only the count went up
    return SUCCEEDED(entered);
}

} // namespace

LRESULT AnswerGetObject(GridState* s, WPARAM wParam, LPARAM lParam)
{
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT))
        return DefWindowProcA(s->window, WM_GETOBJECT, wParam, lParam);
    // The object is not thread-safe: a reader must reach it through COM's marshalling onto this
    // thread, which only a single-threaded apartment gives. A thread in the multithreaded
    // apartment (also as an implicit member, once any thread of the process has entered it)
    // would let a reader's calls run on COM's worker threads while this one changes the cells.
    if (!InSingleThreadedApartment())
        return 0;
    if (!AccessibilityLibrary())
        return DefWindowProcA(s->window, WM_GETOBJECT, wParam, lParam);
    GridAccessible* object = new GridAccessible(s->window, -1);
    const LRESULT result = Calls().lresultFromObject(__uuidof(IAccessible), wParam, object);
    object->Release();
    return result;
}

void RaiseCellEvent(GridState* s, DWORD event, int column, int row)
{
    if (row < 0)
        return;
    // The row header (column 0) has no cell object: the event names the row.
    NotifyWinEvent(event, s->window, OBJID_CLIENT, column >= 1 ? CellId(column, row) : row + 1);
}
