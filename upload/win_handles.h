// Small owners of Windows handles for the upload code: each closes its handle when it goes out
// of scope, so every path of an operation releases what it opened.
#pragma once
#include <windows.h>

// A kernel handle whose "none" value is `Invalid` (INVALID_HANDLE_VALUE for files, null for
// events, threads and mappings).
template <INT_PTR Invalid>
class KernelHandle {
public:
    explicit KernelHandle(HANDLE handle = none()) : m_handle(handle) {}
    ~KernelHandle() { Close(); }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != none(); }
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }
    void Close()
    {
        if (valid())
            CloseHandle(m_handle);
        m_handle = none();
    }

private:
    static HANDLE none() { return reinterpret_cast<HANDLE>(Invalid); }
    HANDLE m_handle;
};

typedef KernelHandle<-1> FileHandle;   // CreateFile
typedef KernelHandle<0> ObjectHandle;  // events, threads, mappings
