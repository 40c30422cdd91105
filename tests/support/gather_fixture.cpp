// Helpers of the gathering tests.
#include "gather_fixture.h"

#include <shlobj.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "collection_task.h"
#include "environment.h"
#include "resource.h"
#include "wellknown_paths.h"

namespace {

// Asks each top-level window for an IDC_PROGRESS_BAR child and keeps the first one found in this
// process; returning FALSE stops the enumeration there.
HWND FindProgressBar()
{
    struct Search {
        static BOOL CALLBACK Visit(HWND window, LPARAM lParam)
        {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            HWND bar = GetDlgItem(window, IDC_PROGRESS_BAR);
            if (process == GetCurrentProcessId() && bar) {
                *reinterpret_cast<HWND*>(lParam) = bar;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND bar = nullptr;
    EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&bar));
    return bar;
}

} // namespace

// Installs a real progress task as g_collectionTask for the span of `work`, so each step the code
// reports moves the bar; its final position is the count.
unsigned CountCollectionSteps(const std::function<void()>& work)
{
    ProgressTask* task = StartProgressTask(GetModuleHandleA(nullptr), nullptr, IDD_PROGRESS,
                                           IDC_PROGRESS_TEXT, IDC_PROGRESS_BAR);
    EXPECT_NE(nullptr, task);
    // A progress bar's position cannot pass its range's top, so the count caps at 60000.
    SetProgressTaskRange(task, 60000);
    HWND bar = FindProgressBar();
    EXPECT_NE(nullptr, bar);
    g_collectionTask = task;
    work();
    // Cleared before the count is read, so no later step reaches the task.
    g_collectionTask = nullptr;
    // The steps are posted, and so is this range change: once the bar has the new range, it
    // has taken every step before it.
    SetProgressTaskRange(task, 60001);
    EXPECT_TRUE(WaitUntil([bar] { return SendMessageA(bar, PBM_GETRANGE, FALSE, 0) == 60001; }));
    const unsigned position = static_cast<unsigned>(SendMessageA(bar, PBM_GETPOS, 0, 0));
    EndProgressTask(task);
    return position;
}

HostResult RunPython(const std::string& program, const std::vector<std::string>& arguments)
{
    // The program goes in on standard input through a quoted here-document, so its text needs no
    // shell quoting; a line of it reading only PYTHON_PROGRAM_END would end it early.
    std::string command = "python3 - ";
    for (const std::string& argument : arguments)
        command += ShellQuote(argument) + " ";
    return RunHostCommand(command + "<<'PYTHON_PROGRAM_END'\n" + program + "\nPYTHON_PROGRAM_END");
}

std::string Utf8(const std::wstring& text)
{
    // Returns early, since a conversion of zero characters is reported as a failure.
    if (text.empty())
        return std::string();
    // The first call measures, the second fills; with explicit lengths no NUL is counted or
    // written.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                           0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length, nullptr,
                        nullptr);
    return utf8;
}

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        // High half first, so byte 0x3a gives "3a".
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

void WritePatternFile(const std::string& path, size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The same seed and size always give the same bytes; each step updates the state and the byte
    // is bits 16 to 23 of it.
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    WriteTextFile(path, bytes);
}

void SetWriteTime(const std::string& path, unsigned long long time)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets this open a folder as well as a file; only write-attribute
    // access is asked for.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(time);
    written.dwHighDateTime = static_cast<DWORD>(time >> 32);
    SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
}
