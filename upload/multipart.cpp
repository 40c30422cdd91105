// The body's framing around the archive bytes.
#include "multipart.h"

#include <windows.h>
#include <rpc.h>
#include <stdio.h>

std::string MakeBoundary()
{
    UUID uuid;
    const RPC_STATUS made = UuidCreate(&uuid);
    // RPC_S_UUID_LOCAL_ONLY still gives a UUID unique to this computer, which is enough for a
    // boundary; any other failure yields the empty string.
    if (made != RPC_S_OK && made != RPC_S_UUID_LOCAL_ONLY)
        return std::string();
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text)
        return std::string();
    std::string boundary = "0000----" + std::string(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    return boundary;
}

std::string BuildPartHead(const std::string& boundary, const char* archivePath, unsigned long long size)
{
    char length[24];
    // 24 characters hold the 20 digits of the largest unsigned long long and the NUL.
    snprintf(length, sizeof length, "%llu", size);
    return "--" + boundary + "\r\n"
           "Content-Disposition: form-data; name=\"file\"; filename=\"" + archivePath + "\"\r\n"
           "Content-Type: application/tar\r\n"
           "Content-Length: " + length + "\r\n\r\n";
}

std::string BuildPartTail(const std::string& boundary)
{
    // The leading CRLF ends the archive bytes, and the trailing "--" closes the body.
    return "\r\n--" + boundary + "--\r\n";
}
