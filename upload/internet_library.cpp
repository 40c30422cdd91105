// Loading WinINet on first use, binding the calls the upload makes and raising the
// process-wide connection limits once.
#include "internet_library.h"

#include "system_library.h"

namespace {

struct LoadedInternet {
    InternetCalls calls = {};
    bool complete = false;
    std::string error;
    DWORD errorCode = ERROR_SUCCESS;
};

LoadedInternet Load()
{
    LoadedInternet loaded;
    SystemLibrary library("wininet.dll");
    InternetCalls& c = loaded.calls;
    library.Bind(c.open, "InternetOpenA");
    library.Bind(c.connect, "InternetConnectA");
    library.Bind(c.openRequest, "HttpOpenRequestA");
    library.Bind(c.addRequestHeaders, "HttpAddRequestHeadersA");
    library.Bind(c.sendRequestEx, "HttpSendRequestExA");
    library.Bind(c.endRequest, "HttpEndRequestA");
    library.Bind(c.queryInfo, "HttpQueryInfoA");
    library.Bind(c.writeFile, "InternetWriteFile");
    library.Bind(c.readFile, "InternetReadFile");
    library.Bind(c.setOption, "InternetSetOptionA");
    library.Bind(c.queryOption, "InternetQueryOptionA");
    library.Bind(c.closeHandle, "InternetCloseHandle");
    library.Bind(c.getLastResponseInfo, "InternetGetLastResponseInfoA");
    library.Bind(c.crackUrl, "InternetCrackUrlA");
    library.Bind(c.createUrl, "InternetCreateUrlA");
    loaded.complete = library.Complete();
    loaded.error = library.Error();
    loaded.errorCode = library.ErrorCode();
    if (loaded.complete) {
        // The upload may open many connections to one server: raise the per-server limits,
        // which hold for every connection the process makes from now on.
        DWORD limit = kConnectionsPerServer;
        c.setOption(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit, sizeof limit);
        c.setOption(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &limit, sizeof limit);
    }
    return loaded;
}

} // namespace

const InternetCalls* InternetLibrary(std::string* error)
{
    // Loaded by the first caller; a caller on another thread waits for it.
    static const LoadedInternet loaded = Load();
    if (loaded.complete)
        return &loaded.calls;
    if (error)
        *error = loaded.error;
    SetLastError(loaded.errorCode);
    return nullptr;
}
