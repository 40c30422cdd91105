// The grid as a screen reader sees it, in-process through oleacc as a reader would: the table,
// its rows and cells with name, role, state and location, and the WinEvents for focus, ticks
// and texts, each followed back to the cell it names.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "grid.h"
#include "grid_host.h"

namespace {

struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

VARIANT Child(LONG id)
{
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

std::string Name(IAccessible* object, LONG id)
{
    BSTR name = nullptr;
    std::string result = "<none>";
    if (object->get_accName(Child(id), &name) == S_OK && name) {
        char text[512] = "";
        WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text, nullptr, nullptr);
        result = text;
        SysFreeString(name);
    }
    return result;
}

LONG Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), IAccessible* object, LONG id)
{
    VARIANT value;
    VariantInit(&value);
    return SUCCEEDED((object->*get)(Child(id), &value)) && value.vt == VT_I4 ? value.lVal : -1;
}

LONG Role(IAccessible* object, LONG id)
{
    return Number(&IAccessible::get_accRole, object, id);
}

LONG State(IAccessible* object, LONG id)
{
    return Number(&IAccessible::get_accState, object, id);
}

IAccessible* TableOf(HWND grid)
{
    IAccessible* table = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(grid, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&table));
    EXPECT_EQ(S_OK, hr) << "AccessibleObjectFromWindow, WM_GETOBJECT answered "
                        << SendMessageA(grid, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    return table;
}

IAccessible* RowOf(IAccessible* table, int row)
{
    IDispatch* dispatch = nullptr;
    IAccessible* result = nullptr;
    if (table->get_accChild(Child(row + 1), &dispatch) == S_OK && dispatch) {
        dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&result));
        dispatch->Release();
    }
    return result;
}

TEST(GridAccessible, RowsAndCellsHaveNameRoleStateAndLocation)
{
    Com com;
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 2, 6);
    host.Send(GRID_SET_EDITABLE, 1);
    host.Send(GRID_SHOW_COLUMN_LETTERS, 0);
    host.SetText(1, 0, "Send");
    host.SetCell(1, 1, "TRUE", GRID_CELL_CHECK);
    host.SetCell(2, 1, "YKeep", GRID_CELL_CHECK_LABEL);
    host.SetCell(3, 1, "Yes", GRID_CELL_DROPLIST);
    host.SetCell(4, 1, "typed", GRID_CELL_COMBO);
    host.SetCell(5, 1, "fixed", GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
    host.SetCell(1, 2, "FALSE", GRID_CELL_CHECK);
    host.Send(GRID_SET_COLUMN_WIDTH, 6, 0);
    SetFocus(host.grid());
    Flush();
    IAccessible* table = TableOf(host.grid());
    ASSERT_TRUE(table);
    long count = 0;
    EXPECT_EQ(S_OK, table->get_accChildCount(&count));
    EXPECT_EQ(3, count) << "the header row and two rows";
    EXPECT_EQ(ROLE_SYSTEM_TABLE, Role(table, CHILDID_SELF));
    EXPECT_TRUE(State(table, CHILDID_SELF) & STATE_SYSTEM_FOCUSED);

    IAccessible* row = RowOf(table, 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(ROLE_SYSTEM_ROW, Role(row, CHILDID_SELF));
    EXPECT_EQ("Keep, Yes, typed, fixed", Name(row, CHILDID_SELF)) << "the texts of its cells, no ticks";
    const LONG base = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
    const struct { int column; const char* name; LONG role; LONG state; } cells[] = {
        {1, "Send", ROLE_SYSTEM_CHECKBUTTON, base | STATE_SYSTEM_CHECKED | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED},
        {2, "Keep", ROLE_SYSTEM_CHECKBUTTON, base | STATE_SYSTEM_CHECKED},
        {3, "Yes", ROLE_SYSTEM_DROPLIST, base},
        {4, "typed", ROLE_SYSTEM_COMBOBOX, base},
        {5, "fixed", ROLE_SYSTEM_CELL, base | STATE_SYSTEM_READONLY},
        {6, "<none>", ROLE_SYSTEM_CELL, base | STATE_SYSTEM_READONLY | STATE_SYSTEM_INVISIBLE},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(c.name, Name(row, c.column));
        EXPECT_EQ(c.role, Role(row, c.column));
        EXPECT_EQ(c.state, State(row, c.column));
    }
    long x = 0, y = 0, width = 0, height = 0;
    EXPECT_EQ(S_OK, row->accLocation(&x, &y, &width, &height, Child(3)));
    RECT cell = host.CellRect(3, 1);
    MapWindowPoints(host.grid(), nullptr, reinterpret_cast<POINT*>(&cell), 2);
    EXPECT_EQ(cell.left, x);
    EXPECT_EQ(cell.top, y);
    EXPECT_EQ(cell.right - cell.left, width);
    EXPECT_EQ(cell.bottom - cell.top, height);
    VARIANT hit;
    EXPECT_EQ(S_OK, row->accHitTest(x + 2, y + 2, &hit));
    EXPECT_EQ(VT_I4, hit.vt);
    EXPECT_EQ(3, hit.lVal) << "the point is in cell 3 of the row";
    EXPECT_EQ(E_INVALIDARG, row->accLocation(&x, &y, &width, &height, Child(7))) << "no column 7";

    IAccessible* second = RowOf(table, 2);
    ASSERT_TRUE(second);
    EXPECT_FALSE(State(second, 1) & STATE_SYSTEM_CHECKED);
    second->Release();
    row->Release();

    DestroyWindow(host.grid());
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, table->get_accChildCount(&count)) << "the object outlives its window safely";
    table->Release();
}

