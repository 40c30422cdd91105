// Buffered output file that deletes itself when it could not be written whole.
#include "output_file.h"

#include <stdarg.h>
#include <stdio.h>

#include "gathered_file_removal.h"
#include "handle_deletion.h"

namespace {

const size_t kFlushSize = 64 * 1024;

} // namespace

OutputFile::OutputFile(const char* path) : m_path(path)
{
    // With the right to delete, so that a file not written whole goes through this very handle.
    m_file = CreateFileA(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    m_closed = (m_file == INVALID_HANDLE_VALUE);
    m_failed = m_closed;
}

OutputFile::~OutputFile()
{
    Close();
}

void OutputFile::Write(const void* data, size_t size)
{
    if (m_closed || m_failed)
        return;
    m_buffer.append(static_cast<const char*>(data), size);
    if (m_buffer.size() >= kFlushSize)
        Flush();
}

void OutputFile::Print(const char* format, ...)
{
    char small[512];
    std::string large;
    const char* text = small;

    va_list args;
    va_start(args, format);
    int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (static_cast<size_t>(length) >= sizeof small) {
        large.resize(static_cast<size_t>(length) + 1);
        va_start(args, format);
        vsnprintf(&large[0], large.size(), format, args);
        va_end(args);
        text = large.c_str();
    }

    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            Write(start, static_cast<size_t>(p - start));
            Write("\r\n", 2);
            start = p + 1;
        }
    }
    Write(start, static_cast<size_t>(text + length - start));
}

void OutputFile::Flush()
{
    size_t done = 0;
    while (!m_failed && done < m_buffer.size()) {
        DWORD chunk = static_cast<DWORD>(
            m_buffer.size() - done < 0x40000000 ? m_buffer.size() - done : 0x40000000);
        DWORD written = 0;
        if (!WriteFile(m_file, m_buffer.data() + done, chunk, &written, nullptr) || written == 0)
            m_failed = true;
        done += written;
    }
    m_buffer.clear();
}

bool OutputFile::Close()
{
    if (m_closed)
        return !m_failed;
    Flush();
    if (m_failed)
        DeleteThroughHandle(m_file);
    if (!CloseHandle(m_file) && !m_failed) {
        // The bytes may not all have reached the file: it goes, through a handle of its own.
        m_failed = true;
        RemoveGatheredFile(m_path.c_str());
    }
    m_file = INVALID_HANDLE_VALUE;
    m_closed = true;
    return !m_failed;
}
