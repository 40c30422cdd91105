// Small owners for the Windows handles the program opens (registry keys, kernel handles,
// directory searches): each releases its handle once, when it goes out of scope, so every path
// out of an operation releases what it opened.
#pragma once
#include <windows.h>

// A registry key; closed with RegCloseKey.
class ScopedKey {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : m_key(key) {}
    ~ScopedKey() { Reset(); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ScopedKey(ScopedKey&& other) noexcept : m_key(other.Release()) {}
    ScopedKey& operator=(ScopedKey&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_key = other.Release();
        }
        return *this;
    }

    // Opens `subKey` below `parent`; false, and nothing held, when it does not open.
    bool Open(HKEY parent, const char* subKey, REGSAM access)
    {
        return OpenKey(parent, subKey, access) == ERROR_SUCCESS;
    }
    // The same, answering the registry's code.
    LONG OpenKey(HKEY parent, const char* subKey, REGSAM access)
    {
        return RegOpenKeyExA(parent, subKey, 0, access, put());
    }
    // Opens or creates `subKey` below `parent`, answering the registry's code.
    LONG CreateKey(HKEY parent, const char* subKey, REGSAM access)
    {
        return RegCreateKeyExA(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                               put(), nullptr);
    }

    HKEY get() const { return m_key; }
    // For the calls that open or create a key: the key held before is closed first.
    HKEY* put()
    {
        Reset();
        return &m_key;
    }
    explicit operator bool() const { return m_key != nullptr; }
    // Hands the key to the caller, who closes it.
    HKEY Release()
    {
        HKEY key = m_key;
        m_key = nullptr;
        return key;
    }
    void Reset()
    {
        if (m_key)
            RegCloseKey(m_key);
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
};

// A kernel handle (a file, an event, a thread, a snapshot, a process); both null and
// INVALID_HANDLE_VALUE mean none, so it takes what CreateFile and the other calls answer.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : m_handle(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    // Hands the handle to the caller, who closes it.
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    // Closes the handle held and holds `handle` instead.
    void Reset(HANDLE handle = nullptr)
    {
        if (*this)
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// A FindFirstFile search; closed with FindClose.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE find) : m_find(find) {}
    ~ScopedFind()
    {
        if (*this)
            FindClose(m_find);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;

    HANDLE get() const { return m_find; }
    explicit operator bool() const { return m_find != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_find;
};
