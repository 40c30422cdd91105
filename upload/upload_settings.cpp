// Registry settings, the server list and the connection of the upload.
#include "upload_settings.h"

#include <wininet.h>
#include <stdio.h>
#include <string.h>

#include "internet_library.h"
#include "product.h"

// The settings below are paths for ReadRegistryString: it opens each '/'-separated component as a
// subkey and reads the last as the value's name.
#define CLIENT_SETTINGS "Software/" PRODUCT_BRAND_FOLDER "/" PRODUCT_NAME "/"

const char kDefaultServerUrl[] = "https://deposit.velmora.example";
const char kWebServicesUrlSetting[] = CLIENT_SETTINGS "WebServicesUrl";
const char kLastAuthUsernameSetting[] = CLIENT_SETTINGS "LastAuthUsername";
const char kLastAuthLocationSetting[] = CLIENT_SETTINGS "LastAuthLocation";

namespace {

// PrepareConnection stores a pointer to this array in the context, so it must outlive every
// upload; the chosen URL's own path is never used.
const char kServletPath[] = "/SupportalServlet";

// The scheme, host and port of a URL. False when it cannot be parsed, names no host, or its
// scheme is not http or https.
struct ServerAddress {
    char scheme[16];
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1];
    INTERNET_SCHEME kind;
    INTERNET_PORT port;
};

bool CrackServerUrl(const char* url, ServerAddress& address)
{
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    // The lengths are the buffers' sizes, so the crack copies the scheme and host into `address`
    // instead of pointing into `url`.
    parts.lpszScheme = address.scheme;
    parts.dwSchemeLength = sizeof address.scheme;
    parts.lpszHostName = address.host;
    parts.dwHostNameLength = sizeof address.host;
    const InternetCalls* internet = InternetLibrary();
    // A library that cannot be loaded makes every URL count as unparsable.
    if (!internet || !internet->crackUrl(url, 0, 0, &parts))
        return false;
    address.kind = parts.nScheme;
    address.port = parts.nPort;
    return (parts.nScheme == INTERNET_SCHEME_HTTP || parts.nScheme == INTERNET_SCHEME_HTTPS)
           && address.host[0] != '\0';
}

// A dotted IPv4 address of four decimal parts (0 to 255) whose first part is 127.
bool IsIpv4Loopback(const char* host)
{
    unsigned parts[4];
    char rest;
    if (sscanf(host, "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest) != 4)
        return false;
    for (unsigned part : parts) {
        if (part > 255)
            return false;
    }
    // sscanf skips blanks and takes signs; only digits and dots are an address.
    return parts[0] == 127 && strspn(host, "0123456789.") == strlen(host);
}

// The loopback as a URL names it. A name is never looked up: only "localhost" itself, which
// the system keeps on this machine, counts.
bool IsLoopbackHost(std::string host)
{
    // "[::1]" becomes "::1"; the size check leaves "[]" as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // IPv6 loopback is matched by text, so only these two spellings count.
    return _stricmp(host.c_str(), "localhost") == 0 || IsIpv4Loopback(host.c_str()) || host == "::1"
           || host == "0:0:0:0:0:0:0:1";
}

bool HasControlCharacter(const char* text)
{
    // Read as unsigned so bytes of 0x80 and above, such as UTF-8, are not taken for control
    // characters.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < 0x20 || *c == 0x7F)
            return true;
    }
    return false;
}

} // namespace

