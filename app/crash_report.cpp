// The crash reporter. The faulting thread runs nothing of the program after the fault: it hands
// the exception pointers to a thread that was waiting since start-up and blocks, with a bound.
// That thread suspends the process's other threads, writes the minidump (exception, threads
// with their stacks, modules; no full memory, and never the upload's credential memory) through
// the system's debugging helper, shows the box and terminates the process with the exception
// code, so that nothing of the broken state unwinds or runs on.
//
// After a fault the heap may be broken and the loader lock held by the faulting thread, so
// everything that allocates or loads is done when the reporter starts: the helper is loaded,
// the flight-data folder's path and the dump's access list are made then. After the fault the
// reporter works in fixed buffers; what it cannot avoid (the helper's own work, the box) is
// covered by the faulting thread's bounded waits.
#include "crash_report.h"

#include <dbghelp.h>
#include <sddl.h>
#include <string.h>
#include <tlhelp32.h>

#include <string>

#include "admin_check.h"
#include "checked_file.h"
#include "credential_memory.h"
#include "wellknown_paths.h"
#include "windows_error.h"

namespace {

typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

const DWORD kDefaultWriteMs = 60 * 1000;
const DWORD kDefaultBoxMs = 10 * 60 * 1000;
const size_t kTextSize = 1024;

// Everything the reporter needs, made when it starts.
struct Reporter {
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HANDLE request = nullptr;          // set when a fault is handed over
    HANDLE written = nullptr;          // set once the minidump is written (or given up)
    MiniDumpWriteDumpFunction writer = nullptr;
    char folder[MAX_PATH] = "";        // the flight-data folder, without a trailing backslash
    char problem[512] = "";            // why no report can be written, when that is known at start
    PSECURITY_DESCRIPTOR security = nullptr;   // the dump file's own access list
};

// The fault being reported; written by the thread that claimed it, before `request` is set.
struct Fault {
    volatile LONG claimed = 0;         // 1 once a thread has handed a fault over
    volatile DWORD code = 0;
    volatile DWORD threadId = 0;
    EXCEPTION_POINTERS* pointers = nullptr;
};

Reporter g_reporter;
Fault g_fault;
volatile DWORD g_writeMs = kDefaultWriteMs;
volatile DWORD g_boxMs = kDefaultBoxMs;
void (*volatile g_testHook)() = nullptr;
BOOL (*volatile g_testWriter)(HANDLE) = nullptr;

const char kCaption[] = "Internal Error";

// Bounded appends into a fixed buffer of kTextSize (no heap, no locale).
void Append(char* text, const char* more)
{
    const size_t used = strlen(text);
    lstrcpynA(text + used, more, static_cast<int>(kTextSize - used));
}

void AppendNumber(char* text, unsigned long value, int digits)
{
    char number[16];
    int at = sizeof number - 1;
    number[at] = '\0';
    do {
        number[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
        --digits;
    } while ((value != 0 || digits > 0) && at > 0);
    Append(text, number + at);
}

// The system's text for `code`, or its number.
void AppendErrorText(char* text, DWORD code)
{
    char message[256];
    if (SystemErrorText(code, message, sizeof message) == 0) {
        Append(text, "error ");
        AppendNumber(text, code, 1);
        return;
    }
    Append(text, message);
}

// Creates the dump file `path` in `folder` as a new file with its own access list, never through
// a link: the folder, which users can write, is opened as itself and must be a folder at the
// very path asked for; the file must not exist and must land where its name says (the folder
// may have been swapped for a link between the two). False with the reason appended to
// `problem`.
bool CreateDumpFile(const char* folder, const char* path, ScopedHandle& file, char* problem)
{
    PlainFailure failure;
    {
        ScopedHandle directory;
        if (!OpenFolderExactly(folder, 0, directory, failure)) {
            if (failure.refusal != EntryRefusal::None)
                Append(problem, "the flight-data folder leads elsewhere");
            else
                AppendErrorText(problem, failure.code);
            return false;
        }
    }
    SECURITY_ATTRIBUTES attributes = { sizeof attributes, g_reporter.security, FALSE };
    if (CreateNewExactly(path, GENERIC_READ | GENERIC_WRITE, 0, &attributes, file, failure))
        return true;
    if (failure.refusal != EntryRefusal::None)
        Append(problem, "the flight-data folder leads elsewhere");
    else
        AppendErrorText(problem, failure.code);
    return false;
}

// Leaves the upload's credential memory out of the minidump, whatever the helper included.
struct Exclusions {
    ULONG64 bases[16];
    ULONG sizes[16];
    size_t count;
    size_t next;
};

BOOL CALLBACK OnDumpCallback(void* parameter, PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output)
{
    Exclusions* exclusions = static_cast<Exclusions*>(parameter);
    if (input->CallbackType == RemoveMemoryCallback) {
        if (exclusions->next < exclusions->count) {
            output->MemoryBase = exclusions->bases[exclusions->next];
            output->MemorySize = exclusions->sizes[exclusions->next];
            ++exclusions->next;
        } else {
            output->MemoryBase = 0;
            output->MemorySize = 0;
        }
    }
    return TRUE;
}

// Appends "MiniDumpWriteDump failed with 0x<8 hex digits>" to `problem`: the helper's own
// failures are HRESULTs in the last error.
void AppendWriterFailure(char* problem, DWORD code)
{
    static const char kHex[] = "0123456789ABCDEF";
    char hex[11] = "0x";
    for (int i = 0; i < 8; ++i)
        hex[2 + i] = kHex[(code >> (28 - 4 * i)) & 0xF];
    hex[10] = '\0';
    Append(problem, "MiniDumpWriteDump failed with ");
    Append(problem, hex);
}

// The dump file while the minidump is written into it. Whoever takes it (exchanges it for null)
// owns it: the reporter once the write has ended, or the faulting thread when the write's bound
// passes, which deletes it through the handle before it ends the process, so that no partial
// report stays.
void* volatile g_dumpBeingWritten = nullptr;

// Writes the minidump to `path`. False with the reason appended to `problem` when none was
// written; a failed write deletes the file through its handle, so nothing is left behind.
bool WriteMiniDump(const char* path, char* problem)
{
    BOOL (*testWriter)(HANDLE) = g_testWriter;
    if (!g_reporter.writer && !testWriter) {
        Append(problem, g_reporter.problem);
        return false;
    }
    ScopedHandle file;
    if (!CreateDumpFile(g_reporter.folder, path, file, problem))
        return false;
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = g_fault.threadId;
    exception.ExceptionPointers = g_fault.pointers;
    exception.ClientPointers = FALSE;
    Exclusions exclusions = {};
    const size_t listed = CredentialMemoryRanges(exclusions.bases, exclusions.sizes, 16);
    exclusions.count = listed < 16 ? listed : 16;
    MINIDUMP_CALLBACK_INFORMATION callback = { OnDumpCallback, &exclusions };
    InterlockedExchangePointer(&g_dumpBeingWritten, file.get());
    const BOOL written = testWriter ? testWriter(file.get())
                                    : g_reporter.writer(GetCurrentProcess(), GetCurrentProcessId(), file.get(),
                                                        MiniDumpNormal, &exception, nullptr, &callback);
    const DWORD error = GetLastError();
    if (!InterlockedExchangePointer(&g_dumpBeingWritten, nullptr)) {
        // The bound passed: the faulting thread took the file, deletes it and ends the process.
        file.Release();
        Append(problem, "writing it took too long");
        return false;
    }
    if (!written) {
        AppendWriterFailure(problem, error);
        DeleteThroughHandle(file.get());
        return false;
    }
    return true;
}

// Suspends every thread of the process but this one and the faulting one (which waits for this
// one, with its bounds): no work of the program starts or goes on while the report is made and
// the box waits. The box needs no other thread of the process. The process heap is locked while
// they are suspended, so that none is stopped holding it (the helper and the box allocate from
// it); a faulting thread that holds it keeps this waiting until the bounds end the process.
void SuspendOtherThreads()
{
    HANDLE heap = GetProcessHeap();
    HeapLock(heap);
    struct Unlock {
        HANDLE heap;
        ~Unlock() { HeapUnlock(heap); }
    } unlock = { heap };
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self || entry.th32ThreadID == g_fault.threadId)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread) {
            SuspendThread(thread);
            CloseHandle(thread);
        }
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
}

