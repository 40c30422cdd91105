// Registry dumps in the registry editor's version 5.00 import format (UTF-16LE with its
// byte-order mark), lossless: names and data are read with the wide registry functions and
// written as the registry editor writes them, so that importing a dump gives back the same
// names, types and bytes.
#pragma once
#include <windows.h>

#include <string>

// Writes the file `fileName` of the active run folder (run_folder.h) with the keys `keyPaths` below `root` (HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS or HKEY_CURRENT_CONFIG), each with all its
// subkeys, depth first. The list ends at a null or empty entry; '/' separates key names like
// '\'. A key that does not exist is left out. With `machineWide`, on 64-bit Windows each key is
// read from both registry views and written once, merged: the 32-bit view's values and subkeys
// first, then those of the 64-bit view that it lacks. Steps the collection's task once per file
// and once per key. False when the file could not be written (it is then deleted).
bool ExportRegistryKeys(HKEY root, const char* fileName, const char* const* keyPaths,
                        bool machineWide = false);

// The same into the file at `path`.
bool ExportRegistryKeysToFile(HKEY root, const char* path, const char* const* keyPaths,
                              bool machineWide = false);

// Replaces `line` with one value in the registry editor's form, its line end included:
// "name" (\ and " escaped) or @ for the default value, then "text" for a REG_SZ that survives
// as quoted text, dword:hhhhhhhh for a four-byte REG_DWORD, and hex:, hex(2):, hex(7):, hex(b):
// or hex(N): with the bytes for everything else (folded with ",\" at the registry editor's
// width).
void FormatRegistryValue(std::wstring& line, const wchar_t* name, size_t nameLength, DWORD type,
                         const BYTE* data, size_t size);
