// The upload's settings: the deposit client's registry values it reads (never writes), the
// list of servers the login dialog offers, the connection made from the chosen server URL,
// and the checks on what the user typed before it goes into a request.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "upload_context.h"

// The server offered when the client names none: the vendor's deposit site. Deployments set
// their own through the client's "WebServicesUrl" setting.
extern const char kDefaultServerUrl[];

// Registry paths, relative to the root key given with them.
extern const char kWebServicesUrlSetting[];    // HKEY_LOCAL_MACHINE
extern const char kLastAuthUsernameSetting[];  // HKEY_CURRENT_USER
extern const char kLastAuthLocationSetting[];  // HKEY_CURRENT_USER

// Reads the string value at `path` below `root`: the components are separated by '/' or '\',
// the last one is the value's name. True only for a REG_SZ or REG_EXPAND_SZ value (not
// expanded) that fits `capacity` bytes with its terminator; `buffer` then holds it,
// terminated. Otherwise false, with `buffer` empty (when `capacity` allows).
bool ReadRegistryString(HKEY root, const char* path, char* buffer, DWORD capacity);

// The servers the login dialog offers, in order, without duplicates; the program keeps one
// list, emptied by each UploadArchive call.
std::vector<std::string>& ServerUrlList();

// Reduces `url` to its scheme, host and port (the port only when it is not the scheme's
// default) and appends it to ServerUrlList unless an equal text is there already. URLs that
// cannot be parsed, or whose scheme is not http or https, are not added. Returns whether it
// was added.
bool AddServerUrl(const char* url);

// Takes the host, port and security of the context's server URL (its path, user name and
// password are ignored: the request always goes to "/SupportalServlet" and carries no URL
// credentials). False when the URL cannot be parsed or is not http or https.
bool PrepareConnection(UploadContext* context);

// Why what was typed into the login dialog cannot be sent, or empty when it can: an empty
// user name, password or location code (the server refuses it after the whole archive was
// sent), one with a control character (a line break would end a request header), or a server
// URL that PrepareConnection refuses.
std::string CheckLoginInput(const UploadContext& context);

// The host of `serverUrl` when the credentials would cross the network readable by anyone on
// it: an http URL whose host is not this machine's loopback ("localhost", 127.x.x.x, ::1).
// Empty for https, for the loopback, and for a URL that cannot be parsed.
std::string PlainTextCredentialsHost(const char* serverUrl);
