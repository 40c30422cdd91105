// ResetFolderTreeAcls: the top checked on its own handle and given its list with what it
// inherits from the folder above, then a depth-first walk through handles that sets each
// entry's inherited list on that entry alone; the privileges held for the whole reset, and an
// entry that keeps the administrators out taken over through a handle.
#include "folder_acl_reset.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "folder_tree.h"
#include "folder_walk.h"
#include "handle_deletion.h"
#include "privileges.h"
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

// Opens an entry with the access given, checked as the caller's open checks it.
using CheckedOpen = std::function<HANDLE(DWORD access, DWORD* attributes)>;

// Opens an entry for its list through `open`, with `listing` (FILE_LIST_DIRECTORY for a folder
// to be walked, else 0). When its list refuses the administrators, they take it over first: a
// handle opened for changing the owner alone (which the take-ownership privilege grants
// whatever the list says), the Administrators made its owner on that handle, then the open
// again, now as the owner. An owner may read and change the list but not list a folder whose
// list denies it that, so a folder taken over is opened without listing until its new list is
// set: `listed` tells whether the handle may list (see ListingHandle). Null with the system's
// code in `error`.
HANDLE OpenForReset(const CheckedOpen& open, const std::string& name, DWORD listing, DWORD* attributes, DWORD& error,
                    bool& listed)
{
    listed = true;
    HANDLE entry = open(kResetAccess | listing, attributes);
    if (entry)
        return entry;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED)
        return nullptr;
    ScopedHandle owned(open(WRITE_OWNER, attributes));
    if (!owned) {
        error = GetLastError();
        AclTrace("Cannot open %s to take it over: %lu\n", name.c_str(), error);
        return nullptr;
    }
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) {
        error = GetLastError();
        return nullptr;
    }
    error = SetHandleSecurity(owned.get(), OWNER_SECURITY_INFORMATION, administrators, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
        AclTrace("Could not set owner. Error: %lu, %s\n", error, name.c_str());
        return nullptr;
    }
    AclTrace("Took ownership of %s\n", name.c_str());
    entry = open(kResetAccess, attributes);
    if (!entry)
        error = GetLastError();
    listed = listing == 0;
    return entry;
}

// Makes `entry`, a folder opened by OpenForReset without listing and given its new list since,
// a handle through which it can be listed: opened again through `open` (and so checked again
// as that open checks it), now that the list lets the administrators in. False (traced) when
// that open fails.
bool ListingHandle(const CheckedOpen& open, const std::string& name, ScopedHandle& entry)
{
    DWORD attributes = 0;
    ScopedHandle listing(open(kResetAccess | FILE_LIST_DIRECTORY, &attributes));
    if (!listing) {
        AclTrace("Cannot open %s to list it: %lu\n", name.c_str(), GetLastError());
        return false;
    }
    entry = std::move(listing);
    return true;
}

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
    DWORD error = ERROR_SUCCESS;
    bool listed = true;
    const CheckedOpen open = [&](DWORD access, DWORD* attributesFound) {
        return OpenListedEntry(path.c_str(), found, expectedPath, access, attributesFound);
    };
    ScopedHandle entry(OpenForReset(open, expectedPath, ListingFor(found.attributes), &attributes, error, listed));
    if (!entry) {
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
    if (!folder)
        return;
    if (!listed && !ListingHandle(open, expectedPath, entry)) {
        walk.failed = true;
        return;
    }
    ResetContents(entry.get(), path, expectedPath, acl.get(), walk);
}

