// The vectored handler behind DebugOutputCapture; one capture at a time.
#include "debug_output.h"

#include <string.h>

#include <mutex>

namespace {

std::mutex g_mutex;
// Null outside a capture's lifetime; every access holds g_mutex.
std::vector<std::string>* g_lines = nullptr;

LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    // Any other exception, or a print record without both parameters, is left to the next handler.
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    // The first parameter is the length including the NUL, the second the text.
    const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_lines && text)
        g_lines->push_back(std::string(text, strnlen(text, length)));
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

DebugOutputCapture::DebugOutputCapture()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lines = new std::vector<std::string>();
    }
    // Installed first in the handler chain, and only once the vector exists, so a line caught at
    // once has somewhere to go.
    m_handler = AddVectoredExceptionHandler(1, CatchDebugString);
}

DebugOutputCapture::~DebugOutputCapture()
{
    // Removed before the vector is deleted; a handler already running waits on g_mutex and then
    // finds g_lines null.
    RemoveVectoredExceptionHandler(m_handler);
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_lines;
    g_lines = nullptr;
}

std::vector<std::string> DebugOutputCapture::lines() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines ? *g_lines : std::vector<std::string>();
}

bool DebugOutputCapture::Contains(const std::string& text) const
{
    for (const std::string& line : lines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}
