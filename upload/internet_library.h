// WinINet, which only the upload needs: loaded from the system folder when the login dialog or
// the upload first uses it, not at start-up. The process-wide connection limits are raised as
// it loads, before any connection is made.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <string>

struct InternetCalls {
    decltype(&::InternetOpenA) open;
    decltype(&::InternetConnectA) connect;
    decltype(&::HttpOpenRequestA) openRequest;
    decltype(&::HttpAddRequestHeadersA) addRequestHeaders;
    decltype(&::HttpSendRequestExA) sendRequestEx;
    decltype(&::HttpEndRequestA) endRequest;
    decltype(&::HttpQueryInfoA) queryInfo;
    decltype(&::InternetWriteFile) writeFile;
    decltype(&::InternetReadFile) readFile;
    decltype(&::InternetSetOptionA) setOption;
    decltype(&::InternetQueryOptionA) queryOption;
    decltype(&::InternetCloseHandle) closeHandle;
    decltype(&::InternetGetLastResponseInfoA) getLastResponseInfo;
    decltype(&::InternetCrackUrlA) crackUrl;
    decltype(&::InternetCreateUrlA) createUrl;
};

// The library's calls, loaded once per process (from any thread). Null when the library or
// one of the entry points is missing: then `error` (when given) says which, and the last error
// is its code.
const InternetCalls* InternetLibrary(std::string* error = nullptr);

// The connection limits raised as the library loads: per server, HTTP/1.1 and HTTP/1.0 alike.
const DWORD kConnectionsPerServer = 100;
