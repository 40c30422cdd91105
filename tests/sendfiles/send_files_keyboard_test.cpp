// The Send Files dialog without a mouse: real key presses (SendInput) go through the dialog
// manager as in the dialog's own loop: Tab reaches the grid, arrows move, Space ticks, Enter
// presses Send, Esc ends typing and then cancels. And for screen readers: the grid's accessible
// object read in-process, and the WinEvent a Space press raises.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <string>
#include <vector>

#include "resource.h"
#include "send_files_dialog.h"
#include "sendfiles_fixture.h"

namespace {

// Dispatches this thread's messages as a dialog's modal loop does (the dialog manager first)
// until `done` holds; false when it does not within 10 seconds.
bool PumpDialogUntil(HWND dialog, const std::function<bool()>& done)
{
    // The limit is 10000 ms. The unsigned subtraction of tick counts stays right across a
    // GetTickCount wrap. `done` is checked before any pumping, so a condition that already holds
    // returns true at once.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 10000)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // IsDialogMessageA gives Tab, the arrows, Enter and Esc their dialog meaning, as the
            // modal loop does. When it returns nonzero the message is already handled and must not
            // be dispatched again. Once the dialog is destroyed, leftover messages are dispatched
            // normally.
            if (!IsWindow(dialog) || !IsDialogMessageA(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        // Sleeps up to 10 ms or until input arrives, so the loop does not spin before checking
        // `done` again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// A real key press and release; then the dialog's messages until `done`.
bool KeyUntil(HWND dialog, WORD key, const std::function<bool()>& done)
{
    // Only queues the press and release; the pump then delivers them through the dialog manager.
    SendKeyInput(key);
    return PumpDialogUntil(dialog, done);
}

int CurrentRow(HWND grid)
{
    // In these tests a Tab into the grid leaves the current row at 1, so one Down makes it 2.
    return static_cast<int>(SendMessageA(grid, GRID_GET_CURRENT_ROW, 0, 0));
}

std::string EditText(HWND grid)
{
    char text[300] = "";
    // The grid copies at most 300 chars including the terminator. The Esc test relies on this
    // reading empty once typing has ended.
    SendMessageA(grid, GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(text), sizeof text);
    return text;
}

std::string Totals(HWND dialog)
{
    // Joins the total-size and count texts with "|"; for example, ticking only the 2000-byte entry
    // gives "2 K|1".
    return WindowText(GetDlgItem(dialog, IDC_SENDFILES_TOTAL_SIZE)) + "|" + WindowText(GetDlgItem(dialog, IDC_SENDFILES_COUNT));
}

// Gives the dialog the keyboard with the focus on Cancel, the last control in the tab order.
void FocusCancel(HWND dialog)
{
    // The dialog must be foreground, because SendInput keys go to the foreground window's focus.
    SetForegroundWindow(dialog);
    // With lParam TRUE, wParam is the control to focus. Going through WM_NEXTDLGCTL lets the
    // dialog manager update the default button as a Tab would.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDCANCEL)), TRUE);
    // Waits for the focus change before any key is sent, so the next Tab starts from Cancel.
    PumpDialogUntil(dialog, [&] { return GetFocus() == GetDlgItem(dialog, IDCANCEL); });
}

using SendFilesKeyboardTest = SendFilesTest;

TEST_F(SendFilesKeyboardTest, TabArrowsSpaceAndEnterChooseAFileAndSend)
{
    // Three unticked entries of 1000, 2000 and 3000 bytes; row 2 is the 2000-byte entry.
    AddEntry(1000, "Client Logs", "C:\\w\\a.log");
    AddEntry(2000, "Client Logs", "C:\\w\\b.log");
    AddEntry(3000, "Client Logs", "C:\\w\\c.log");
    bool tabbed = false, arrowed = false, ticked = false, sent = false;
    // Starts true so that a value never read shows up as a failure.
    bool sendEnabledBefore = true;
    std::vector<bool> afterArrows;
    std::string totalsBefore, totalsAfterArrows, totalsAfterSpace;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        FocusCancel(dialog);
        totalsBefore = Totals(dialog);
        sendEnabledBefore = IsWindowEnabled(GetDlgItem(dialog, IDC_SENDFILES_SEND)) != FALSE;
        tabbed = KeyUntil(dialog, VK_TAB, [&] { return GetFocus() == grid; });
        // && stops at the first key whose effect never comes. Down, Down, Up moves the current row
        // 1→2→3→2.
        arrowed = KeyUntil(dialog, VK_DOWN, [&] { return CurrentRow(grid) == 2; })
                  && KeyUntil(dialog, VK_DOWN, [&] { return CurrentRow(grid) == 3; })
                  && KeyUntil(dialog, VK_UP, [&] { return CurrentRow(grid) == 2; });
        afterArrows = Flags();
        totalsAfterArrows = Totals(dialog);
        // Flags()[1] is the second catalogue entry, shown on grid row 2.
        ticked = KeyUntil(dialog, VK_SPACE, [&]() -> bool { return Flags()[1]; });
        totalsAfterSpace = Totals(dialog);
        sent = KeyUntil(dialog, VK_RETURN, [&] { return !IsWindowVisible(dialog); });
        // If Enter did not close the dialog, this cancel lets SendFilesDialog return instead of
        // waiting forever.
        if (!sent)
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    bool asked = false;
    // The callback records that it ran and returns true; Send is expected to make the dialog
    // return 1.
    EXPECT_EQ(1, SendFilesDialog([&](HWND) { return asked = true; }));
    EXPECT_FALSE(sendEnabledBefore) << "nothing ticked yet";
    EXPECT_TRUE(tabbed) << "Tab from Cancel wraps round to the grid";
    EXPECT_TRUE(arrowed);
    // The extra parentheses keep the braced list's commas from splitting the macro's arguments.
    EXPECT_EQ((std::vector<bool>{ false, false, false }), afterArrows) << "arrows alone change nothing";
    EXPECT_EQ(totalsBefore, totalsAfterArrows);
    EXPECT_TRUE(ticked) << "Space on the Send cell of row 2 ticks it";
    EXPECT_EQ((std::vector<bool>{ false, true, false }), Flags());
    // Only the 2000-byte entry is ticked: "2 K" and a count of 1.
    EXPECT_EQ("2 K|1", totalsAfterSpace);
    EXPECT_TRUE(sent) << "Enter on a check cell presses the default button, Send";
    EXPECT_TRUE(asked);
}

// Space and a click leave a Send cell with the same text: the dialog's own "TRUE" or "FALSE",
// never the grid's first-letter change ("YALSE", "NRUE").
TEST_F(SendFilesKeyboardTest, SpaceLeavesTheSendCellReadingAsAfterAClick)
{
    // Cells are addressed (column, row); column 1 is Send and row 1 is the first entry.
    AddEntry(1000, "Client Logs", "C:\\w\\a.log");
    AddEntry(2000, "Client Logs", "C:\\w\\b.log");
    std::vector<std::string> afterSpace, afterClick;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        FocusCancel(dialog);
        KeyUntil(dialog, VK_TAB, [&] { return GetFocus() == grid; });
        // The first Space acts on row 1, the current row after the Tab.
        KeyUntil(dialog, VK_SPACE, [&] { return IsTicked(grid, 1); });
        afterSpace.push_back(CellText(grid, 1, 1));
        KeyUntil(dialog, VK_SPACE, [&] { return !IsTicked(grid, 1); });
        afterSpace.push_back(CellText(grid, 1, 1));
        // The click path uses row 2, so it starts from an unticked cell just as the Space path did
        // on row 1.
        ClickCell(grid, 1, 2);
        afterClick.push_back(CellText(grid, 1, 2));
        ClickCell(grid, 2, 1);   // away, so that the next click on the cell counts
        ClickCell(grid, 1, 2);
        afterClick.push_back(CellText(grid, 1, 2));
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    SendFilesDialog();
    EXPECT_EQ((std::vector<std::string>{ "TRUE", "FALSE" }), afterSpace);
    EXPECT_EQ(afterClick, afterSpace);
}

TEST_F(SendFilesKeyboardTest, EscEndsTypingFirstAndThenCancels)
{
    AddEntry(1000, "Client Logs", "C:\\w\\a.log", true);
    bool typed = false, discarded = false, stayed = false, cancelled = false;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        FocusCancel(dialog);
        KeyUntil(dialog, VK_TAB, [&] { return GetFocus() == grid; });
        // Either case is accepted because the typed letter's case follows the keyboard's Caps Lock
        // state.
        typed = KeyUntil(dialog, 'X', [&] { return EditText(grid) == "x" || EditText(grid) == "X"; });
        discarded = KeyUntil(dialog, VK_ESCAPE, [&] { return EditText(grid).empty(); });
        // Read straight after the first Esc, before anything else is pumped.
        stayed = IsWindowVisible(dialog) != FALSE;
        cancelled = KeyUntil(dialog, VK_ESCAPE, [&] { return !IsWindowVisible(dialog); });
        if (!cancelled)
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(0, SendFilesDialog());
    EXPECT_TRUE(typed);
    EXPECT_TRUE(discarded) << "the first Esc ends the typing";
    EXPECT_TRUE(stayed) << "and leaves the dialog open";
    EXPECT_TRUE(cancelled) << "the second Esc is Cancel";
    // After Cancel the catalogue still holds the flag it started with.
    EXPECT_EQ((std::vector<bool>{ true }), Flags());
}

// WinEvents the grid raises, as a reader's hook sees them.
struct SeenEvent {
    // The event code, and the window, object id and child id it names, as passed to the hook.
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
};
// Global because a WinEvent callback has no context argument. It is cleared before each phase that
// reads it.
std::vector<SeenEvent> g_events;

// Out-of-context callbacks run on the hooking thread while it retrieves messages, so events arrive
// while PumpDialogUntil pumps.
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    g_events.push_back({ event, window, object, child });
}

// `role` and `state` stay 0 and `name` stays empty when the object gives no usable value.
struct CellReading {
    std::string name;
    LONG role = 0;
    LONG state = 0;
};

CellReading Read(IAccessible* object, LONG child)
{
    CellReading reading;
    VARIANT id;
    VariantInit(&id);
    // A VT_I4 child id; CHILDID_SELF reads the object itself.
    id.vt = VT_I4;
    id.lVal = child;
    BSTR name = nullptr;
    // get_accName can succeed with S_FALSE and no name; only S_OK with a string is copied. Text is
    // cut at 511 bytes.
    if (object->get_accName(id, &name) == S_OK && name) {
        char text[512] = "";
        WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text, nullptr, nullptr);
        reading.name = text;
        SysFreeString(name);
    }
    VARIANT value;
    // Roles or states that come back in any form other than VT_I4 are ignored.
    if (SUCCEEDED(object->get_accRole(id, &value)) && value.vt == VT_I4)
        reading.role = value.lVal;
    if (SUCCEEDED(object->get_accState(id, &value)) && value.vt == VT_I4)
        reading.state = value.lVal;
    return reading;
}

// The row object (child `row` + 1 of the grid's object; the header row is child 1).
IAccessible* RowObject(IAccessible* table, int row)
{
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    // Row 0 (the header) is child 1, and data row 1 is child 2.
    id.lVal = row + 1;
    IDispatch* dispatch = nullptr;
    IAccessible* result = nullptr;
    // A simple element yields no IDispatch; only a full child object is used. The caller releases
    // the returned object.
    if (table->get_accChild(id, &dispatch) == S_OK && dispatch) {
        // `result` stays null if the query fails, and the caller skips that row.
        dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&result));
        dispatch->Release();
    }
    return result;
}

