// Host commands through a script that records its exit status in a file.
#include "host_command.h"

#include <windows.h>
#include <stdlib.h>

#include "test_files.h"

namespace {

// Wine's own path conversions, exported by its kernel32 only.
typedef char* (CDECL* UnixNameOf)(const WCHAR* dosName);
typedef WCHAR* (CDECL* DosNameOf)(const char* unixName);

std::wstring Widen(const std::string& text)
{
    // The first call asks for the length, terminator included, and the second fills a buffer of
    // that size; the resize then drops the terminator, so "abc" gives a length of 4 and a result
    // of 3 characters. A failed conversion reports 0, which leaves a one-character buffer and so
    // an empty result.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Narrow(const WCHAR* text)
{
    // The same two calls as in Widen, in the other direction, into the ANSI code page, with the
    // terminator dropped the same way.
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? length : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

} // namespace

std::string UnixPath(const std::string& windowsPath)
{
    // GetProcAddress finds this export only under Wine; elsewhere the lookup gives null and the
    // path comes back empty. The cast through void* turns the FARPROC into the export's own
    // signature.
    auto unixNameOf = reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixNameOf)
        return std::string();
    char* name = unixNameOf(Widen(windowsPath).c_str());
    if (!name)
        return std::string();
    std::string result = name;
    // The name is copied into the result before its buffer is released on the process heap.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string WindowsPath(const std::string& unixPath)
{
    auto dosNameOf = reinterpret_cast<DosNameOf>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (!dosNameOf)
        return std::string();
    WCHAR* name = dosNameOf(unixPath.c_str());
    if (!name)
        return std::string();
    std::string result = Narrow(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string ShellQuote(const std::string& text)
{
    // Everything goes inside single quotes, where the shell takes each character literally; an
    // embedded quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

HostResult RunHostCommand(const std::string& script, unsigned timeoutMs)
{
    HostResult result;
    TempFolder folder("hostcmd");
    // Empty when Wine cannot map the folder; the result then stays unfinished with exit code -1.
    std::string dir = UnixPath(folder.path());
    if (dir.empty())
        return result;
    WriteTextFile(folder / "script.sh", script + "\n");
    // The wrapper writes the status under a temporary name and renames it, so status.txt appears
    // only with its number complete and only after the script's output file has been closed.
    WriteTextFile(folder / "run.sh",
                  "cd " + ShellQuote(dir) + " || exit 1\n"
                  "/bin/sh ./script.sh > output.txt 2>&1 </dev/null\n"
                  "echo $? > status.tmp\n"
                  "mv status.tmp status.txt\n");
    if (dir.find('"') != std::string::npos)
        return result;   // cannot be quoted on a command line
    std::string commandLine = "/bin/sh \"" + dir + "/run.sh\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return result;
    // Both handles are closed at once: completion is learnt from status.txt, not from the process.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::string status = folder / "status.txt";
    DWORD start = GetTickCount();
    while (!FileExists(status)) {
        // The unsigned subtraction stays correct when GetTickCount wraps around.
        if (GetTickCount() - start > timeoutMs)
            return result;
        Sleep(20);
    }
    result.finished = true;
    // atoi stops at the newline that echo wrote, so "3\n" gives 3.
    result.exitCode = atoi(ReadTextFile(status).c_str());
    result.output = ReadTextFile(folder / "output.txt");
    return result;
}
