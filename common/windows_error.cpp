// Error text for CWindowsError, including the WinINet range that the system table lacks.
#include "windows_error.h"

#include <stdarg.h>
#include <stdio.h>

#include "checked_file.h"

namespace {
const size_t kTextSize = 8192;
const DWORD kWinInetFirst = 12000;
const DWORD kWinInetEnd = 13000;
} // namespace

CWindowsError::CWindowsError(const char* format, ...)
    : m_code(GetLastError())
{
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_context = text;
}

std::string CWindowsError::FullMessage() const
{
    char code[32];
    snprintf(code, sizeof code, "%lu  ", static_cast<unsigned long>(m_code));
    return "WIN32 API Error: " + std::string(code) + SystemErrorText(m_code) + "\n" + m_context;
}

namespace {

// Cuts the closing line end and spaces off the `length` characters of `text`; the new length.
DWORD TrimLineEnd(char* text, DWORD length)
{
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    text[length] = '\0';
    return length;
}

} // namespace

std::string SystemErrorText(DWORD code)
{
    char text[kTextSize];
    DWORD length;
    if (code >= kWinInetFirst && code < kWinInetEnd) {
        // The program imports WinINet, so it is normally loaded already; otherwise read its
        // message table from the system folder only, as data.
        HMODULE wininet = GetModuleHandleA("wininet.dll");
        HMODULE loaded = nullptr;
        if (!wininet) {
            const std::string path = SystemFolderFile("wininet.dll");
            if (!path.empty())
                wininet = loaded = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        }
        length = wininet ? FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          wininet, code, 0, text, sizeof text, nullptr)
                         : 0;
        if (loaded)
            FreeLibrary(loaded);
    } else {
        return std::string(text, SystemErrorText(code, text, sizeof text));
    }
    return std::string(text, TrimLineEnd(text, length));
}

DWORD SystemErrorText(DWORD code, char* text, DWORD size)
{
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, size, nullptr);
    return TrimLineEnd(text, length < size ? length : 0);
}

std::string FailureText(const std::string& step, DWORD code)
{
    return step + "\n\nError code " + std::to_string(static_cast<unsigned long>(code)) + ": " + SystemErrorText(code);
}
