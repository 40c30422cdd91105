// Small owners for the handles the driver tools open: registry keys, find handles and
// files. Each releases its handle once, when it goes out of scope.
#pragma once
#include <windows.h>

// A registry key opened by RegOpenKeyEx; closed at the end of scope.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() { Close(); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    // Opens `subKey` below `parent`; false (and nothing held) when the key does not open.
    bool Open(HKEY parent, const char* subKey, REGSAM access)
    {
        return OpenKey(parent, subKey, access) == ERROR_SUCCESS;
    }
    // Open, answering the registry's result code.
    LONG OpenKey(HKEY parent, const char* subKey, REGSAM access)
    {
        Close();
        HKEY key = nullptr;
        const LONG result = RegOpenKeyExA(parent, subKey, 0, access, &key);
        if (result == ERROR_SUCCESS)
            m_key = key;
        return result;
    }
    // Creates `subKey` below `parent` (non-volatile) or opens it when it exists; the
    // registry's result code.
    LONG CreateKey(HKEY parent, const char* subKey, REGSAM access)
    {
        Close();
        HKEY key = nullptr;
        const LONG result = RegCreateKeyExA(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                            access, nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS)
            m_key = key;
        return result;
    }
    HKEY get() const { return m_key; }
    void Close()
    {
        if (m_key)
            RegCloseKey(m_key);
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
};

// A kernel handle (a file, a port, a process); INVALID_HANDLE_VALUE and null hold nothing.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A FindFirstFile search; FindClose at the end of scope.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE find) : m_find(find) {}
    ~ScopedFind()
    {
        if (valid())
            FindClose(m_find);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;

    bool valid() const { return m_find != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_find; }

private:
    HANDLE m_find;
};
