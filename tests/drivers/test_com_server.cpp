// A COM in-process server for the tests, copied under the names of the servers the program
// registers. It registers whatever class the test assigned to its file name and counts its
// registrations, both under HKLM\Software\Supportal Tests\ComServer\<file name>:
//   "CLSID", "ProgID"   what DllRegisterServer registers (REG_SZ, written by the test);
//   "FailRegister"      DWORD 1: DllRegisterServer reports failure and registers nothing;
//   "Registrations", "Unregistrations"   DWORD counters kept by the server.
#include <windows.h>
#include <olectl.h>
#include <shlwapi.h>
#include <stdio.h>

namespace {

HMODULE g_module = nullptr;

// The test's key of this copy of the server: "Software\Supportal Tests\ComServer\<file name>".
bool ServerKey(char* path, size_t size)
{
    char self[MAX_PATH];
    if (!GetModuleFileNameA(g_module, self, MAX_PATH))
        return false;
    return snprintf(path, size, "Software\\Supportal Tests\\ComServer\\%s", PathFindFileNameA(self))
           < static_cast<int>(size);
}

bool ReadText(HKEY key, const char* name, char* text, DWORD size)
{
    DWORD type = 0;
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS
           && type == REG_SZ;
}

DWORD ReadDword(HKEY key, const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD)
        return 0;
    return value;
}

void Count(HKEY key, const char* name)
{
    const DWORD value = ReadDword(key, name) + 1;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool SetDefault(const char* path, const char* value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                       static_cast<DWORD>(lstrlenA(value) + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Opens this copy's test key for reading and counting.
bool OpenServerKey(HKEY* key)
{
    char keyPath[MAX_PATH];
    return ServerKey(keyPath, sizeof keyPath)
           && RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | KEY_WRITE, key) == ERROR_SUCCESS;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

STDAPI DllRegisterServer()
{
    HKEY key;
    if (!OpenServerKey(&key))
        return SELFREG_E_CLASS;
    char clsid[64], progId[128], self[MAX_PATH], path[MAX_PATH];
    HRESULT result = SELFREG_E_CLASS;
    if (ReadDword(key, "FailRegister") != 1 && ReadText(key, "CLSID", clsid, sizeof clsid)
        && ReadText(key, "ProgID", progId, sizeof progId) && GetModuleFileNameA(g_module, self, MAX_PATH)) {
        snprintf(path, sizeof path, "CLSID\\%s\\InprocServer32", clsid);
        bool ok = SetDefault(path, self);
        snprintf(path, sizeof path, "CLSID\\%s\\ProgID", clsid);
        ok = SetDefault(path, progId) && ok;
        snprintf(path, sizeof path, "%s\\CLSID", progId);
        ok = SetDefault(path, clsid) && ok;
        if (ok) {
            Count(key, "Registrations");
            result = S_OK;
        }
    }
    RegCloseKey(key);
    return result;
}

STDAPI DllUnregisterServer()
{
    HKEY key;
    if (!OpenServerKey(&key))
        return SELFREG_E_CLASS;
    char clsid[64], progId[128], path[MAX_PATH];
    if (ReadText(key, "CLSID", clsid, sizeof clsid) && ReadText(key, "ProgID", progId, sizeof progId)) {
        snprintf(path, sizeof path, "CLSID\\%s", clsid);
        SHDeleteKeyA(HKEY_CLASSES_ROOT, path);
        SHDeleteKeyA(HKEY_CLASSES_ROOT, progId);
    }
    Count(key, "Unregistrations");
    RegCloseKey(key);
    return S_OK;
}