TEST_F(SendFilesKeyboardTest, AReaderReadsTheRowsAndTicksAndHearsSpace)
{
    AddEntry(1000, "Client Logs", "C:\\w\\a.log", true);
    AddEntry(2000, "Crash Dumps", "C:\\w\\b.dmp");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    g_events.clear();
    // The range from EVENT_OBJECT_FOCUS to EVENT_OBJECT_VALUECHANGE includes
    // EVENT_OBJECT_STATECHANGE. The hook is limited to this process and thread.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, OnWinEvent,
                                         GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    HRESULT got = E_FAIL;
    long children = 0;
    LONG tableRole = 0;
    std::vector<CellReading> fileCells, sendCells;
    CellReading headerSend;
    bool heard = false;
    CellReading heardCell;
    HWND gridWindow = nullptr;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = gridWindow = GridOf(dialog);
        IAccessible* table = nullptr;
        // OBJID_CLIENT is a negative LONG, hence the cast.
        got = AccessibleObjectFromWindow(grid, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&table));
        // Cancels so the dialog returns; the assertion on `got` then reports the failure.
        if (FAILED(got) || !table) {
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        table->get_accChildCount(&children);
        tableRole = Read(table, CHILDID_SELF).role;
        // Rows 0 to 2 are the header and both entries. Column 1 is Send and column 4 the file
        // name.
        for (int row = 0; row <= 2; ++row) {
            IAccessible* rowObject = RowObject(table, row);
            if (!rowObject)
                continue;
            if (row == 0) {
                headerSend = Read(rowObject, 1);
            } else {
                sendCells.push_back(Read(rowObject, 1));
                fileCells.push_back(Read(rowObject, 4));
            }
            rowObject->Release();
        }
        // Space on row 2's Send cell, from the keyboard.
        FocusCancel(dialog);
        KeyUntil(dialog, VK_TAB, [&] { return GetFocus() == grid; });
        KeyUntil(dialog, VK_DOWN, [&] { return CurrentRow(grid) == 2; });
        // Dropped here so the focus events from the Tab and Down do not count as the Space's.
        g_events.clear();
        heard = KeyUntil(dialog, VK_SPACE, [&] {
            for (const SeenEvent& seen : g_events) {
                if (seen.event == EVENT_OBJECT_STATECHANGE && seen.window == grid)
                    return true;
            }
            return false;
        });
        // Reads only the first state change the grid raised.
        for (const SeenEvent& seen : g_events) {
            if (seen.event != EVENT_OBJECT_STATECHANGE || seen.window != grid)
                continue;
            // As a reader does: the object and child the event names.
            IAccessible* source = nullptr;
            VARIANT child;
            VariantInit(&child);
            if (AccessibleObjectFromEvent(seen.window, static_cast<DWORD>(seen.object), static_cast<DWORD>(seen.child),
                                          &source, &child) == S_OK && source) {
                // When the event resolves to a full object rather than a VT_I4 child, the object
                // itself is read.
                heardCell = Read(source, child.vt == VT_I4 ? child.lVal : CHILDID_SELF);
                source->Release();
            }
            break;
        }
        table->Release();
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(0, SendFilesDialog());
    UnhookWinEvent(hook);
    CoUninitialize();
    ASSERT_EQ(S_OK, got);
    // The grid's child count includes the header row.
    EXPECT_EQ(3, children) << "the header row and two rows";
    EXPECT_EQ(ROLE_SYSTEM_TABLE, tableRole);
    EXPECT_EQ("Send", headerSend.name);
    EXPECT_EQ(ROLE_SYSTEM_COLUMNHEADER, headerSend.role);
    ASSERT_EQ(2u, fileCells.size());
    EXPECT_EQ("a.log", fileCells[0].name);
    EXPECT_EQ("b.dmp", fileCells[1].name);
    EXPECT_EQ(ROLE_SYSTEM_CELL, fileCells[0].role);
    EXPECT_TRUE(fileCells[0].state & STATE_SYSTEM_READONLY);
    ASSERT_EQ(2u, sendCells.size());
    EXPECT_EQ(ROLE_SYSTEM_CHECKBUTTON, sendCells[0].role);
    EXPECT_TRUE(sendCells[0].state & STATE_SYSTEM_CHECKED) << "a.log is ticked";
    EXPECT_FALSE(sendCells[1].state & STATE_SYSTEM_CHECKED) << "b.dmp is not";
    EXPECT_FALSE(sendCells[1].state & STATE_SYSTEM_READONLY);
    EXPECT_TRUE(heard) << "Space raised EVENT_OBJECT_STATECHANGE";
    EXPECT_EQ("Send", heardCell.name);
    EXPECT_EQ(ROLE_SYSTEM_CHECKBUTTON, heardCell.role);
    EXPECT_TRUE(heardCell.state & STATE_SYSTEM_CHECKED) << "the event names the cell just ticked";
    // Focused as well, because Space acts on the current cell.
    EXPECT_TRUE(heardCell.state & STATE_SYSTEM_FOCUSED);
    EXPECT_EQ((std::vector<bool>{ true, true }), Flags());
}

} // namespace
