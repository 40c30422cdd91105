// The last-resort handlers. C++ exceptions are caught around the body; processor faults and
// exceptions that escaped elsewhere (another thread, a callback) end in the unhandled-exception
// filter or the terminate handler, which show the same box before the process ends.
#include "top_level.h"

#include <exception>

namespace {

const char kCaption[] = "Internal Error";

void ShowInternalError(const char* text)
{
    MessageBoxA(nullptr, text, kCaption, MB_OK);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*)
{
    ShowInternalError("Internal error");
    ExitProcess(0);
}

[[noreturn]] void OnTerminate()
{
    ShowInternalError("Internal error");
    ExitProcess(0);
}

} // namespace

int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
    std::terminate_handler previousTerminate = std::set_terminate(OnTerminate);
    int result = 0;
    try {
        result = body(instance);
    } catch (const std::exception& error) {
        ShowInternalError(error.what());
    } catch (...) {
        ShowInternalError("Internal error");
    }
    std::set_terminate(previousTerminate);
    SetUnhandledExceptionFilter(previousFilter);
    return result;
}
