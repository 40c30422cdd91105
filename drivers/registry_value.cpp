// Typed, always-terminated reads of registry values.
#include "registry_value.h"

// A value stored without its NUL that exactly fills the buffer is refused, not cut: with
// bufferSize 8, "abcdefgh" (8 bytes, no NUL) fails, while "abcdefg" with its NUL (also 8 bytes) is
// accepted.
bool ReadRegistryText(HKEY key, const char* name, bool multiString, char* buffer,
                      DWORD bufferSize)
{
    // With no bytes there is not even room for the empty string written below.
    if (bufferSize == 0)
        return false;
    buffer[0] = '\0';
    DWORD type = REG_NONE;
    DWORD size = bufferSize;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)
            != ERROR_SUCCESS
        || (type != REG_SZ && !(multiString && type == REG_MULTI_SZ))
        // A value stored without its NUL reads as exactly its bytes: it must leave room for
        // the terminator added here.
        || (size == bufferSize && buffer[bufferSize - 1] != '\0')) {
        // A failed or too-large read may have left partial bytes, so the buffer is emptied again.
        buffer[0] = '\0';
        return false;
    }
    // A short value gets its terminator right after its bytes (for example "abc" with size 3 ends
    // at buffer[3]); a full buffer already ends in NUL at bufferSize - 1.
    buffer[size < bufferSize ? size : bufferSize - 1] = '\0';
    return true;
}

bool ReadRegistryDword(HKEY key, const char* name, DWORD* value)
{
    DWORD type = REG_NONE;
    DWORD data = 0;
    // A value shorter than four bytes reads successfully but fails the size check below.
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size)
            != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof data)
        return false;
    *value = data;
    return true;
}

void LowerCopy(const char* text, char* lowered, size_t size)
{
    if (size == 0)
        return;
    size_t i = 0;
    // The loop stops at size - 1: with size 4, "ABCDEF" becomes "abc".
    for (; text[i] && i + 1 < size; ++i) {
        const char c = text[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lowered[i] = '\0';
}