// With the row header current (column 0 has no cell object), the focus and the selection name
// the row, from the table and from the row itself.
TEST(GridAccessible, TheRowHeaderAsCurrentCellNamesItsRow)
{
    Com com;
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 3, 2);
    host.Send(GRID_SHOW_COLUMN_LETTERS, 0);
    host.Send(GRID_SET_ROW_HEADER_SELECTABLE, 1);
    host.SetCell(1, 2, "two", GRID_CELL_TEXT);
    host.SetCell(2, 2, "2 K", GRID_CELL_TEXT);
    SetFocus(host.grid());
    ASSERT_EQ(1, host.SendRef(GRID_SET_CURRENT_CELL, 0, 2, GRID_REASON_KEYBOARD));
    Flush();
    IAccessible* table = TableOf(host.grid());
    ASSERT_TRUE(table);
    IAccessible* row = RowOf(table, 2);
    ASSERT_TRUE(row);
    const struct { const char* what; IAccessible* object; HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT*); LONG id; }
        cases[] = {
            {"table focus", table, &IAccessible::get_accFocus, 3},
            {"table selection", table, &IAccessible::get_accSelection, 3},
            {"row focus", row, &IAccessible::get_accFocus, CHILDID_SELF},
            {"row selection", row, &IAccessible::get_accSelection, CHILDID_SELF},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT answer;
        VariantInit(&answer);
        ASSERT_EQ(S_OK, (c.object->*c.get)(&answer));
        ASSERT_EQ(VT_I4, answer.vt);
        EXPECT_EQ(c.id, answer.lVal);
        EXPECT_EQ("two, 2 K", Name(c.object, answer.lVal)) << "the named child answers";
        EXPECT_EQ(ROLE_SYSTEM_ROW, Role(c.object, answer.lVal));
    }
    row->Release();
    table->Release();
}

// A thread kept in the multithreaded apartment while it lives (as the Manage dialog's status
// worker is): every thread of the process without an apartment of its own then counts as an
// implicit member of it.
class MtaThread {
public:
    MtaThread()
    {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_end = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, ready] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            SetEvent(ready);
            WaitForSingleObject(m_end, INFINITE);
            CoUninitialize();
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~MtaThread()
    {
        SetEvent(m_end);
        m_thread.join();
        CloseHandle(m_end);
    }

private:
    HANDLE m_end;
    std::thread m_thread;
};

