// Where the upload keeps what must never reach a crash report (the password, the login's
// record, the request's credential headers): pages of their own, outside every stack and heap,
// wiped when they are freed, and listed for the crash reporter, which leaves them out of the
// minidump. Also the wipe of a thread's spent stack after a system call copied a secret there.
#pragma once
#include <windows.h>

#include <stddef.h>

#include <new>
#include <type_traits>

// Committed, zeroed read-write pages for `bytes`, listed as secret until freed; null when the
// system has no memory for them (or the list is full). Free with FreeCredentialMemory.
void* AllocateCredentialMemory(size_t bytes);

// Wipes and frees what AllocateCredentialMemory gave, and takes it off the list. Null is ignored.
void FreeCredentialMemory(void* memory);

// The secret ranges now listed, for the crash reporter: copies up to `capacity` of them into
// `bases` and `sizes` and returns how many there are. Allocates nothing and takes no lock, so it
// can be called after a fault on any thread.
size_t CredentialMemoryRanges(ULONG64* bases, ULONG* sizes, size_t capacity);

// Wipes the stack below the caller's frame, where a system call it made (a window text read or
// set through an ANSI call, converted through a buffer on the stack) may have left a copy that a
// later, deeper call would bring back inside the range a minidump takes.
void WipeSpentStack();

// The login's record and a secret buffer of the same kind, owned: made in credential memory
// (a record is constructed there, a buffer is zeroed) and destroyed and wiped at the end of the
// scope. What a record's members allocate elsewhere (a host name) is no secret.
template <typename T>
class CredentialBlock {
public:
    CredentialBlock() : m_block(Make()) {}
    ~CredentialBlock()
    {
        if (m_block) {
            if constexpr (!std::is_trivially_destructible<T>::value)
                m_block->~T();
            FreeCredentialMemory(m_block);
        }
    }
    CredentialBlock(const CredentialBlock&) = delete;
    CredentialBlock& operator=(const CredentialBlock&) = delete;
    T* get() const { return m_block; }
    T* operator->() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    static T* Make()
    {
        void* memory = AllocateCredentialMemory(sizeof(T));
        if constexpr (std::is_class<T>::value) {
            if (memory)
                return new (memory) T();
        }
        return static_cast<T*>(memory);
    }

    T* m_block;
};
