// Windows of another process. Texts travel with WM_GETTEXT and WM_SETTEXT, which the system
// copies between processes; pointers of the grid's and the calendar's messages must point
// into the other process, so those messages go through a RemoteBuffer.
#include "remote_ui.h"

#include <commctrl.h>

#include "grid.h"

namespace {

// How long a window may take to answer one message before it counts as not answering.
const UINT kAnswerMs = 5000;
// cmb13, the open-file dialog's file name box.
const int kFileNameBox = 0x47C;

// What MatchDialog looks for: a process of 0 matches any process, a control of 0 requires none,
// and previous is a window to pass over.
struct DialogSearch {
    DWORD processId;
    const std::string* caption;
    int withControl;
    HWND previous;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM param)
{
    DialogSearch* search = reinterpret_cast<DialogSearch*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[32];
    // A visible window of the dialog class with exactly this caption, read through RemoteText so
    // that it works across processes.
    if (window != search->previous && (search->processId == 0 || processId == search->processId)
        && IsWindowVisible(window) && GetClassNameA(window, className, sizeof className)
        && lstrcmpA(className, "#32770") == 0 && RemoteText(window) == *search->caption
        && (search->withControl == 0 || GetDlgItem(window, search->withControl))) {
        search->found = window;
        // Returning FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

HWND SearchDialog(DWORD processId, const std::string& caption, int withControl, HWND previous)
{
    // found stays null when no top-level window matches.
    DialogSearch search = { processId, &caption, withControl, previous, nullptr };
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK FindBoxMessage(HWND child, LPARAM param)
{
    char className[32];
    GetClassNameA(child, className, sizeof className);
    // The message is the first Static child with text that is not an icon, whatever its control
    // ID.
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
        std::string text = RemoteText(child);
        if (!text.empty()) {
            *reinterpret_cast<std::string*>(param) = text;
            return FALSE;
        }
    }
    return TRUE;
}

bool RemoteCellRect(HWND grid, int column, int row, RECT* rect)
{
    // One buffer in the grid's process holds the cell reference followed by room for the
    // rectangle; wParam points to the first, lParam to the second.
    RemoteBuffer buffer(grid, sizeof(GridCellRef) + sizeof(RECT));
    const GridCellRef ref = { column, row };
    if (!buffer.valid() || !buffer.Write(&ref, sizeof ref))
        return false;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(grid, GRID_GET_CELL_RECT, static_cast<WPARAM>(buffer.at()), buffer.at(sizeof ref),
                             SMTO_ABORTIFHUNG, kAnswerMs, &answer))
        return false;
    // The grid has written the rectangle just after the reference.
    return buffer.Read(rect, sizeof *rect, sizeof ref);
}

} // namespace

HWND FindProcessDialog(DWORD processId, const std::string& caption, int withControl)
{
    // Takes the first match in EnumWindows' order, without waiting.
    return SearchDialog(processId, caption, withControl, nullptr);
}

HWND WaitForProcessDialog(DWORD processId, const std::string& caption, int withControl, DWORD timeoutMs,
                          HWND previous)
{
    HWND found = nullptr;
    WaitFor([&] {
        // previous lets a caller wait for a new dialog with a caption it has already seen.
        found = SearchDialog(processId, caption, withControl, previous);
        return found != nullptr;
    }, timeoutMs);
    if (found) {
        // Let it finish painting: a message it answers comes after its first paint messages.
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &answer);
    }
    return found;
}

void PostButton(HWND dialog, int id)
{
    // lParam is the button's handle, or null when the dialog has no control with that ID.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string RemoteText(HWND window)
{
    DWORD_PTR length = 0;
    // A null window, or one that does not answer within kAnswerMs, reads as empty text.
    if (!window || !SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &length))
        return std::string();
    // One extra byte for the terminator that WM_GETTEXT writes.
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             kAnswerMs, &copied))
        return std::string();
    // copied excludes the terminator; should it reach the buffer size, the last byte is dropped
    // anyway. A length of 5 gives a 6-byte buffer and copied 5, so 5 characters remain.
    text.resize(copied < text.size() ? copied : text.size() - 1);
    return text;
}

