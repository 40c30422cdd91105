// A file that the gathering writes from scratch (a report, a registry dump): buffered writes,
// and a file that could not be written whole is deleted instead of being left half-written,
// so that support staff never receive a cut report.
#pragma once
#include <windows.h>

#include <string>

#include "printf_like.h"

class OutputFile {
public:
    // Creates or truncates `path`; IsOpen() tells whether that worked.
    explicit OutputFile(const char* path);
    // Closes as Close() does.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    // Appends bytes as they are.
    void Write(const void* data, size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }

    // Appends printf-style text; every "\n" is stored as CR LF (the files are Windows text).
    // No length limit.
    void Print(const char* format, ...) PRINTF_LIKE(2, 3);

    // Writes what is buffered and closes the file. True when every byte reached it; otherwise
    // the file is deleted. Further calls do nothing and return the first answer.
    bool Close();

private:
    void Flush();

    HANDLE m_file;
    std::string m_path;
    std::string m_buffer;
    bool m_failed = false;
    bool m_closed = false;
};
