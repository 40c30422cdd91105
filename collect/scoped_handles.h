// Small owners for the Windows handles the gathering steps open (registry keys, files and
// snapshots, directory searches), so that every path out of a step releases them.
#pragma once
#include <windows.h>

class ScopedKey {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : m_key(key) {}
    ~ScopedKey() { Reset(); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ScopedKey(ScopedKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    ScopedKey& operator=(ScopedKey&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_key = other.m_key;
            other.m_key = nullptr;
        }
        return *this;
    }

    HKEY get() const { return m_key; }
    HKEY* put() { Reset(); return &m_key; }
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

// A kernel handle; both null and INVALID_HANDLE_VALUE mean none.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    void Reset()
    {
        if (*this)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// A FindFirstFile search.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE find) : m_find(find) {}
    ~ScopedFind()
    {
        if (m_find != INVALID_HANDLE_VALUE)
            FindClose(m_find);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;

    HANDLE get() const { return m_find; }
    explicit operator bool() const { return m_find != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_find;
};
