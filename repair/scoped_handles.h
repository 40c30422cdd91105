// Owners for the find handles and registry keys of the repair tools: each is closed when its
// owner goes out of scope, on every path.
#pragma once
#include <windows.h>

// A FindFirstFile search, closed with FindClose.
class ScopedFind {
public:
    ScopedFind(const char* pattern, WIN32_FIND_DATAA* found)
        : m_find(FindFirstFileA(pattern, found)) {}
    ~ScopedFind()
    {
        if (m_find != INVALID_HANDLE_VALUE)
            FindClose(m_find);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;

    bool started() const { return m_find != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAA* found) { return FindNextFileA(m_find, found) != FALSE; }

private:
    HANDLE m_find;
};

// An open registry key, closed with RegCloseKey.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    HKEY get() const { return m_key; }
    // For the calls that open or create a key; the key held before is closed first.
    HKEY* receive()
    {
        if (m_key)
            RegCloseKey(m_key);
        m_key = nullptr;
        return &m_key;
    }

private:
    HKEY m_key = nullptr;
};
