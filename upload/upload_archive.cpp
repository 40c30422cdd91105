// The login and upload loop around one archive.
#include "upload_archive.h"

#include <string>

#include "credential_memory.h"
#include "login_dialog.h"
#include "multipart.h"
#include "upload_dialog.h"
#include "upload_settings.h"
#include "scoped_handles.h"

namespace {

// Fills the server list and the context's first server.
void PrepareServers(UploadContext& context)
{
    ServerUrlList().clear();
    char url[1024];
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kWebServicesUrlSetting, url, sizeof url))
        AddServerUrl(url);
    AddServerUrl(kDefaultServerUrl);
    if (!ServerUrlList().empty())
        lstrcpynA(context.serverUrl, ServerUrlList().front().c_str(), sizeof context.serverUrl);
}

// The bytes the request's body takes around an archive of `size` bytes at `path`.
unsigned long long BodySize(const char* path, unsigned long long size)
{
    const std::string boundary(44, '-');   // "0000----" and a UUID's 36 characters
    return BuildPartHead(boundary, path, size).size() + size + BuildPartTail(boundary).size();
}

// Opens the archive and checks that it can be sent. Sets the result's status and error and
// returns false when it cannot.
bool OpenArchive(const char* path, ScopedHandle& file, UploadContext& context, UploadArchiveResult& result)
{
    // Delete sharing: the caller moves the archive aside and deletes it when the call ends,
    // while a worker that was let go may still read it through its own duplicate.
    file.Reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    char first;
    DWORD got = 0;
    if (!file || !GetFileSizeEx(file.get(), &size) || !ReadFile(file.get(), &first, 1, &got, nullptr)) {
        result.status = UploadArchiveStatus::CannotRead;
        result.error = GetLastError();
        return false;
    }
    if (got == 0) {
        result.status = UploadArchiveStatus::CannotRead;
        result.error = ERROR_FILE_INVALID;   // empty: not an archive
        return false;
    }
    result.archiveSize = static_cast<unsigned long long>(size.QuadPart);
    if (BodySize(path, result.archiveSize) > 0xFFFFFFFFULL) {
        result.status = UploadArchiveStatus::TooLarge;
        return false;
    }
    context.archiveFile = file.get();
    context.archiveSize = static_cast<DWORD>(size.QuadPart);
    return true;
}

// The login and upload loop. False when a dialog could not be shown (`result` says why).
void RunLoginLoop(UploadContext& context, UploadArchiveResult& result)
{
    for (;;) {
        const INT_PTR login = ShowLoginDialog(&context);
        if (login != 1) {
            if (login == -1) {
                result.status = UploadArchiveStatus::DialogFailed;
                result.error = GetLastError();
            }
            return;
        }
        if (!PrepareConnection(&context)) {
            const std::string problem = CheckLoginInput(context);
            MessageBoxA(nullptr, problem.empty() ? "The server address cannot be used." : problem.c_str(),
                        "Warning", MB_OK | MB_ICONWARNING);
            continue;
        }
        if (ShowUploadDialog(&context) != 0) {
            result.status = UploadArchiveStatus::DialogFailed;
            result.error = GetLastError();
            return;
        }
        result.lastUpload = context.lastOutcome;
        if (context.lastOutcome == UploadOutcome::Uploaded)
            ++result.uploadsCompleted;
    }
}

} // namespace

UploadArchiveResult UploadArchive(const char* archivePath)
{
    UploadArchiveResult result;
    // The record holds the password for the whole call (the login shown again after an upload
    // offers it again): it lives in credential memory, never on this thread's stack.
    CredentialBlock<UploadContext> block;
    if (!block) {
        result.status = UploadArchiveStatus::DialogFailed;
        result.error = ERROR_NOT_ENOUGH_MEMORY;
        return result;
    }
    UploadContext& context = *block.get();
    context.archivePath = archivePath;
    context.replyContentLength = -1;
    PrepareServers(context);

    ScopedHandle archive;
    if (OpenArchive(archivePath, archive, context, result)) {
        ReadRegistryString(HKEY_CURRENT_USER, kLastAuthUsernameSetting, context.userName, sizeof context.userName);
        ReadRegistryString(HKEY_CURRENT_USER, kLastAuthLocationSetting, context.locationCode,
                           sizeof context.locationCode);
        RunLoginLoop(context, result);
    }
    return result;
}
