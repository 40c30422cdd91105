// ResetFolderTreeAcls: the top checked on its own handle, then a depth-first walk through
// handles that sets each entry's inherited list on that entry alone.
#include "folder_acl_reset.h"

#include <string>
#include <vector>

#include "folder_tree.h"
#include "folder_walk.h"
#include "handle_deletion.h"
#include "scoped_handles.h"

namespace {

// An access list from the list builders, freed with LocalFree.
class OwnedAcl {
public:
    explicit OwnedAcl(PACL acl) : m_acl(acl) {}
    ~OwnedAcl() { if (m_acl) LocalFree(m_acl); }
    OwnedAcl(const OwnedAcl&) = delete;
    OwnedAcl& operator=(const OwnedAcl&) = delete;
    PACL get() const { return m_acl; }

private:
    PACL m_acl;
};

// What each handle of the walk asks for: reading the old list, writing the new one.
const DWORD kResetAccess = READ_CONTROL | WRITE_DAC;

struct Walk {
    unsigned linksLeft = 0;
    bool failed = false;
};

void ResetContents(HANDLE folder, const std::string& path, const std::string& finalPath, PACL folderAcl, Walk& walk);

// Sets the inherited list `acl` on the entry open as `entry` (final path `finalPath`).
bool SetInherited(HANDLE entry, const std::string& finalPath, PACL acl)
{
    const DWORD error = SetHandleSecurity(entry, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, acl, true);
    if (error != ERROR_SUCCESS) {
        AclTrace("Cannot set the inherited list of %s: %lu\n", finalPath.c_str(), error);
        return false;
    }
    return true;
}

// One entry the listing of a folder (whose new list is `folderAcl`) found at `path`.
void ResetEntry(const std::string& path, const std::string& expectedPath, const FolderEntry& found, PACL folderAcl,
                Walk& walk)
{
    if (found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        AclTrace("Left %s as it is: it is a link\n", expectedPath.c_str());
        ++walk.linksLeft;
        return;
    }
    DWORD attributes = 0;
    ScopedHandle entry(OpenListedEntry(path.c_str(), found, expectedPath, kResetAccess, &attributes));
    if (!entry) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_INVALID) {
            // The open reached something else than what was listed there: a link the system
            // followed, or one put in the entry's place since the listing.
            AclTrace("Left %s as it is: it leads elsewhere\n", expectedPath.c_str());
            ++walk.linksLeft;
        } else {
            AclTrace("Cannot open %s as it was listed: %lu\n", expectedPath.c_str(), error);
            walk.failed = true;
        }
        return;
    }
    const bool folder = IsPlainFolder(attributes);
    if (!folder) {
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(entry.get(), &information)) {
            AclTrace("Cannot read %s: %lu\n", expectedPath.c_str(), GetLastError());
            walk.failed = true;
            return;
        }
        if (information.nNumberOfLinks > 1) {
            AclTrace("Left %s as it is: its file has %lu links\n", expectedPath.c_str(),
                     information.nNumberOfLinks);
            ++walk.linksLeft;
            return;
        }
    }
    OwnedAcl acl(BuildInheritedAcl(folderAcl, folder));
    if (!acl.get() || !SetInherited(entry.get(), expectedPath, acl.get())) {
        walk.failed = true;
        return;
    }
    if (folder)
        ResetContents(entry.get(), path, expectedPath, acl.get(), walk);
}

void ResetContents(HANDLE folder, const std::string& path, const std::string& finalPath, PACL folderAcl, Walk& walk)
{
    std::vector<FolderEntry> entries;
    if (!ListThroughHandle(folder, entries)) {
        AclTrace("Cannot list %s: %lu\n", finalPath.c_str(), GetLastError());
        walk.failed = true;
        return;
    }
    for (const FolderEntry& found : entries) {
        char entryPath[MAX_PATH];
        if (!JoinPath(entryPath, path.c_str(), found.name.c_str())) {
            AclTrace("Cannot name %s\\%s in MAX_PATH\n", finalPath.c_str(), found.name.c_str());
            walk.failed = true;
            continue;
        }
        ResetEntry(entryPath, finalPath + "\\" + found.name, found, folderAcl, walk);
    }
}

// The list the top gets: `fresh`, then the entries it inherits now from the folder above.
PACL TopAcl(HANDLE top, PACL fresh)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL current = nullptr;
    if (GetSecurityInfo(top, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        current = nullptr;
    PACL acl = KeepInheritedEntries(fresh, current);
    if (descriptor)
        LocalFree(descriptor);
    return acl;
}

} // namespace

FolderResetOutcome ResetFolderTreeAcls(const char* folder, UsersAccess users)
{
    FolderResetOutcome outcome;
    outcome.result = FOLDER_RESET_NOT_A_FOLDER;
    const DWORD found = GetFileAttributesA(folder);
    if (found == INVALID_FILE_ATTRIBUTES || !IsPlainFolder(found))
        return outcome;
    DWORD attributes = 0;
    ScopedHandle top(OpenEntryChecked(folder, found, std::string(), kResetAccess, &attributes));
    if (!top)
        return outcome;
    // A folder above may have become a link since the folder was checked: the handle is then
    // on whatever the link reaches, which its final path tells.
    const std::string finalFolder = FinalPath(top.get());
    if (finalFolder.empty() || _stricmp(finalFolder.c_str(), LongFullPath(folder).c_str()) != 0) {
        AclTrace("Refused %s: it leads to %s\n", folder, finalFolder.empty() ? "an unknown place" : finalFolder.c_str());
        outcome.result = FOLDER_RESET_ELSEWHERE;
        return outcome;
    }
    outcome.result = FOLDER_RESET_FAILED;
    OwnedAcl fresh(BuildResetAcl(SE_FILE_OBJECT, users));
    if (!fresh.get())
        return outcome;
    OwnedAcl acl(TopAcl(top.get(), fresh.get()));
    if (!acl.get())
        return outcome;
    const DWORD error = SetHandleSecurity(top.get(), DACL_SECURITY_INFORMATION, nullptr, nullptr, acl.get(), true);
    if (error != ERROR_SUCCESS) {
        AclTrace("Cannot set the list of %s: %lu\n", finalFolder.c_str(), error);
        return outcome;
    }
    AclTrace("Changed DACL on %s\n", folder);
    Walk walk;
    ResetContents(top.get(), folder, finalFolder, acl.get(), walk);
    outcome.linksLeft = walk.linksLeft;
    outcome.result = walk.failed ? FOLDER_RESET_FAILED : FOLDER_RESET_DONE;
    return outcome;
}
