// Registration checks, registration and unregistration of COM in-process servers.
#include "com_servers.h"

#include <objbase.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "debug_trace.h"
#include "registry_value.h"
#include "scoped_handles.h"
#include "system_files.h"
#include "wellknown_paths.h"

namespace {

// A string that a COM call allocated; freed with CoTaskMemFree.
class ComString {
public:
    ComString() = default;
    ~ComString() { CoTaskMemFree(m_text); }
    ComString(const ComString&) = delete;
    ComString& operator=(const ComString&) = delete;

    // The COM call writes its allocated string here, and the destructor frees it.
    LPOLESTR* out() { return &m_text; }
    // The text in the ANSI code page into `narrow` (`size` bytes); false when it does not fit.
    bool ToAnsi(char* narrow, int size) const
    {
        // With a length of -1 the closing null is converted too, so a result above 0 means the
        // whole text fit; text longer than `size` makes the call return 0. False also when no
        // string was ever received.
        return m_text && WideCharToMultiByte(CP_ACP, 0, m_text, -1, narrow, size, nullptr, nullptr) > 0;
    }

private:
    LPOLESTR m_text = nullptr;
};

typedef HRESULT (STDAPICALLTYPE *SelfRegistration)();

// Loads `dll`, calls its exported `entry` ("DllRegisterServer" or "DllUnregisterServer") and
// frees it again; false (traced) when any of that fails, with the last error saying why (the
// entry's own result when it reports a failure).
bool CallSelfRegistration(const char* dll, const char* entry)
{
    HMODULE library = LoadLibraryA(dll);
    if (!library) {
        DebugTrace("LoadLibrary(%s) failed: %lu\n", dll, GetLastError());
        return false;
    }
    const SelfRegistration call = reinterpret_cast<SelfRegistration>(
        reinterpret_cast<void*>(GetProcAddress(library, entry)));
    HRESULT result = E_FAIL;
    DWORD error = ERROR_SUCCESS;
    if (!call) {
        error = GetLastError();
        DebugTrace("%s has no %s: %lu\n", dll, entry, error);
    } else if (FAILED(result = call())) {
        // A failing HRESULT becomes the last error, so a caller reading GetLastError() sees the
        // entry's own code.
        error = static_cast<DWORD>(result);
        DebugTrace("%s of %s failed: %08lx\n", entry, dll, static_cast<unsigned long>(result));
    }
    FreeLibrary(library);
    // Set only after FreeLibrary, so that call cannot overwrite the reason; ERROR_SUCCESS when the
    // entry succeeded.
    SetLastError(error);
    return call && SUCCEEDED(result);
}

} // namespace

// Each entry pairs a DLL file name with the CLSID and ProgID it is expected to register; the
// all-null entry ends the table for the loops below.
const ComServer RdmComServers[] = {
    {"rdmmicr.dll", L"{0215E068-612B-4848-9B94-E3374FB1B6E9}", "RDMMICR.MICR.1"},
    {"rdmtiff.dll", L"{0EA69A0A-1123-490E-840F-3E2642938947}", "RDMTIFF.TIFF.1"},
    {"rdmxutil.dll", L"{0F615A5A-868C-4748-8A2D-A15CDA6A7F82}", "RDMXUtil.XUtil.1"},
    {"rdmco.dll", L"{122FEF1E-2444-4DE5-A47E-762465C26606}", "RDMCO.RDMOPOS.1"},
    {"rdmso.dll", L"{7D9F3658-07A9-4ACF-92F3-34F2B29F2F42}", "RDMSO.RDMOPOS.1"},
    {nullptr, nullptr, nullptr},
};

bool IsComServerRegistered(const wchar_t* clsid, const char* progId)
{
    CLSID id;
    // A CLSID text that does not parse counts as not registered.
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(clsid), &id)))
        return false;
    ComString registeredProgId;
    char narrowProgId[260];
    // strcmp is case-sensitive, so a ProgID that differs only in case also counts as not
    // registered.
    if (FAILED(ProgIDFromCLSID(id, registeredProgId.out()))
        || !registeredProgId.ToAnsi(narrowProgId, sizeof narrowProgId)
        || strcmp(narrowProgId, progId) != 0)
        return false;

    ComString clsidText;
    char narrowClsid[260];
    char keyPath[516];
    // An snprintf result of 516 or more means the key path was cut, and that counts as not
    // registered.
    if (FAILED(StringFromCLSID(id, clsidText.out()))
        || !clsidText.ToAnsi(narrowClsid, sizeof narrowClsid)
        || snprintf(keyPath, sizeof keyPath, "CLSID\\%s\\InprocServer32", narrowClsid)
               >= static_cast<int>(sizeof keyPath))
        return false;
    ScopedKey server;
    char dll[261];
    if (!server.Open(HKEY_CLASSES_ROOT, keyPath, KEY_READ)
        || !ReadRegistryText(server.get(), nullptr, false, dll, sizeof dll))
        return false;
    // The default value may quote a path with spaces, and LoadLibraryA needs it unquoted.
    PathUnquoteSpacesA(dll);
    HMODULE library = LoadLibraryA(dll);
    if (!library)
        return false;
    FreeLibrary(library);
    return true;
}

bool AreComServersRegistered(const ComServer* table)
{
    for (const ComServer* server = table; server->clsid; ++server) {
        if (!IsComServerRegistered(server->clsid, server->progId))
            return false;
    }
    return true;
}

bool RegisterComServers(const ComServer* table, DWORD sourceFolderId)
{
    char folder[MAX_PATH];
    // GetWellKnownPath throws rather than return a cut path, so an unknown or too-long folder id
    // leaves by exception before anything is copied.
    GetWellKnownPath(sourceFolderId, folder, sizeof folder);
    for (const ComServer* server = table; server->clsid; ++server) {
        // Servers that already resolve are neither copied nor registered again.
        if (IsComServerRegistered(server->clsid, server->progId))
            continue;
        char source[MAX_PATH];
        char target[MAX_PATH];
        // A source path of MAX_PATH characters or more would be cut, so that case and a system
        // path that cannot be built both report ERROR_FILENAME_EXCED_RANGE.
        if (snprintf(source, sizeof source, "%s\\%s", folder, server->dllName) >= MAX_PATH
            || !SystemFilePath(server->dllName, target)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        // FALSE lets the copy replace an existing DLL of the same name in the system directory.
        if (!CopyFileA(source, target, FALSE)) {
            DebugTrace("CopyFile(%s, %s) failed: %lu\n", source, target, GetLastError());
            return false;
        }
        // Servers registered before a failure stay registered; nothing is rolled back.
        if (!CallSelfRegistration(target, "DllRegisterServer"))
            return false;
    }
    return true;
}

bool UnregisterComServers(const ComServer* table)
{
    for (const ComServer* server = table; server->clsid; ++server) {
        // Only servers that fully resolve are unregistered, so a partly registered server is left
        // alone.
        if (!IsComServerRegistered(server->clsid, server->progId))
            continue;
        char dll[MAX_PATH];
        if (!SystemFilePath(server->dllName, dll)
            || !CallSelfRegistration(dll, "DllUnregisterServer"))
            return false;
    }
    return true;
}
