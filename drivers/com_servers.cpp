// Registration checks of COM in-process servers.
#include "com_servers.h"

#include <objbase.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "registry_value.h"
#include "scoped_handles.h"

namespace {

// A string that a COM call allocated; freed with CoTaskMemFree.
class ComString {
public:
    ComString() = default;
    ~ComString() { CoTaskMemFree(m_text); }
    ComString(const ComString&) = delete;
    ComString& operator=(const ComString&) = delete;

    LPOLESTR* out() { return &m_text; }
    // The text in the ANSI code page into `narrow` (`size` bytes); false when it does not fit.
    bool ToAnsi(char* narrow, int size) const
    {
        return m_text && WideCharToMultiByte(CP_ACP, 0, m_text, -1, narrow, size, nullptr, nullptr) > 0;
    }

private:
    LPOLESTR m_text = nullptr;
};

} // namespace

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
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(clsid), &id)))
        return false;
    ComString registeredProgId;
    char narrowProgId[260];
    if (FAILED(ProgIDFromCLSID(id, registeredProgId.out()))
        || !registeredProgId.ToAnsi(narrowProgId, sizeof narrowProgId)
        || strcmp(narrowProgId, progId) != 0)
        return false;

    ComString clsidText;
    char narrowClsid[260];
    char keyPath[516];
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
