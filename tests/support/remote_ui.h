// Driving a program's windows from another process, as the end-to-end tests, the run script
// and the benchmarks do with the real Supportal.exe: starting it, finding its dialogs by
// caption, pressing buttons, reading and typing texts (messages the system carries between
// processes), and messages that carry pointers (the grid's, the calendar's) through memory
// allocated inside the program's process. Needs no test framework.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A visible dialog (class "#32770") captioned exactly `caption`, of the process `processId`
// (0: any process), that has a child with id `withControl` (0: any). Null when there is none.
HWND FindProcessDialog(DWORD processId, const std::string& caption, int withControl = 0);

// Waits up to `timeoutMs` for such a dialog other than `previous` (and, once found, for it to
// finish painting). Null on timeout.
HWND WaitForProcessDialog(DWORD processId, const std::string& caption, int withControl = 0,
                          DWORD timeoutMs = 30000, HWND previous = nullptr);

// Waits until `condition` holds (asking again at least every 10 ms, dispatching this thread's
// messages meanwhile).
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return condition();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Clicks button `id` of `dialog` as the button itself reports a click (posted).
void PostButton(HWND dialog, int id);

// The text of a window of any process (WM_GETTEXT), empty when it does not answer.
std::string RemoteText(HWND window);
// Sets it (WM_SETTEXT); false when the window does not answer.
bool SetRemoteText(HWND window, const std::string& text);

// The text of a message box: its message, not its caption.
std::string RemoteMessageBoxText(HWND box);

// Memory inside the process that owns a window, for messages that carry pointers.
class RemoteBuffer {
public:
    RemoteBuffer(HWND window, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool valid() const { return m_address != nullptr; }
    // The address as the other process sees it, at `offset`.
    LPARAM at(size_t offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char*>(m_address) + offset); }
    bool Write(const void* data, size_t size, size_t offset = 0);
    bool Read(void* data, size_t size, size_t offset = 0) const;

private:
    HANDLE m_process = nullptr;
    void* m_address = nullptr;
    size_t m_size = 0;
};

// The grid control of another process.
int RemoteGridRows(HWND grid);
std::string RemoteGridText(HWND grid, int column, int row);
// The first data row whose cell in `column` reads `text`; 0 when there is none.
int FindRemoteGridRow(HWND grid, int column, const std::string& text);
// A left click (button down and up, sent) in the middle of the cell, scrolled into view
// first. False when the cell is not shown.
bool ClickRemoteGridCell(HWND grid, int column, int row);

// Selects the days `first` to `last` in a month calendar of another process.
bool SetRemoteCalendarRange(HWND calendar, const SYSTEMTIME& first, const SYSTEMTIME& last);

// In an open-file dialog of another process: types `text` into the file name box (a folder
// to go to, one name, or several names in quotes) and presses Open. Returns once Open is
// pressed, not handled; false when there is no file name box.
bool TypeIntoOpenDialog(HWND dialog, const std::string& text);

// A program started for driving: ended by force if it is still running at the end of scope.
class DrivenProgram {
public:
    // Starts `program` with the command-line `arguments`, in `folder`; `environment` entries
    // ("NAME=value") are added to this process's environment for it.
    DrivenProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                  const std::vector<std::string>& environment = std::vector<std::string>());
    ~DrivenProgram();
    DrivenProgram(const DrivenProgram&) = delete;
    DrivenProgram& operator=(const DrivenProgram&) = delete;

    bool started() const { return m_started; }
    DWORD processId() const { return m_process.dwProcessId; }
    bool IsRunning() const;
    // Waits for the program to end; false when it still runs after `timeoutMs`.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr) const;

    HWND FindDialog(const std::string& caption, int withControl = 0) const
    {
        return FindProcessDialog(m_process.dwProcessId, caption, withControl);
    }
    HWND WaitForDialog(const std::string& caption, int withControl = 0, DWORD timeoutMs = 30000,
                       HWND previous = nullptr) const
    {
        return WaitForProcessDialog(m_process.dwProcessId, caption, withControl, timeoutMs, previous);
    }

private:
    bool m_started = false;
    PROCESS_INFORMATION m_process = {};
};