// The grid answers WM_GETOBJECT only on a thread in a single-threaded apartment, entering one
// where the thread has none of its own (also where it only counts as an implicit member of the
// multithreaded apartment); a thread in the multithreaded apartment is refused, since a
// reader's calls would run on other threads than the grid's.
TEST(GridAccessible, TheObjectIsOnlyHandedOutFromASingleThreadedApartment)
{
    const DWORD kNone = static_cast<DWORD>(-1);
    const struct { const char* what; DWORD init; bool mtaAlive; bool answered; } cases[] = {
        {"single-threaded apartment", COINIT_APARTMENTTHREADED, false, true},
        {"no apartment yet", kNone, false, true},
        {"implicit member of the multithreaded apartment", kNone, true, true},
        {"multithreaded apartment", COINIT_MULTITHREADED, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MtaThread> other;
        if (c.mtaAlive)
            other.reset(new MtaThread);
        LRESULT answer = 0;
        HRESULT joinedAfter = E_FAIL;
        std::thread([&] {
            if (c.init != kNone)
                CoInitializeEx(nullptr, c.init);
            {
                GridHost host;
                answer = SendMessageA(host.grid(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
                if (answer > 0) {
                    // Takes the reference back.
                    IAccessible* object = nullptr;
                    ObjectFromLresult(answer, __uuidof(IAccessible), 0, reinterpret_cast<void**>(&object));
                    if (object)
                        object->Release();
                }
            }
            // Fails with RPC_E_CHANGED_MODE only in a single-threaded apartment.
            joinedAfter = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(joinedAfter))
                CoUninitialize();
            CoUninitialize();
            CoUninitialize();
        }).join();
        EXPECT_EQ(c.answered, answer > 0) << answer;
        EXPECT_EQ(c.answered, joinedAfter == RPC_E_CHANGED_MODE) << "in a single-threaded apartment afterwards";
    }
}

// What the two threads of a test did, in the order they did it.
class EventOrder {
public:
    void Add(const char* what)
    {
        EnterCriticalSection(&m_lock);
        m_events.push_back(what);
        LeaveCriticalSection(&m_lock);
    }
    std::vector<std::string> Events()
    {
        EnterCriticalSection(&m_lock);
        const std::vector<std::string> events = m_events;
        LeaveCriticalSection(&m_lock);
        return events;
    }
    EventOrder() { InitializeCriticalSection(&m_lock); }
    ~EventOrder() { DeleteCriticalSection(&m_lock); }

private:
    CRITICAL_SECTION m_lock;
    std::vector<std::string> m_events;
};

// With a thread in the multithreaded apartment alive, a reader on another thread reaches the
// object through COM: its call runs on the grid's thread, so it is answered only once that
// thread pumps messages. The grid's thread stops pumping while the reader asks and waits,
// without taking any message, until either the reader has its answer (the call ran on the
// reader's own thread) or a message has come for the grid's thread (the call waits there);
// only then does it pump.
TEST(GridAccessible, AReadersCallsRunOnTheGridsThread)
{
    Com com;   // the window thread's apartment, as the program enters it at start-up
    MtaThread worker;
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 1, 1);
    host.SetCell(1, 1, "one", GRID_CELL_TEXT);
    Flush();
    HANDLE got = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ask = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE answered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EventOrder order;
    std::string name = "<not asked>";
    std::thread reader([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IAccessible* table = nullptr;
        AccessibleObjectFromWindow(host.grid(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&table));
        SetEvent(got);
        if (table) {
            WaitForSingleObject(ask, INFINITE);
            order.Add("the reader asks");
            name = Name(table, 2);   // row 1
            order.Add("the reader has its answer");
            SetEvent(answered);
            table->Release();   // a call onto the grid's thread too
        }
        CoUninitialize();
        SetEvent(finished);
    });
    // The grid's thread answers WM_GETOBJECT, then stops pumping while the reader asks.
    while (MsgWaitForMultipleObjects(1, &got, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        Flush();
    SetEvent(ask);
    // Waits for the first of the two; the bound only keeps a broken run from hanging.
    const DWORD first = MsgWaitForMultipleObjects(1, &answered, FALSE, 60000, QS_POSTMESSAGE | QS_SENDMESSAGE);
    order.Add(first == WAIT_OBJECT_0 + 1 ? "a message waits for the grid's thread" : "the grid's thread waited");
    order.Add("the grid's thread pumps");
    while (MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        Flush();
    reader.join();
    CloseHandle(got);
    CloseHandle(ask);
    CloseHandle(answered);
    CloseHandle(finished);
    EXPECT_EQ((std::vector<std::string>{ "the reader asks", "a message waits for the grid's thread",
                                         "the grid's thread pumps", "the reader has its answer" }),
              order.Events())
        << "the call runs on the grid's thread, and only when it pumps";
    EXPECT_EQ("one", name);
}

struct Heard {
    DWORD event;
    std::string name;
    LONG state;
};
std::vector<Heard> g_heard;

// As a reader's hook does: the object and child the event names, read at once.
void CALLBACK Listen(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    // The system raises the focus event for the grid window itself (CHILDID_SELF) as for any
    // window; the grid's own events name a cell.
    if (lstrcmpA(name, GRID_CLASS_NAME) != 0 || object != OBJID_CLIENT || child == CHILDID_SELF)
        return;
    IAccessible* source = nullptr;
    VARIANT id;
    VariantInit(&id);
    if (AccessibleObjectFromEvent(window, static_cast<DWORD>(object), static_cast<DWORD>(child), &source, &id) != S_OK
        || !source)
        return;
    const LONG element = id.vt == VT_I4 ? id.lVal : CHILDID_SELF;
    g_heard.push_back({ event, Name(source, element), State(source, element) });
    source->Release();
}

TEST(GridAccessible, FocusTicksAndTextsRaiseEventsNamingTheCell)
{
    Com com;
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 3, 3);
    host.Send(GRID_SET_EDITABLE, 1);
    host.Send(GRID_SHOW_COLUMN_LETTERS, 0);
    host.SetText(1, 0, "Send");
    host.SetCell(1, 1, "FALSE", GRID_CELL_CHECK);
    host.SetCell(2, 1, "one", GRID_CELL_TEXT);
    host.SetCell(2, 2, "two", GRID_CELL_TEXT);
    Flush();
    g_heard.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, Listen,
                                         GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    const struct { const char* what; std::function<void()> act; DWORD event; const char* name; LONG state; } steps[] = {
        {"focus", [&] { SetFocus(host.grid()); }, EVENT_OBJECT_FOCUS, "Send", STATE_SYSTEM_FOCUSED},
        {"Space", [&] { PressKey(host.grid(), VK_SPACE); }, EVENT_OBJECT_STATECHANGE, "Send", STATE_SYSTEM_CHECKED},
        {"a move", [&] { PressKey(host.grid(), VK_RIGHT); }, EVENT_OBJECT_FOCUS, "one", STATE_SYSTEM_FOCUSED},
        {"a new text", [&] { host.SetText(2, 2, "three"); }, EVENT_OBJECT_VALUECHANGE, "three", 0},
        {"a tick from the parent", [&] { host.SendRef(GRID_SET_CHECK, 1, 1, 'N'); }, EVENT_OBJECT_STATECHANGE, "Send",
         0},
        {"the row header", [&] {
             host.Send(GRID_SET_ROW_HEADER_SELECTABLE, 1);
             host.SendRef(GRID_SET_CURRENT_CELL, 0, 2, GRID_REASON_KEYBOARD);
         },
         EVENT_OBJECT_FOCUS, "three", 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        g_heard.clear();
        step.act();
        const DWORD start = GetTickCount();
        while (g_heard.empty() && GetTickCount() - start < 5000)
            Flush();
        ASSERT_FALSE(g_heard.empty());
        EXPECT_EQ(step.event, g_heard[0].event);
        EXPECT_EQ(step.name, g_heard[0].name);
        EXPECT_EQ(step.state, g_heard[0].state & step.state);
    }
    EXPECT_FALSE(host.SendRef(GRID_GET_CHECK, 1, 1));
    g_heard.clear();
    host.SetText(2, 2, "three");
    Flush();
    EXPECT_TRUE(g_heard.empty()) << "the same text again changes nothing";
    UnhookWinEvent(hook);
}

} // namespace
