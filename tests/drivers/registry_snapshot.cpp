// Registry and folder snapshots for the deletion tests.
#include "registry_snapshot.h"

#include <windows.h>
#include <sddl.h>
#include <stdio.h>

#include <algorithm>

#include "driver_fixtures.h"

namespace {

// Upper-cases ASCII letters only, so entry names compare without regard to case; "Services\\ts220"
// becomes "SERVICES\\TS220", and bytes outside a–z stay as they are.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// Writes two lowercase hex digits per byte, so {0x0a, 0xff} gives "0aff" and a size of zero gives
// an empty string; the four-byte buffer holds two digits and the terminator.
std::string Hex(const BYTE* data, DWORD size)
{
    std::string text;
    char byte[4];
    for (DWORD i = 0; i < size; ++i) {
        snprintf(byte, sizeof byte, "%02x", data[i]);
        text += byte;
    }
    return text;
}

// Lists a key's values as "name=type:hex;" in index order, stopping at the first index whose call
// does not return ERROR_SUCCESS, which includes the end of the list.
std::string ValuesText(HKEY key)
{
    std::string text;
    char name[16384];
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        // Both lengths are reset each pass because RegEnumValueA overwrites them with the lengths
        // it found.
        DWORD nameLength = sizeof name;
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data.data(), &size)
            != ERROR_SUCCESS)
            break;
        text += std::string(name) + "=" + std::to_string(type) + ":" + Hex(data.data(), size) + ";";
    }
    return text;
}

// Computes a 64-bit FNV-1a hash of the whole content and returns 0 when the file cannot be opened;
// write sharing lets a file another process holds open for writing still be read.
unsigned long long FileHash(const std::string& path)
{
    unsigned long long hash = 14695981039346656037ull;   // FNV-1a
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BYTE buffer[65536];
    DWORD read = 0;
    // The loop ends at end of file, where read is 0, or on a failed read.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        for (DWORD i = 0; i < read; ++i)
            hash = (hash ^ buffer[i]) * 1099511628211ull;
    }
    CloseHandle(file);
    return hash;
}

} // namespace

std::string KeyEntry(const std::string& path)
{
    return "key:" + Upper(path);
}

std::string FileEntry(const std::string& path)
{
    return "file:" + Upper(path);
}

std::string SecurityText(const std::string& objectName, SE_OBJECT_TYPE type)
{
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::string name = objectName;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // GetNamedSecurityInfoA takes a non-const string, hence the copy in name.
    const DWORD error = GetNamedSecurityInfoA(&name[0], type, what, nullptr, nullptr, nullptr,
                                              nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "error " + std::to_string(error);
    char* sddl = nullptr;
    std::string text = "?";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, what, &sddl,
                                                             nullptr)) {
        text = sddl;
        LocalFree(sddl);
    }
    LocalFree(descriptor);
    return text;
}

void SnapshotKeyTree(const std::string& path, Snapshot& snapshot)
{
    // The security API names keys below HKLM with the "MACHINE\\" prefix.
    std::string description = SecurityText("MACHINE\\" + path, SE_REGISTRY_KEY);
    HKEY key = nullptr;
    std::vector<std::string> children;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        description += " | " + ValuesText(key);
        children = SubKeyNames(key);
        RegCloseKey(key);
    } else {
        // A key that cannot be opened is recorded without children, so its subtree is not walked.
        description += " | unreadable";
    }
    snapshot[KeyEntry(path)] = description;
    // Depth first: each parent's entry is written before its children are visited.
    for (const std::string& child : children)
        SnapshotKeyTree(path + "\\" + child, snapshot);
}

void SnapshotFolder(const std::string& folder, Snapshot& snapshot)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        char description[128];
        // Directories get hash 0, since FileHash is called only for files.
        snprintf(description, sizeof description, "size %llu attributes %lx hash %llx",
                 (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow,
                 static_cast<unsigned long>(entry.dwFileAttributes),
                 (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0ull : FileHash(path));
        snapshot[FileEntry(path)] = description;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

// removed holds names only in before, added names only in after, changed holds "name: old -> new";
// each list follows the map's sorted key order.
SnapshotDiff CompareSnapshots(const Snapshot& before, const Snapshot& after)
{
    SnapshotDiff diff;
    for (const auto& entry : before) {
        auto found = after.find(entry.first);
        if (found == after.end())
            diff.removed.push_back(entry.first);
        else if (found->second != entry.second)
            diff.changed.push_back(entry.first + ": " + entry.second + " -> " + found->second);
    }
    for (const auto& entry : after) {
        if (before.find(entry.first) == before.end())
            diff.added.push_back(entry.first);
    }
    return diff;
}
