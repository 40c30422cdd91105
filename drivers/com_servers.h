// The COM in-process servers a scanner driver needs (the RDM scanner's five): whether each is
// registered so that it can be created (ProgID, class key and a server DLL that loads), and
// registering and unregistering them through the servers' own DllRegisterServer and
// DllUnregisterServer.
#pragma once
#include <windows.h>

struct ComServer {
    const char* dllName;        // file name of the server DLL
    const wchar_t* clsid;       // "{...}" registry form; null ends a table
    const char* progId;
};

// The RDM scanner's servers, ended by an entry without a CLSID.
extern const ComServer RdmComServers[];

// True when the CLSID's ProgID is exactly `progId`, HKCR\CLSID\{...}\InprocServer32 opens,
// its default value reads and the DLL it names (quotes removed) loads. The library is freed
// again at once.
bool IsComServerRegistered(const wchar_t* clsid, const char* progId);

// True when every server of `table` is registered; stops at the first that is not.
bool AreComServersRegistered(const ComServer* table);

// For every server of `table` that is not registered: copies folder `sourceFolderId` (a
// well-known path id) + its DLL name into the system directory, replacing a file there, loads
// the copy and calls its DllRegisterServer. False at the first copy, load or lookup that fails
// or registration that reports failure (traced, with the last error saying why); true
// otherwise, also when nothing was missing.
bool RegisterComServers(const ComServer* table, DWORD sourceFolderId);

// For every server of `table` that is registered: loads system directory + its DLL name and
// calls its DllUnregisterServer. False at the first load, lookup or unregistration that fails
// (traced, with the last error saying why); true otherwise.
bool UnregisterComServers(const ComServer* table);
