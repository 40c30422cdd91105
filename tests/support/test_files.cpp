// File, folder and waiting helpers for tests.
#include "test_files.h"

#include <stdio.h>

#include "remote_ui.h"

std::string BinaryFolder()
{
    char path[MAX_PATH];
    // With a null module the path is that of the running program; the folder is everything before
    // its last backslash.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\'));
}

std::string ExpectedWorkFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA's answer ends with a backslash, so the name is appended directly.
    return std::string(temp) + "VelmoraZir";
}

TempFolder::TempFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id and this counter keep names apart, both within one program and between test
    // programs run side by side: "supportal test 4120-3".
    static unsigned counter = 0;
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s%s %lu-%u", temp, name, GetCurrentProcessId(), ++counter);
    m_path = path;
    // Deleting first clears anything left under the same name by an earlier process that had the
    // same id.
    DeleteTree(m_path);
    CreateFolders(m_path);
}

TempFolder::~TempFolder()
{
    DeleteTree(m_path);
}

void CreateFolders(const std::string& path)
{
    // The search starts at index 3 to pass over a drive root such as "C:\"; for "C:\a\b" it makes
    // "C:\a", then "C:\a\b" below. A folder that already exists makes CreateDirectoryA fail, which
    // is ignored.
    for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

namespace {

// Through the wide calls, so that names the code page cannot spell (which tests make on
// purpose) are deleted too: their ANSI spelling names no file.
void DeleteTreeWide(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            // A reparse point is not entered, so a link to a folder is removed as the link and its
            // target's contents stay.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                DeleteTreeWide(child);
            } else {
                // The attributes are cleared first because DeleteFileW refuses a read-only file.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!DeleteFileW(child.c_str()))
                    RemoveDirectoryW(child.c_str());   // a link to a folder
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // This runs even when the listing could not be opened, so an empty or unlistable folder is
    // still tried.
    RemoveDirectoryW(path.c_str());
}

} // namespace

bool DeleteTree(const std::string& path)
{
    // With -1 as the input length the count includes the terminator, which the resize below drops
    // again.
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length > 0) {
        std::wstring wide(length, L'\0');
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
        wide.resize(length - 1);
        DeleteTreeWide(wide);
    }
    // The answer is whether the path is gone now, so a path that never existed gives true.
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadTextFile(const std::string& path)
{
    std::string text;
    // Binary mode keeps line ends as written; a file that cannot be opened reads as empty.
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, count);
        fclose(file);
    }
    return text;
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    // "wb" truncates an existing file; a file that cannot be opened is silently left unwritten.
    if (FILE* file = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
}

void PumpMessagesFor(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Sleeps up to 10 ms or until input arrives, so the loop does not spin; the unsigned
        // subtraction above stays right across a tick wrap.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    return WaitFor(condition, timeoutMs);
}
