// Crash reports for tests: listed from a folder, read by the host's minidump reader.
#include "crash_reports.h"

#include <stdlib.h>

#include <sstream>

#include "host_command.h"
#include "receiver.h"

namespace {

DWORD g_probeThread = 0;
DWORD g_probedCode = 0;

LONG WINAPI RecordProbeFault(EXCEPTION_POINTERS* pointers)
{
    if (GetCurrentThreadId() != g_probeThread)
        return EXCEPTION_CONTINUE_SEARCH;
    g_probedCode = pointers->ExceptionRecord->ExceptionCode;
    ExitThread(0);
}

DWORD WINAPI RunProbe(void* fault)
{
    reinterpret_cast<void (*)()>(fault)();
    return 0;
}

} // namespace

DWORD ExceptionCodeOf(void (*fault)())
{
    g_probedCode = 0;
    void* handler = AddVectoredExceptionHandler(1, RecordProbeFault);
    HANDLE thread = CreateThread(nullptr, 0, RunProbe, reinterpret_cast<void*>(fault), CREATE_SUSPENDED, &g_probeThread);
    if (thread) {
        ResumeThread(thread);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    RemoveVectoredExceptionHandler(handler);
    return g_probedCode;
}

MiniDumpFacts ReadMiniDump(const std::string& windowsPath)
{
    MiniDumpFacts facts;
    const std::string unixPath = UnixPath(windowsPath);
    const HostResult result = RunHostCommand(HostPython() + " " + ShellQuote(SUPPORTAL_SOURCE_DIR "/tests/support/minidump_check.py")
                                             + " " + ShellQuote(unixPath));
    facts.output = result.output;
    if (!result.finished || result.exitCode != 0)
        return facts;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "signature MDMP") {
            facts.read = true;
        } else if (line.compare(0, 7, "module ") == 0) {
            facts.modules.push_back(line.substr(7));
        } else if (line.compare(0, 7, "thread ") == 0) {
            facts.threads.push_back(strtoul(line.c_str() + 7, nullptr, 10));
        } else if (line.compare(0, 7, "stream ") == 0) {
            facts.streams.push_back(atoi(line.c_str() + 7));
        } else if (line.compare(0, 10, "exception ") == 0) {
            char* end = nullptr;
            facts.hasException = true;
            facts.exceptionCode = strtoul(line.c_str() + 10, &end, 16);
            facts.exceptionThread = strtoul(end + sizeof " thread " - 1, nullptr, 10);
            const size_t module = line.find(" module ");
            if (module != std::string::npos)
                facts.exceptionModule = line.substr(module + 8);
        }
    }
    return facts;
}

std::vector<std::string> CrashReportsIn(const std::string& folder)
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\ErrorReport-*-Supportal.dmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        found.push_back(folder + "\\" + entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

void DeleteCrashReportsIn(const std::string& folder)
{
    for (const std::string& path : CrashReportsIn(folder))
        DeleteFileA(path.c_str());
}
