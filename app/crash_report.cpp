// The crash reporter. The faulting thread runs nothing of the program after the fault: it hands
// the exception pointers to a thread that was waiting since start-up and blocks. That thread
// writes the minidump (exception, threads with their stacks, modules; no full memory) through
// the system's debugging helper, shows the box and terminates the process with the exception
// code, so that nothing of the broken state unwinds or runs on.
#include "crash_report.h"

#include <dbghelp.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "handle_deletion.h"
#include "wellknown_paths.h"
#include "windows_error.h"

namespace {

typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

// What the faulting thread hands over; written once, before `request` is set.
struct CrashRequest {
    HANDLE request = nullptr;         // set when a fault is handed over
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    volatile LONG claimed = 0;        // 1 once a thread has handed a fault over
    EXCEPTION_POINTERS* pointers = nullptr;
    DWORD faultingThreadId = 0;
};

CrashRequest g_crash;

const char kCaption[] = "Internal Error";

// The system's text for `code`, on one line.
std::string ErrorText(DWORD code)
{
    std::string text = SystemMessageText(code);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "error " + std::to_string(code);
    return text;
}

// The debugging helper, from the system folder only: the folder beside the program is not
// searched, so no file placed there is loaded into this elevated process.
MiniDumpWriteDumpFunction LoadMiniDumpWriter(std::string* reason)
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof "\\dbghelp.dll" > MAX_PATH) {
        *reason = "the system folder is unknown";
        return nullptr;
    }
    strcat(path, "\\dbghelp.dll");
    HMODULE helper = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!helper) {
        *reason = "dbghelp.dll could not be loaded: " + ErrorText(GetLastError());
        return nullptr;
    }
    auto writer = reinterpret_cast<MiniDumpWriteDumpFunction>(
        reinterpret_cast<void*>(GetProcAddress(helper, "MiniDumpWriteDump")));
    if (!writer)
        *reason = "dbghelp.dll has no MiniDumpWriteDump";
    return writer;
}

// Writes the minidump to a new file at `path`. False with `reason` when none was written (and
// nothing is left behind).
bool WriteMiniDump(const std::string& path, std::string* reason)
{
    MiniDumpWriteDumpFunction writer = LoadMiniDumpWriter(reason);
    if (!writer)
        return false;
    // A new file only: whatever already has this name (a link planted in the user-writable
    // flight-data folder among them) makes the create fail rather than be written through.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = ErrorText(GetLastError());
        return false;
    }
    // The folder itself may have been replaced by a link to somewhere else: the file must be
    // where its name says.
    const std::string actual = FinalPath(file);
    if (_stricmp(actual.c_str(), path.c_str()) != 0) {
        DeleteThroughHandle(file);
        CloseHandle(file);
        *reason = "the flight-data folder leads elsewhere (" + actual + ")";
        return false;
    }
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = g_crash.faultingThreadId;
    exception.ExceptionPointers = g_crash.pointers;
    exception.ClientPointers = FALSE;
    const BOOL written = writer(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                &exception, nullptr, nullptr);
    if (!written) {
        // The helper's own failures are HRESULTs in the last error.
        char code[32];
        snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(GetLastError()));
        *reason = std::string("MiniDumpWriteDump failed with ") + code;
        DeleteThroughHandle(file);
    }
    CloseHandle(file);
    return written != FALSE;
}

// The box's text: "Internal error" and a line naming the report or why there is none.
std::string ReportText()
{
    std::string reason;
    try {
        char path[MAX_PATH];
        GetWellKnownPath(PATH_ERROR_DUMP, path, sizeof path, "Supportal");
        if (WriteMiniDump(path, &reason))
            return std::string("Internal error\nCrash report: ") + path;
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "the flight-data folder is unknown";
    }
    return "Internal error\nNo crash report could be written: " + reason;
}

[[noreturn]] void EndProcess(DWORD code)
{
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);   // not reached
}

DWORD WINAPI ReporterThread(void*)
{
    WaitForSingleObject(g_crash.request, INFINITE);
    const DWORD code = g_crash.pointers->ExceptionRecord->ExceptionCode;
    try {
        const std::string text = ReportText();
        MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    } catch (...) {
        // Nothing more can be told; the process ends all the same.
    }
    EndProcess(code);
}

} // namespace

bool StartCrashReporter()
{
    if (g_crash.thread)
        return true;
    g_crash.request = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!g_crash.request)
        return false;
    // Enough stack for the debugging helper and the box, committed as it is used.
    g_crash.thread = CreateThread(nullptr, 256 * 1024, ReporterThread, nullptr,
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, &g_crash.threadId);
    return g_crash.thread != nullptr;
}

void ReportCrash(EXCEPTION_POINTERS* pointers)
{
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if (GetCurrentThreadId() == g_crash.threadId)
        EndProcess(code);   // the reporter itself failed: nothing can be trusted any more
    if (InterlockedCompareExchange(&g_crash.claimed, 1, 0) != 0) {
        // Another thread's report is under way and will end the process.
        for (;;)
            Sleep(INFINITE);
    }
    if (!g_crash.thread) {
        MessageBoxA(nullptr, "Internal error\nNo crash report could be written: the reporter is not running",
                    kCaption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
        EndProcess(code);
    }
    g_crash.pointers = pointers;
    g_crash.faultingThreadId = GetCurrentThreadId();
    SetEvent(g_crash.request);
    // Not a message wait: this thread's windows stay as they are until the process ends.
    for (;;)
        WaitForSingleObject(g_crash.thread, INFINITE);
}

void ReportEscapedException()
{
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = kEscapedExceptionCode;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = __builtin_return_address(0);
    EXCEPTION_POINTERS pointers = { &record, &context };
    ReportCrash(&pointers);
}
