// The vectored handler behind DebugOutputCatcher.
#include "debug_output.h"

namespace {

const DWORD kPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C: length, then the text
// These point at the most recently constructed catcher so that the static Handler, which receives
// no object, can reach its lines; the destructor sets them back to null.
DebugOutputCatcher* g_catcher = nullptr;
std::vector<std::string>* g_lines = nullptr;

} // namespace

DebugOutputCatcher::DebugOutputCatcher()
{
    g_lines = &m_lines;
    g_catcher = this;
    // A nonzero first argument puts the handler at the head of the chain, ahead of any handler
    // already there.
    m_handler = AddVectoredExceptionHandler(1, Handler);
}

DebugOutputCatcher::~DebugOutputCatcher()
{
    RemoveVectoredExceptionHandler(m_handler);
    g_catcher = nullptr;
    g_lines = nullptr;
}

LONG CALLBACK DebugOutputCatcher::Handler(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (g_lines && record->ExceptionCode == kPrintException && record->NumberParameters >= 2) {
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
        // The length may count a terminating '\0'; a length of 4 whose last byte is '\0' keeps 3
        // characters, so stored lines compare without it.
        if (text)
            g_lines->push_back(std::string(text, length > 0 && text[length - 1] == '\0' ? length - 1 : length));
    }
    // The handler only records; continuing the search lets the debug-print exception go on to its
    // usual handling.
    return EXCEPTION_CONTINUE_SEARCH;
}