bool ReadRegistryString(HKEY root, const char* path, char* buffer, DWORD capacity)
{
    // Emptied first so that every false return leaves the buffer empty.
    if (capacity > 0)
        buffer[0] = '\0';
    // Each call peels off one component: "A/B/C" opens A, then B below it, and reads the value C.
    const char* separator = strpbrk(path, "/\\");
    if (!separator) {
        if (capacity == 0)
            return false;
        DWORD type = REG_NONE;
        DWORD size = capacity;
        if (RegQueryValueExA(root, path, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS
            || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            buffer[0] = '\0';
            return false;
        }
        // A value stored without its terminator gets one, if there is room for it.
        if (size == 0 || buffer[size - 1] != '\0') {
            if (size >= capacity) {
                buffer[0] = '\0';
                return false;
            }
            buffer[size] = '\0';
        }
        return true;
    }
    HKEY key;
    const std::string first(path, separator);
    if (RegOpenKeyExA(root, first.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // The subkey stays open only while the rest of the path is read below it.
    const bool found = ReadRegistryString(key, separator + 1, buffer, capacity);
    RegCloseKey(key);
    return found;
}

std::vector<std::string>& ServerUrlList()
{
    static std::vector<std::string> list;
    return list;
}

bool AddServerUrl(const char* url)
{
    ServerAddress address;
    if (!CrackServerUrl(url, address))
        return false;
    // Only the scheme, host and port go into the rebuilt URL, so two URLs that differ only in path
    // or credentials compare equal.
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = address.scheme;
    parts.nScheme = address.kind;
    parts.lpszHostName = address.host;
    parts.nPort = address.port;
    char reduced[1024];
    DWORD length = sizeof reduced;
    // CrackServerUrl succeeded, so the library is loaded and the pointer is not null. A rebuilt
    // URL longer than `reduced` fails here and is not added.
    if (!InternetLibrary()->createUrl(&parts, 0, reduced, &length))
        return false;
    std::vector<std::string>& list = ServerUrlList();
    for (const std::string& known : list) {
        if (known == reduced)
            return false;
    }
    list.push_back(reduced);
    return true;
}

bool PrepareConnection(UploadContext* context)
{
    // Cleared first so a refused URL leaves no earlier host behind; CreateUploadJob refuses an
    // empty host.
    context->hostName.clear();
    ServerAddress address;
    // The control-character check covers the whole URL, including the parts that are not kept.
    if (!CrackServerUrl(context->serverUrl, address) || HasControlCharacter(context->serverUrl))
        return false;
    context->port = address.port;
    context->verb = "POST";
    context->object = kServletPath;
    context->secure = address.kind == INTERNET_SCHEME_HTTPS;
    context->hostName = address.host;
    return true;
}

std::string CheckLoginInput(const UploadContext& context)
{
    struct Field {
        const char* text;
        const char* what;
        bool credential;   // must not be empty (the server address has a check of its own)
    };
    const Field fields[] = {
        { context.userName, "user name", true },
        { context.password, "password", true },
        { context.locationCode, "location code", true },
        { context.serverUrl, "server address", false },
    };
    // The first empty field in this order is the one reported, and every field is checked for
    // emptiness before any is checked for control characters.
    for (const Field& field : fields) {
        if (field.credential && !field.text[0])
            return std::string("Please enter your ") + field.what + ".";
    }
    for (const Field& field : fields) {
        if (HasControlCharacter(field.text))
            return std::string("The ") + field.what + " must not contain line breaks or other control characters.";
    }
    std::string missing;
    // Checked before the URL, because CrackServerUrl also fails without the library, and the
    // reason would then read as an invalid address.
    if (!InternetLibrary(&missing))
        return "The upload cannot be made: " + missing;
    ServerAddress address;
    if (!CrackServerUrl(context.serverUrl, address)) {
        // Big enough for the 1024-byte server URL and the text around it; snprintf cuts anything
        // longer.
        char message[1200];
        snprintf(message, sizeof message,
                 "The server address \"%s\" is not a valid http or https address, such as %s.",
                 context.serverUrl, kDefaultServerUrl);
        return message;
    }
    return std::string();
}

std::string PlainTextCredentialsHost(const char* serverUrl)
{
    ServerAddress address;
    // A URL that cannot be parsed returns empty here, so no plain-text warning is raised for it.
    if (!CrackServerUrl(serverUrl, address) || address.kind != INTERNET_SCHEME_HTTP
        || IsLoopbackHost(address.host))
        return std::string();
    return address.host;
}
