// The last-resort handlers. C++ exceptions are caught around the body; processor faults and
// exceptions that escaped elsewhere (another thread, a callback) end in the unhandled-exception
// filter or the terminate handler, which hand them to the crash reporter. A vectored handler
// sees processor faults in the program's own code first: the system swallows faults inside
// window procedures and timer callbacks (Wine, and 64-bit Windows by default) and they would
// never reach the filter.
#include "top_level.h"

#include <exception>

#include "crash_report.h"

namespace {

const char kCaption[] = "Internal Error";

void ShowInternalError(const char* text)
{
    MessageBoxA(nullptr, text, kCaption, MB_OK);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers)
{
    ReportCrash(pointers);
}

bool IsProcessorFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return false;
    }
}

// Whether `address` lies in the program's own image. Faults elsewhere (inside system libraries,
// which may probe memory and handle their own faults) are left to the system.
bool IsInOwnImage(const void* address)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const BYTE* at = static_cast<const BYTE*>(address);
    return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

LONG WINAPI OnProcessorFault(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (!IsProcessorFault(record->ExceptionCode) || !IsInOwnImage(record->ExceptionAddress))
        return EXCEPTION_CONTINUE_SEARCH;
    ReportCrash(pointers);
}

[[noreturn]] void OnTerminate()
{
    ReportEscapedException();
}

} // namespace

int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance)
{
    StartCrashReporter();
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
    void* faultHandler = AddVectoredExceptionHandler(1, OnProcessorFault);
    std::terminate_handler previousTerminate = std::set_terminate(OnTerminate);
    int result = 0;
    try {
        result = body(instance);
    } catch (const std::exception& error) {
        ShowInternalError(error.what());
    } catch (...) {
        ShowInternalError("Internal error");
    }
    if (faultHandler)
        RemoveVectoredExceptionHandler(faultHandler);
    std::set_terminate(previousTerminate);
    SetUnhandledExceptionFilter(previousFilter);
    return result;
}
