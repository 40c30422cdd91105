// Arranging the client's registry key for tests.
#include "product_registry.h"

#include <shlwapi.h>

#include "product.h"

void DeleteProductKey()
{
    // Removes the key together with its subkeys and values.
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY);
}

namespace {
HKEY CreateProductKey()
{
    // Opens the key or creates it; the handle stays null if that fails.
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    return key;
}
} // namespace

void SetProductString(const char* name, const std::string& value, DWORD type)
{
    HKEY key = CreateProductKey();
    // The size includes the terminating NUL.
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void SetProductDword(const char* name, DWORD value)
{
    HKEY key = CreateProductKey();
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

std::wstring ReadProductValueWide(const char* name, DWORD* type, bool* found)
{
    *found = false;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t wideName[256];
    MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 256);
    wchar_t data[512] = {};
    // One wchar_t is held back, so the zeroed buffer always keeps a terminator.
    DWORD size = sizeof data - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, wideName, nullptr, type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::wstring();
    *found = true;
    // The length comes from the bytes returned, so a stored terminator becomes part of the result:
    // six bytes give three characters. A value longer than the buffer fails the query and reads as
    // not found.
    return std::wstring(data, size / sizeof(wchar_t));
}
