// The client's registry key under HKEY_LOCAL_MACHINE, as tests arrange it. Wine's HKLM is
// writable and private to the test prefix.
#pragma once
#include <windows.h>

#include <string>

void DeleteProductKey();
void SetProductString(const char* name, const std::string& value, DWORD type = REG_SZ);
void SetProductDword(const char* name, DWORD value);

// The raw bytes of a value read through the wide API (Wine's ANSI read adds a NUL that may
// not be stored); empty with `found` false when it is missing.
std::wstring ReadProductValueWide(const char* name, DWORD* type, bool* found);
