// The COM in-process servers a scanner driver needs (the RDM scanner's five), and whether each
// is registered so that it can be created: ProgID, class key and a server DLL that loads.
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
