// The checkup dialog on real windows: rows answered off the dialog's thread, a hanging check cut
// off at its bound while the others answer and the dialog keeps answering, a failing one
// "Could not check" with the system's words, Copy, Repair that runs the row's tool and checks
// the row again, and the rows reached from the keyboard and by a screen reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <string>
#include <vector>

#include "checkup_dialog.h"
#include "cookie_repair.h"
#include "environment.h"
#include "grid.h"
#include "modal_driver.h"
#include "resource.h"
#include "windows_error.h"

namespace {

// The window text that each OnDialog call below waits for; the tests take it to be the checkup
// dialog's exact title.
const char kCaption[] = "Duvozo Zurorar Idirova - Check This Computer";

// Once for the test program: the program's instance and the grid window class, as start-up
// makes them.
class ProgramSetUp : public ::testing::Environment {
public:
    // Runs before the first test, so the grid window class exists when a dialog creates its grid;
    // the instance is stored first because registration is given it.
    void SetUp() override
    {
        g_hInstance = GetModuleHandleA(nullptr);
        RegisterGridClass(g_hInstance);
    }
    // Unregisters with the same instance that SetUp registered with, after the last test.
    void TearDown() override { UnregisterGridClass(g_hInstance); }
};

// Registered from a namespace-scope initializer, so it is in place before the tests run; gtest
// takes ownership of the environment and deletes it.
const ::testing::Environment* const kProgramSetUp = ::testing::AddGlobalTestEnvironment(new ProgramSetUp);

// Dispatches this thread's messages as a dialog's modal loop does (the dialog manager first)
// until `done` holds; false when it does not within 20 seconds.
bool PumpDialogUntil(HWND dialog, const std::function<bool()>& done)
{
    // The elapsed time is computed in unsigned DWORD arithmetic, so it stays right across a
    // GetTickCount wrap.
    const DWORD start = GetTickCount();
    // `done` is checked before any pumping, so a condition that already holds returns true at
    // once.
    while (!done()) {
        if (GetTickCount() - start > 20000)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Once the dialog is gone, IsDialogMessage is skipped and every message goes through
            // plain dispatch. While the dialog lives, Tab, arrows and Space go to the dialog
            // manager, which the keyboard test depends on.
            if (!IsWindow(dialog) || !IsDialogMessageA(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        // Sleeps up to 10 ms but wakes early on new input, so the loop neither spins nor lags; the
        // 20 s bound is checked only between rounds.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void SendKeyInput(WORD key)
{
    // A key-down (zero flags) and then a key-up. SendInput feeds the foreground window's queue,
    // which is why the keyboard test brings the dialog to the front first.
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof input[0]);
}

HWND GridOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_CHECKUP_GRID);
}

std::string Cell(HWND grid, int column, int row)
{
    // One more byte than the grid copies, for the terminator. It starts empty, so untouched text
    // reads as "".
    char text[GRID_TEXT_COPY_MAX + 1] = "";
    // Column first, then row; data rows start at 1.
    GridCellRef ref = { column, row };
    SendMessageA(grid, GRID_GET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(text));
    return text;
}

// Columns: the check, its state, the repair, the finding.
std::vector<std::string> Row(HWND grid, int row)
{
    // For example, row 1 of the first test reads {"Quick", "OK", "", "Fine."}.
    return {Cell(grid, 1, row), Cell(grid, 2, row), Cell(grid, 3, row), Cell(grid, 4, row)};
}

bool AllAnswered(HWND dialog, int rows)
{
    // A row counts as answered once its state cell is anything other than "Checking...", and that
    // includes "Could not check".
    for (int row = 1; row <= rows; ++row) {
        if (Cell(GridOf(dialog), 2, row) == "Checking...")
            return false;
    }
    return true;
}

std::string ClipboardText()
{
    std::string text;
    // A marker text instead of "" makes a failed open show up in the comparison, not pass as an
    // empty copy.
    if (!OpenClipboard(nullptr))
        return "(clipboard not opened)";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

std::string Trimmed(std::string text)
{
    // Removes trailing spaces, CR and LF, so a system message text that ends in a line break
    // compares equal to the dialog's finding.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

class CheckupDialogTest : public ::testing::Test {
protected:
    // Each handler given to OnDialog is called with the dialog's window while ShowCheckupDialog
    // runs, and the test drives the dialog from there.
    ModalDriver m_driver;
};

TEST_F(CheckupDialogTest, AHangingCheckIsCutOffAtItsBoundWhileTheOthersAnswerAndCopyGivesTheList)
{
    // Manual-reset and unset at first: once set, it stays signalled for every waiter, including
    // late ones.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(release);
    // Held until the dialog has been seen answering while it waits.
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(held);
    // The third field is the bound in milliseconds (500 gives "did not finish within 500 ms"). The
    // fourth is the tool id handed to the RepairRunner; 0 goes with an empty repair cell.
    const std::vector<CheckDefinition> checks = {
        {"Quick", [] { return CheckResult{CheckState::Ok, "Fine."}; }, 10000, 0},
        {"Hangs", [release] {
             // It waits up to 60 s, far past its 500 ms bound, and `release` is set only after the
             // dialog has returned, so this row has to be cut off.
             WaitForSingleObject(release, 60000);
             return CheckResult{CheckState::Ok, "Too late."};
         }, 500, 0},
        {"Fails", []() -> CheckResult {
             // The last error is set before the throw because the expected finding ends with the
             // system text for ERROR_ACCESS_DENIED.
             SetLastError(ERROR_ACCESS_DENIED);
             throw CWindowsError("Reading the thing");
         }, 10000, 0},
        {"Slow but in time", [held] {
             // Blocked until the handler has probed the dialog, so row 4 is still "Checking..."
             // during the probe. Its 60 s bound lets it answer afterwards.
             WaitForSingleObject(held, 60000);
             return CheckResult{CheckState::TooLittleSpace, "C: has 1.0 MB free."};
         }, 60000, 0},
    };
    bool answered = false;
    bool respondedWhileHanging = false;
    std::vector<std::vector<std::string>> rows;
    std::string header, copied;
    m_driver.OnDialog(kCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        // While checks hold their threads, the dialog answers at once.
        DWORD_PTR result = 0;
        // A nonzero return means WM_NULL was answered within 1000 ms. Together with row 4 still
        // pending, this shows the dialog answering while checks are unfinished.
        respondedWhileHanging = SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0
                                && Cell(grid, 2, 4) == "Checking...";
        // Set only after the probe, so the probe sees a row that is still waiting.
        SetEvent(held);
        // False when the four rows have not all answered within 20 s; asserted after the dialog
        // returns.
        answered = PumpDialogUntil(dialog, [&] { return AllAnswered(dialog, 4); });
        for (int row = 1; row <= 4; ++row)
            rows.push_back(Row(grid, row));
        header = WindowText(GetDlgItem(dialog, IDC_CHECKUP_HEADER));
        // The low word of wParam carries the command id and the high word is 0, as for a button
        // click.
        SendMessageA(dialog, WM_COMMAND, IDC_CHECKUP_COPY, 0);
        copied = ClipboardText();
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const std::string text = ShowCheckupDialog(nullptr, checks, nullptr);
    // The hanging check can end only after the dialog has returned. `held` is set again in case
    // the handler never ran.
    SetEvent(release);
    SetEvent(held);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(respondedWhileHanging);
    const std::string timeout = "The check did not finish within 500 ms: " + Trimmed(SystemErrorText(ERROR_TIMEOUT));
    const std::string denied = "Reading the thing: " + Trimmed(SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ((std::vector<std::string>{"Quick", "OK", "", "Fine."}), rows[0]);
    EXPECT_EQ((std::vector<std::string>{"Hangs", "Could not check", "", timeout}), rows[1]);
    EXPECT_EQ((std::vector<std::string>{"Fails", "Could not check", "", denied}), rows[2]);
    EXPECT_EQ((std::vector<std::string>{"Slow but in time", "Too little space", "", "C: has 1.0 MB free."}), rows[3]);
    EXPECT_EQ("Every check has answered. Choose a row that needs repair and press Repair...", header);
    // Copy gives one "name: state - finding" line per row, each ending in CRLF (the last one too),
    // with no repair column.
    const std::string list = "Quick: OK - Fine.\r\nHangs: Could not check - " + timeout + "\r\nFails: Could not check - "
                             + denied + "\r\nSlow but in time: Too little space - C: has 1.0 MB free.\r\n";
    EXPECT_EQ(list, copied);
    // ShowCheckupDialog returns the same text that Copy puts on the clipboard.
    EXPECT_EQ(list, text) << "the entry gives what Copy gives";
    CloseHandle(release);
    CloseHandle(held);
}

TEST_F(CheckupDialogTest, ClosedBeforeAnyAnswerGivesNoText)
{
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const std::vector<CheckDefinition> checks = {
        {"Hangs", [release] {
             WaitForSingleObject(release, 60000);
             return CheckResult{CheckState::Ok, ""};
         }, 60000, 0},
    };
    std::string state;
    m_driver.OnDialog(kCaption, [&](HWND dialog) {
        // Read at once, before the check's 60 s bound, so the only row is still pending.
        state = Cell(GridOf(dialog), 2, 1);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // Closed before any row answered: no line, so the returned text is empty.
    EXPECT_EQ("", ShowCheckupDialog(nullptr, checks, nullptr));
    SetEvent(release);
    EXPECT_EQ("Checking...", state);
    CloseHandle(release);
}

class CheckupRepairTest : public CheckupDialogTest {
protected:
    // Clearing the history key before and after each test leaves the planted site as the only
    // entry.
    CheckupRepairTest() { RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY); }
    ~CheckupRepairTest() override { RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY); }
};

// The cookie row with a blocked vendor decision: Repair runs the row's tool (here the cookie
// repair itself, as the shell's runner would after its refusals), the row is asked again and
// turns "OK"; a tool that is refused leaves the row as it was, asked again.
TEST_F(CheckupRepairTest, RepairRunsTheRowsToolAndTheRowTurnsOk)
{
    HKEY key = nullptr;
    // This value comes back in the finding as "decision 2".
    const DWORD block = 2;
    // A subkey per site under the history key, whose default (unnamed) value holds the DWORD
    // decision.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, P3P_HISTORY_KEY "\\velmora.example", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&block), sizeof block);
    RegCloseKey(key);
    const std::vector<CheckDefinition> checks = {
        {"Information", [] { return CheckResult{CheckState::Ok, "Nothing to do."}; }, 10000, 0},
        {"Cookie decisions", CheckCookieDecisions, 10000, IDC_REPAIR_COOKIES},
    };
    std::vector<int> toolsRun;
    bool refuse = true;
    // Records every tool id it is given. Only once `refuse` is cleared does it run the cookie
    // repair, so the first Repair press changes nothing.
    const RepairRunner runner = [&](HWND owner, int tool) {
        toolsRun.push_back(tool);
        EXPECT_FALSE(IsWindowEnabled(owner)) << "the dialog waits while the tool runs";
        if (!refuse)
            RepairIeCookies();
    };
    std::vector<std::string> before, refused, after;
    bool repairOnInformation = true, repairOnCookies = false, repairAfter = true;
    m_driver.OnDialog(kCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        HWND repair = GetDlgItem(dialog, IDC_CHECKUP_REPAIR);
        PumpDialogUntil(dialog, [&] { return AllAnswered(dialog, 2); });
        // {column, row}: `first` is on the Information row and `second` on the cookie row.
        GridCellRef first = { 1, 1 }, second = { 1, 2 };
        SendMessageA(grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&first), GRID_REASON_KEYBOARD);
        // Repair is expected to be disabled on a row without a tool, enabled on the row needing
        // repair, and disabled again once that row reads OK.
        repairOnInformation = IsWindowEnabled(repair) != FALSE;
        SendMessageA(grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&second), GRID_REASON_KEYBOARD);
        repairOnCookies = IsWindowEnabled(repair) != FALSE;
        before = Row(grid, 2);
        SendMessageA(dialog, WM_COMMAND, IDC_CHECKUP_REPAIR, 0);
        // After each press the test waits for every row to answer again before it reads the cookie
        // row.
        PumpDialogUntil(dialog, [&] { return AllAnswered(dialog, 2); });
        refused = Row(grid, 2);
        refuse = false;
        SendMessageA(dialog, WM_COMMAND, IDC_CHECKUP_REPAIR, 0);
        PumpDialogUntil(dialog, [&] { return AllAnswered(dialog, 2); });
        after = Row(grid, 2);
        repairAfter = IsWindowEnabled(repair) != FALSE;
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const std::string text = ShowCheckupDialog(nullptr, checks, runner);
    const std::string blocked = "Cookies of the vendor's sites are not all accepted: velmora.example: decision 2; "
                                "zirdeposit.example: no entry.";
    EXPECT_FALSE(repairOnInformation);
    EXPECT_TRUE(repairOnCookies);
    EXPECT_EQ((std::vector<std::string>{"Cookie decisions", "Needs repair", "Repair...", blocked}), before);
    EXPECT_EQ(before, refused);
    EXPECT_EQ((std::vector<std::string>{"Cookie decisions", "OK", "", "Cookies of the vendor's sites are accepted."}), after);
    EXPECT_FALSE(repairAfter);
    // The refused press ran the tool too, so it is recorded twice.
    EXPECT_EQ((std::vector<int>{IDC_REPAIR_COOKIES, IDC_REPAIR_COOKIES}), toolsRun);
    // The returned text reflects the row's state after the repair.
    EXPECT_EQ("Information: OK - Nothing to do.\r\nCookie decisions: OK - Cookies of the vendor's sites are accepted.\r\n", text);
}

struct CellReading {
    std::string name;
    // Stays 0 when no VT_I4 role comes back.
    LONG role = 0;
};

CellReading Read(IAccessible* object, LONG child)
{
    CellReading reading;
    VARIANT id;
    // Child ids 1 to 4 address the row object's four cells.
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    BSTR name = nullptr;
    // Only an S_OK answer with a non-null name is copied; the caller owns the BSTR and frees it
    // here.
    if (object->get_accName(id, &name) == S_OK && name) {
        char text[1024] = "";
        WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text, nullptr, nullptr);
        reading.name = text;
        SysFreeString(name);
    }
    VARIANT value;
    if (SUCCEEDED(object->get_accRole(id, &value)) && value.vt == VT_I4)
        reading.role = value.lVal;
    return reading;
}

IAccessible* RowObject(IAccessible* table, int row)
{
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    // Child ids start at 1, so header row 0 is child 1 and data row 2 is child 3.
    id.lVal = row + 1;
    IDispatch* dispatch = nullptr;
    IAccessible* result = nullptr;
    if (table->get_accChild(id, &dispatch) == S_OK && dispatch) {
        // `result` stays null if the interface is refused. The dispatch is released either way,
        // and the caller releases `result`.
        dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&result));
        dispatch->Release();
    }
    return result;
}

// Real keys through the dialog manager: Tab reaches the grid, Down moves to the row that needs
// repair, Tab reaches Repair... and Space presses it. A reader reads every cell of the rows.
TEST_F(CheckupDialogTest, KeyboardAndScreenReaderReachTheRows)
{
    const std::vector<CheckDefinition> checks = {
        {"First", [] { return CheckResult{CheckState::Ok, "Fine."}; }, 10000, 0},
        {"Second", [] { return CheckResult{CheckState::NeedsRepair, "Broken."}; }, 10000, 42},
    };
    std::vector<int> toolsRun;
    const RepairRunner runner = [&](HWND, int tool) { toolsRun.push_back(tool); };
    // Gives this thread a COM apartment for the accessibility calls; it is undone after the dialog
    // returns.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool gridFocused = false, onSecond = false, repairFocused = false, pressed = false;
    HRESULT got = E_FAIL;
    std::vector<CellReading> header, second;
    m_driver.OnDialog(kCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        PumpDialogUntil(dialog, [&] { return AllAnswered(dialog, 2); });
        SetForegroundWindow(dialog);
        // lParam TRUE makes wParam the handle of the control to focus. Starting from Cancel, one
        // Tab is expected to land on the grid.
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDCANCEL)), TRUE);
        PumpDialogUntil(dialog, [&] { return GetFocus() == GetDlgItem(dialog, IDCANCEL); });
        SendKeyInput(VK_TAB);
        gridFocused = PumpDialogUntil(dialog, [&] { return GetFocus() == grid; });
        SendKeyInput(VK_DOWN);
        // Down is expected to move to row 2, the row whose tool is 42.
        onSecond = PumpDialogUntil(dialog, [&] { return SendMessageA(grid, GRID_GET_CURRENT_ROW, 0, 0) == 2; });
        SendKeyInput(VK_TAB);
        repairFocused = PumpDialogUntil(dialog, [&] { return GetFocus() == GetDlgItem(dialog, IDC_CHECKUP_REPAIR); });
        SendKeyInput(VK_SPACE);
        // Waits both for the runner to be called and for the row to answer again.
        pressed = PumpDialogUntil(dialog, [&] { return !toolsRun.empty() && AllAnswered(dialog, 2); });