void ResetContents(HANDLE folder, const std::string& path, const std::string& finalPath, PACL folderAcl, Walk& walk)
{
    std::vector<FolderEntry> entries;
    unsigned unspelt = 0;
    if (!ListThroughHandle(folder, entries, &unspelt)) {
        AclTrace("Cannot list %s: %lu\n", finalPath.c_str(), GetLastError());
        walk.failed = true;
        return;
    }
    if (unspelt > 0) {
        // An entry the code page cannot name cannot be opened as itself: it keeps its list,
        // and the reset says it did not reach everything.
        AclTrace("Cannot name %u entries of %s in the code page\n", unspelt, finalPath.c_str());
        walk.failed = true;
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

// The folder that holds `finalPath` (a full path without a closing backslash); empty for a root.
std::string ParentOf(const std::string& finalPath)
{
    const size_t separator = finalPath.find_last_of('\\');
    if (separator == std::string::npos || separator + 1 >= finalPath.size())
        return std::string();
    // "C:\x" -> "C:\" (a root keeps its backslash)
    return finalPath.substr(0, separator == 2 && finalPath[1] == ':' ? separator + 1 : separator);
}

// The list the top at `finalFolder` gets: `fresh`, then the entries the list of the folder
// above passes on to a folder, read on a handle of that folder opened as itself and checked
// to be where the top's final path says. What the top itself carries as inherited is never
// read. Without a folder above (a root) or its list, `fresh` alone (traced).
PACL TopAcl(const std::string& finalFolder, PACL fresh)
{
    const std::string parent = ParentOf(finalFolder);
    PACL parentDacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!parent.empty()) {
        DWORD attributes = 0;
        ScopedHandle above(OpenEntryChecked(parent.c_str(), FILE_ATTRIBUTE_DIRECTORY, LongFullPath(parent.c_str()),
                                            READ_CONTROL, &attributes));
        const DWORD error = !above ? GetLastError()
                                   : GetSecurityInfo(above.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                     nullptr, &parentDacl, nullptr, &descriptor);
        if (error != ERROR_SUCCESS) {
            AclTrace("Cannot read the list of %s, so %s inherits nothing: %lu\n", parent.c_str(), finalFolder.c_str(),
                     error);
            parentDacl = nullptr;
        }
    }
    OwnedAcl inherited(BuildInheritedAcl(parentDacl, true));
    PACL acl = inherited.get() ? KeepInheritedEntries(fresh, inherited.get()) : nullptr;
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
    if (found == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME) {
            outcome.result = FOLDER_RESET_NOT_OPENED;
            outcome.error = error;
        }
        return outcome;
    }
    if (!IsPlainFolder(found))
        return outcome;
    // Held for every open of the reset: with them an administrator's open for the list (made
    // with backup semantics) passes whatever the entry's list says, and the owner may be taken.
    ScopedPrivileges privileges(RESET_PRIVILEGES);
    // The final path is checked on every handle before anything is done through it: a folder
    // above may have become a link since the folder was checked, and the handle is then on
    // whatever the link reaches.
    const std::string longFolder = LongFullPath(folder);
    DWORD attributes = 0;
    DWORD error = ERROR_SUCCESS;
    bool listed = true;
    const CheckedOpen open = [&](DWORD access, DWORD* attributesFound) {
        return OpenEntryChecked(folder, found, longFolder, access, attributesFound);
    };
    ScopedHandle top(OpenForReset(open, longFolder, FILE_LIST_DIRECTORY, &attributes, error, listed));
    if (!top) {
        if (error == ERROR_FILE_INVALID) {
            ScopedHandle reached(CreateFileA(folder, FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            const std::string where = reached ? FinalPath(reached.get()) : std::string();
            AclTrace("Refused %s: it leads to %s\n", folder, where.empty() ? "an unknown place" : where.c_str());
            outcome.result = FOLDER_RESET_ELSEWHERE;
            return outcome;
        }
        AclTrace("Cannot open %s: %lu\n", folder, error);
        outcome.result = FOLDER_RESET_NOT_OPENED;
        outcome.error = error;
        return outcome;
    }
    outcome.result = FOLDER_RESET_FAILED;
    OwnedAcl fresh(BuildResetAcl(SE_FILE_OBJECT, users));
    if (!fresh.get())
        return outcome;
    OwnedAcl acl(TopAcl(longFolder, fresh.get()));
    if (!acl.get())
        return outcome;
    error = SetHandleSecurity(top.get(), DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, acl.get(), true);
    if (error != ERROR_SUCCESS) {
        AclTrace("Cannot set the list of %s: %lu\n", longFolder.c_str(), error);
        return outcome;
    }
    AclTrace("Changed DACL on %s\n", folder);
    if (!listed && !ListingHandle(open, longFolder, top))
        return outcome;
    Walk walk;
    ResetContents(top.get(), folder, longFolder, acl.get(), walk);
    outcome.linksLeft = walk.linksLeft;
    outcome.result = walk.failed ? FOLDER_RESET_FAILED : FOLDER_RESET_DONE;
    return outcome;
}