[[noreturn]] void EndProcess(DWORD code)
{
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);   // not reached
}

// The dump's full path for a report made now: the folder and
// "ErrorReport-<YYYYMMDD>-<HHMMSS>-Supportal.dmp", in local time.
void ComposeDumpPath(char* path)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    path[0] = '\0';
    Append(path, g_reporter.folder);
    Append(path, "\\ErrorReport-");
    AppendNumber(path, now.wYear, 4);
    AppendNumber(path, now.wMonth, 2);
    AppendNumber(path, now.wDay, 2);
    Append(path, "-");
    AppendNumber(path, now.wHour, 2);
    AppendNumber(path, now.wMinute, 2);
    AppendNumber(path, now.wSecond, 2);
    Append(path, "-Supportal.dmp");
}

// The box's text: "Internal error" and a line naming the report or why there is none.
void ComposeReport(char* text)
{
    char path[kTextSize];
    ComposeDumpPath(path);
    char problem[kTextSize] = "";
    text[0] = '\0';
    Append(text, "Internal error\n");
    if (g_reporter.folder[0] && WriteMiniDump(path, problem)) {
        Append(text, "Crash report: ");
        Append(text, path);
    } else {
        Append(text, "No crash report could be written: ");
        Append(text, problem[0] ? problem : g_reporter.problem);
    }
}

