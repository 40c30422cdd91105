// CheckPermissions: each object of the permissions reset, its list read on a handle opened as
// the object itself (a folder never through a link), compared with the reset's list.
#include "checks.h"

#include <aclapi.h>

#include "alter_acls.h"
#include "checked_file.h"
#include "reset_permissions.h"
#include "scoped_handles.h"

namespace {

// The list of a folder, read on a handle of the folder itself; false with `result` set when
// the folder cannot be opened or read.
bool ReadFolderAcl(const PermissionTarget& target, PSECURITY_DESCRIPTOR* descriptor, PACL* acl, CheckResult& result)
{
    CheckedEntry folder;
    OpenChecked(target.name, FilePlace::Exactly(), EntryKind::Folder, READ_CONTROL,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, folder);
    if (folder.refusal != EntryRefusal::None) {
        result = {CheckState::NeedsRepair, std::string("The ") + target.what + " '" + target.name + "' "
                  + RefusalText(folder.refusal) + ", so the reset leaves it alone."};
        return false;
    }
    if (folder.failure) {
        result = CouldNotCheck(std::string("The ") + target.what + " '" + target.name + "' could not be opened",
                               folder.failure.code);
        return false;
    }
    const DWORD error = GetSecurityInfo(folder.handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, acl, nullptr, descriptor);
    if (error != ERROR_SUCCESS) {
        result = CouldNotCheck(std::string("The permissions of the ") + target.what + " could not be read", error);
        return false;
    }
    return true;
}

// The list of the maker's key, read on a handle of the key.
bool ReadKeyAcl(const PermissionTarget& target, PSECURITY_DESCRIPTOR* descriptor, PACL* acl, CheckResult& result)
{
    // AlterAcls' form, "MACHINE\...", names a key below HKEY_LOCAL_MACHINE.
    const std::string prefix = "MACHINE\\";
    const std::string path = target.name.compare(0, prefix.size(), prefix) == 0 ? target.name.substr(prefix.size())
                                                                                : target.name;
    ScopedKey key;
    const LONG opened = key.OpenKey(HKEY_LOCAL_MACHINE, path.c_str(), READ_CONTROL);
    if (opened != ERROR_SUCCESS) {
        result = CouldNotCheck("The maker's key could not be opened", static_cast<DWORD>(opened));
        return false;
    }
    const DWORD error = GetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        acl, nullptr, descriptor);
    if (error != ERROR_SUCCESS) {
        result = CouldNotCheck("The permissions of the maker's key could not be read", error);
        return false;
    }
    return true;
}

} // namespace

CheckResult CheckPermissions()
{
    std::vector<std::string> differences;
    CheckResult firstFailure;   // a list that could not be read; the others are still compared
    for (const PermissionTarget& target : PermissionResetTargets()) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL acl = nullptr;
        CheckResult failed;
        const bool read = target.type == SE_REGISTRY_KEY ? ReadKeyAcl(target, &descriptor, &acl, failed)
                                                         : ReadFolderAcl(target, &descriptor, &acl, failed);
        if (!read) {
            if (failed.state == CheckState::NeedsRepair)
                differences.push_back(failed.finding);
            else if (firstFailure.state == CheckState::Checking)
                firstFailure = failed;
            continue;
        }
        std::string difference;
        const bool same = AclGivesResetAccess(acl, target.type, target.users, difference);
        LocalFree(descriptor);
        if (!same)
            differences.push_back(std::string("the ") + target.what + ": " + difference);
    }
    if (differences.empty() && firstFailure.state != CheckState::Checking)
        return firstFailure;
    if (differences.empty())
        return {CheckState::Ok, "The install folder, the maker's key and the data folder have the permissions the reset gives."};
    std::string finding = "Permissions differ from what the reset gives: ";
    for (size_t i = 0; i < differences.size(); ++i)
        finding += (i ? "; " : "") + differences[i];
    return {CheckState::NeedsRepair, finding + "."};
}
