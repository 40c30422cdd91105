// Reading registry values into fixed buffers safely: the value's type is checked and the text
// is always terminated, also when it was stored without its NUL or fills the buffer.
#pragma once
#include <windows.h>

#include <stddef.h>

// Reads the string value `name` of `key` into `buffer` (`bufferSize` bytes) and terminates it,
// also when it was stored without its NUL. Accepts REG_SZ, and with `multiString` REG_MULTI_SZ
// too (then the buffer holds its first string). False, with an empty buffer, when the value is
// missing, of another type, or holds more than bufferSize - 1 characters.
bool ReadRegistryText(HKEY key, const char* name, bool multiString, char* buffer,
                      DWORD bufferSize);

// Reads the REG_DWORD value `name` of `key`; false when it is missing or not a 4-byte DWORD.
bool ReadRegistryDword(HKEY key, const char* name, DWORD* value);

// Copies `text` with ASCII letters lowered into `lowered` (`size` bytes), cut to fit.
void LowerCopy(const char* text, char* lowered, size_t size);