DWORD WINAPI ReporterThread(void*)
{
    WaitForSingleObject(g_reporter.request, INFINITE);
    if (void (*hook)() = g_testHook)
        hook();
    SuspendOtherThreads();
    char text[kTextSize];
    ComposeReport(text);
    SetEvent(g_reporter.written);
    MessageBoxA(nullptr, text, kCaption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    EndProcess(g_fault.code);
}

// The dump file's access list: its own, nothing inherited from the flight-data folder (which
// every user can read): the Administrators own it, and only SYSTEM and the Administrators may
// open it. A user without administrator rights cannot give the file to the Administrators, and
// gains nothing by reading a report of a run with the user's own rights: that user is let in.
PSECURITY_DESCRIPTOR MakeDumpSecurity()
{
    std::string sddl = "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";
    if (!IsUserAdministrator()) {
        sddl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            BYTE buffer[256];
            DWORD size = 0;
            char* sid = nullptr;
            if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)
                && ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
                sddl += std::string("(A;;FA;;;") + sid + ")";
                LocalFree(sid);
            }
            CloseHandle(token);
        }
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;   // kept for the life of the process
}

// Loads the debugging helper from the system folder only (the folder beside the program is
// not searched, so no file placed there is loaded into this elevated process).
void LoadMiniDumpWriter()
{
    const std::string path = SystemFolderFile("dbghelp.dll");
    if (path.empty()) {
        lstrcpynA(g_reporter.problem, "the system folder is unknown", sizeof g_reporter.problem);
        return;
    }
    HMODULE helper = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!helper) {
        char text[kTextSize] = "dbghelp.dll could not be loaded: ";
        AppendErrorText(text, GetLastError());
        lstrcpynA(g_reporter.problem, text, sizeof g_reporter.problem);
        return;
    }
    g_reporter.writer = reinterpret_cast<MiniDumpWriteDumpFunction>(
        reinterpret_cast<void*>(GetProcAddress(helper, "MiniDumpWriteDump")));
    if (!g_reporter.writer)
        lstrcpynA(g_reporter.problem, "dbghelp.dll has no MiniDumpWriteDump", sizeof g_reporter.problem);
}