bool SetRemoteText(HWND window, const std::string& text)
{
    DWORD_PTR answer = 0;
    // True when the window answered in time, whatever WM_SETTEXT itself returned.
    return window && SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                         SMTO_ABORTIFHUNG, kAnswerMs, &answer);
}

std::string RemoteMessageBoxText(HWND box)
{
    std::string text;
    EnumChildWindows(box, FindBoxMessage, reinterpret_cast<LPARAM>(&text));
    return text;
}

RemoteBuffer::RemoteBuffer(HWND window, size_t size) : m_size(size)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Only memory rights are requested, and without a process handle no memory is allocated in it.
    m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (m_process)
        m_address = VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteBuffer::~RemoteBuffer()
{
    if (m_address)
        VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    if (m_process)
        CloseHandle(m_process);
}

bool RemoteBuffer::Write(const void* data, size_t size, size_t offset)
{
    SIZE_T written = 0;
    // Refuses any range that runs past the allocated size, and any partial copy.
    return m_address && offset + size <= m_size
        && WriteProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, size, &written)
        && written == size;
}

bool RemoteBuffer::Read(void* data, size_t size, size_t offset) const
{
    SIZE_T read = 0;
    return m_address && offset + size <= m_size
        && ReadProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, size, &read) && read == size;
}

int RemoteGridRows(HWND grid)
{
    DWORD_PTR rows = 0;
    // 0 when the grid does not answer, the same as an empty grid.
    if (!SendMessageTimeoutA(grid, GRID_GET_ROWS, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &rows))
        return 0;
    return static_cast<int>(rows);
}

std::string RemoteGridText(HWND grid, int column, int row)
{
    // Room for the reference, then the longest text the grid copies plus its terminator.
    RemoteBuffer buffer(grid, sizeof(GridCellRef) + GRID_TEXT_COPY_MAX + 1);
    const GridCellRef ref = { column, row };
    if (!buffer.valid() || !buffer.Write(&ref, sizeof ref))
        return std::string();
    DWORD_PTR answer = 0;
    // The grid answers 0 on success; any other answer gives empty text.
    if (!SendMessageTimeoutA(grid, GRID_GET_CELL_TEXT, static_cast<WPARAM>(buffer.at()), buffer.at(sizeof ref),
                             SMTO_ABORTIFHUNG, kAnswerMs, &answer)
        || static_cast<LRESULT>(answer) != 0)
        return std::string();
    char text[GRID_TEXT_COPY_MAX + 1] = "";
    buffer.Read(text, sizeof text, sizeof ref);
    // Terminated here even if the read failed or the grid filled every byte.
    text[GRID_TEXT_COPY_MAX] = '\0';
    return text;
}

int FindRemoteGridRow(HWND grid, int column, const std::string& text)
{
    const int rows = RemoteGridRows(grid);
    // Rows are counted from 1, so 0 means no row holds the text. Each row costs one remote round
    // trip.
    for (int row = 1; row <= rows; ++row) {
        if (RemoteGridText(grid, column, row) == text)
            return row;
    }
    return 0;
}

bool ClickRemoteGridCell(HWND grid, int column, int row)
{
    RECT client = {};
    GetClientRect(grid, &client);
    RECT cell = {};
    if (!RemoteCellRect(grid, column, row, &cell))
        return false;
    // A cell not wholly inside the client area is scrolled into view by making its row the top
    // one, from column 1, and then measured again.
    if (cell.top < client.top || cell.bottom > client.bottom || cell.left < client.left || cell.right > client.right) {
        RemoteBuffer buffer(grid, sizeof(GridCellRef));
        const GridCellRef top = { 1, row };
        DWORD_PTR answer = 0;
        if (!buffer.Write(&top, sizeof top)
            || !SendMessageTimeoutA(grid, GRID_SET_TOP_LEFT, static_cast<WPARAM>(buffer.at()), 0, SMTO_ABORTIFHUNG,
                                    kAnswerMs, &answer)
            || !RemoteCellRect(grid, column, row, &cell))
            return false;
    }
    const int x = (cell.left + cell.right) / 2;
    const int y = (cell.top + cell.bottom) / 2;
    // The click goes to the cell's centre, which must lie inside the client area even after
    // scrolling.
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
        return false;
    // Sent, not posted: the grid's thread answers sent messages before it takes posted ones, so
    // a message sent after posted clicks could come back before the clicks were handled.
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kAnswerMs, &answer)
        && SendMessageTimeoutA(grid, WM_LBUTTONUP, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kAnswerMs, &answer);
}