        IAccessible* table = nullptr;
        // The grid's client object is the table, and its children are the rows.
        got = AccessibleObjectFromWindow(grid, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&table));
        if (SUCCEEDED(got) && table) {
            // Row 0 is the header, row 2 the second check.
            for (int row : {0, 2}) {
                if (IAccessible* rowObject = RowObject(table, row)) {
                    for (LONG column = 1; column <= 4; ++column)
                        (row == 0 ? header : second).push_back(Read(rowObject, column));
                    rowObject->Release();
                }
            }
            table->Release();
        }
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ShowCheckupDialog(nullptr, checks, runner);
    CoUninitialize();
    EXPECT_TRUE(gridFocused);
    EXPECT_TRUE(onSecond);
    EXPECT_TRUE(repairFocused);
    EXPECT_TRUE(pressed);
    // One Space press ran tool 42 exactly once.
    EXPECT_EQ(std::vector<int>{42}, toolsRun);
    ASSERT_EQ(S_OK, got);
    ASSERT_EQ(4u, header.size());
    ASSERT_EQ(4u, second.size());
    const char* const headers[] = {"Check", "State", "Repair", "Finding"};
    const char* const cells[] = {"Second", "Needs repair", "Repair...", "Broken."};
    for (size_t column = 0; column < 4; ++column) {
        EXPECT_EQ(headers[column], header[column].name);
        // Header cells carry the column-header role and data cells the cell role; the Repair
        // cell's name is its button text.
        EXPECT_EQ(ROLE_SYSTEM_COLUMNHEADER, header[column].role);
        EXPECT_EQ(cells[column], second[column].name);
        EXPECT_EQ(ROLE_SYSTEM_CELL, second[column].role);
    }
}

} // namespace