// The flight-data folder, from the environment.
void FindFolder()
{
    try {
        char folder[MAX_PATH];
        GetWellKnownPath(PATH_FDR_DIR, folder, sizeof folder);
        size_t length = strlen(folder);
        while (length > 3 && folder[length - 1] == '\\')
            folder[--length] = '\0';
        lstrcpynA(g_reporter.folder, folder, sizeof g_reporter.folder);
    } catch (...) {
        if (!g_reporter.problem[0])
            lstrcpynA(g_reporter.problem, "the flight-data folder is unknown", sizeof g_reporter.problem);
    }
}

} // namespace

bool StartCrashReporter()
{
    if (g_reporter.thread)
        return true;
    LoadMiniDumpWriter();
    FindFolder();
    g_reporter.security = MakeDumpSecurity();
    if (!g_reporter.security && !g_reporter.problem[0])
        lstrcpynA(g_reporter.problem, "the crash report's access list could not be made", sizeof g_reporter.problem);
    if (!g_reporter.security)
        g_reporter.writer = nullptr;   // never a dump with the folder's list
    g_reporter.request = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_reporter.written = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!g_reporter.request || !g_reporter.written)
        return false;
    // Enough stack for the debugging helper and the box, committed as it is used.
    g_reporter.thread = CreateThread(nullptr, 256 * 1024, ReporterThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     &g_reporter.threadId);
    return g_reporter.thread != nullptr;
}

void ReportCrash(EXCEPTION_POINTERS* pointers)
{
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    const DWORD self = GetCurrentThreadId();
    // The reporter itself failed, or the thread whose fault is being reported faulted again
    // (a box shown after a stack overflow, say): nothing can be trusted any more.
    if (self == g_reporter.threadId || (g_fault.claimed && self == g_fault.threadId))
        EndProcess(g_fault.claimed && g_fault.code ? g_fault.code : code);
    if (InterlockedCompareExchange(&g_fault.claimed, 1, 0) != 0) {
        // Another thread's report is under way and will end the process; if it does not within
        // its bounds, this thread does.
        if (g_reporter.thread)
            WaitForSingleObject(g_reporter.thread, g_writeMs + g_boxMs);
        else
            Sleep(g_boxMs);
        EndProcess(g_fault.code ? g_fault.code : code);
    }
    g_fault.threadId = self;
    g_fault.pointers = pointers;
    g_fault.code = code;
    if (!g_reporter.thread) {
        // No reporter: the box comes from this thread. A fault here ends the process at once.
        if (void (*hook)() = g_testHook)
            hook();
        MessageBoxA(nullptr, "Internal error\nNo crash report could be written: the reporter is not running",
                    kCaption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
        EndProcess(code);
    }
    SetEvent(g_reporter.request);
    // Not a message wait: this thread's windows stay as they are until the process ends.
    const HANDLE writing[] = { g_reporter.written, g_reporter.thread };
    if (WaitForMultipleObjects(2, writing, FALSE, g_writeMs) == WAIT_TIMEOUT) {
        // A report cut off here would stay half-written: it is deleted first.
        if (HANDLE dump = InterlockedExchangePointer(&g_dumpBeingWritten, nullptr))
            DeleteThroughHandle(dump);
        EndProcess(code);
    }
    WaitForSingleObject(g_reporter.thread, g_boxMs);
    EndProcess(code);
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

void SetCrashReportBounds(DWORD writeMs, DWORD boxMs)
{
    g_writeMs = writeMs ? writeMs : kDefaultWriteMs;
    g_boxMs = boxMs ? boxMs : kDefaultBoxMs;
}

void SetCrashReportTestHook(void (*hook)())
{
    g_testHook = hook;
}

void SetCrashReportTestWriter(BOOL (*writer)(HANDLE file))
{
    g_testWriter = writer;
}
