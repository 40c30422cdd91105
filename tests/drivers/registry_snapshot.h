// Snapshots of registry trees (every key's values and security descriptor) and folders (every
// file's size, attributes and content hash), and their difference: what a deletion removed,
// added and changed.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <map>
#include <string>
#include <vector>

// Entry name ("key:PATH" or "file:PATH", in upper case) -> its description.
typedef std::map<std::string, std::string> Snapshot;

// Adds the key `path` below HKLM and every key below it.
void SnapshotKeyTree(const std::string& path, Snapshot& snapshot);

// Adds every file of `folder` (not its subfolders' files; subfolders as entries).
void SnapshotFolder(const std::string& folder, Snapshot& snapshot);

// Owner, group and access list of an object as SDDL, or "error N".
std::string SecurityText(const std::string& objectName, SE_OBJECT_TYPE type);

struct SnapshotDiff {
    std::vector<std::string> removed;
    std::vector<std::string> added;
    std::vector<std::string> changed;
};
SnapshotDiff CompareSnapshots(const Snapshot& before, const Snapshot& after);

// The snapshot name of a key or file, as CompareSnapshots reports it.
std::string KeyEntry(const std::string& path);
std::string FileEntry(const std::string& path);