bool SetRemoteCalendarRange(HWND calendar, const SYSTEMTIME& first, const SYSTEMTIME& last)
{
    // MCM_SETSELRANGE takes both dates as one array, so they are copied together into the
    // calendar's process; a zero answer means the range was refused.
    const SYSTEMTIME range[2] = { first, last };
    RemoteBuffer buffer(calendar, sizeof range);
    DWORD_PTR answer = 0;
    return buffer.Write(range, sizeof range)
        && SendMessageTimeoutA(calendar, MCM_SETSELRANGE, 0, buffer.at(), SMTO_ABORTIFHUNG, kAnswerMs, &answer)
        && answer != 0;
}

bool TypeIntoOpenDialog(HWND dialog, const std::string& text)
{
    // The dialog is visible a moment before its controls are all made.
    HWND box = nullptr;
    // Stops waiting early if the dialog disappears, and box stays null then.
    WaitFor([&] { return (box = GetDlgItem(dialog, kFileNameBox)) != nullptr || !IsWindow(dialog); }, 5000);
    if (!box || !SetRemoteText(box, text))
        return false;
    // Posted: Open may close the dialog, or show a message box of its own. What it did is for
    // the caller to wait for.
    PostButton(dialog, IDOK);
    return true;
}

DrivenProgram::DrivenProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                             const std::vector<std::string>& environment)
{
    // The environment block: this process's, with the given entries replacing theirs.
    std::string block;
    // An empty list passes a null block, so the child inherits this process's environment
    // unchanged.
    if (!environment.empty()) {
        char* strings = GetEnvironmentStringsA();
        for (const char* entry = strings; entry && *entry; entry += lstrlenA(entry) + 1) {
            const std::string text = entry;
            bool replaced = false;
            for (const std::string& own : environment) {
                const size_t equals = own.find('=');
                // Names are compared up to and including '=', without regard to case, so PATH=
                // does not match PATHEXT=. The search for '=' starts at 1 because the drive folder
                // entries begin with '='.
                if (lstrcmpiA(text.substr(0, text.find('=', 1) + 1).c_str(), own.substr(0, equals + 1).c_str()) == 0)
                    replaced = true;
            }
            if (!replaced)
                block += text + '\0';
        }
        FreeEnvironmentStringsA(strings);
        // The given entries follow at the end, and the extra NUL closes the block.
        for (const std::string& own : environment)
            block += own + '\0';
        block += '\0';
    }
    // The program is quoted so that a path with blanks stays one argument; the command line is
    // passed as a writable buffer, as CreateProcessA requires.
    std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // An empty folder makes the child start in this process's current directory.
    m_started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                               block.empty() ? nullptr : &block[0], folder.empty() ? nullptr : folder.c_str(),
                               &startup, &m_process) != FALSE;
}

DrivenProgram::~DrivenProgram()
{
    if (!m_started)
        return;
    // A program still running when its owner goes is terminated with exit code 1 and given up to 5
    // seconds to end.
    if (IsRunning()) {
        TerminateProcess(m_process.hProcess, 1);
        WaitForSingleObject(m_process.hProcess, 5000);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

bool DrivenProgram::IsRunning() const
{
    // A zero wait times out exactly while the process is alive.
    return m_started && WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

bool DrivenProgram::WaitForExit(DWORD timeoutMs, DWORD* exitCode) const
{
    // False when the program was never started or is still running at the timeout; exitCode is
    // written only on true and only when it is non-null.
    if (!m_started || WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    if (exitCode)
        *exitCode = code;
    return true;
}
