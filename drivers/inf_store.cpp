// INF store search, content match and package test.
#include "inf_store.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "checked_file.h"
#include "native_system.h"
#include "registry_value.h"
#include "scoped_handles.h"

namespace {

inline unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

inline char FoldChar(char c)
{
    return static_cast<char>(Fold(static_cast<unsigned char>(c)));
}

const size_t kWidePatternChars = 1024;

// The UTF-16 bytes of `pattern` (converted from the ANSI code page) followed by one more
// character, `next`; empty when the pattern does not convert.
std::vector<unsigned char> WideFormFollowedBy(const char* pattern, wchar_t next)
{
    wchar_t wide[kWidePatternChars + 1];
    // Passing -1 makes the count include the terminator, so a pattern needing more than 1024 wide
    // characters with its terminator converts to 0 and yields an empty vector.
    const int count = MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide,
                                          static_cast<int>(kWidePatternChars));
    if (count <= 0)
        return std::vector<unsigned char>();
    wide[count - 1] = next;  // replaces the terminator with the following character
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(wide);
    // For "usb" the count is 4: the bytes of 'u', 's', 'b' (each followed by a zero high byte) and
    // then `next`, 8 bytes in all.
    return std::vector<unsigned char>(bytes, bytes + count * sizeof(wchar_t));
}

// An empty pattern, which a failed conversion produces, counts as not found, although
// ContainsBytesNoCase finds an empty pattern everywhere.
bool Contains(const std::vector<unsigned char>& buffer, size_t length,
              const std::vector<unsigned char>& pattern)
{
    return !pattern.empty()
           && ContainsBytesNoCase(buffer.data(), length, pattern.data(), pattern.size());
}

// The forms are tried in order and the first hit ends the search; the narrow form also covers ANSI
// INF files.
bool PatternFound(const std::vector<unsigned char>& buffer, size_t length, const char* pattern,
                  bool utf16File)
{
    if (ContainsBytesNoCase(buffer.data(), length, reinterpret_cast<const unsigned char*>(pattern),
                            strlen(pattern)))
        return true;
    // PNF files hold their strings NUL-terminated.
    if (Contains(buffer, length, WideFormFollowedBy(pattern, L'\0')))
        return true;
    // In a UTF-16 INF a hardware id ends a list item or a line.
    if (utf16File) {
        // Folding works byte by byte, so the zero high bytes of UTF-16 compare equal and only the
        // ASCII low bytes are folded.
        for (wchar_t next : {L',', L'\r', L'\n'}) {
            if (Contains(buffer, length, WideFormFollowedBy(pattern, next)))
                return true;
        }
    }
    return false;
}

// Reads up to kInfContentBytes of `path` into `buffer`; false when the file does not open.
bool ReadHead(const char* path, std::vector<unsigned char>& buffer, size_t* length)
{
    // Sharing read, write and delete lets a file that another process holds open still be read.
    ScopedHandle file(CreateFileA(path, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return false;
    // The buffer is always sized to the full limit; only the first `*length` bytes hold file
    // content.
    buffer.resize(kInfContentBytes);
    size_t total = 0;
    // ReadFile may return fewer bytes than asked, so reading goes on until 64 KiB are in or a
    // zero-byte read marks the end; a failed read drops the whole file even when some bytes came.
    while (total < kInfContentBytes) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data() + total, static_cast<DWORD>(kInfContentBytes - total),
                      &read, nullptr))
            return false;
        if (read == 0)
            break;
        total += read;
    }
    *length = total;
    return true;
}

} // namespace

bool ContainsBytesNoCase(const unsigned char* buffer, size_t length,
                         const unsigned char* pattern, size_t patternLength)
{
    // This test comes before `length - patternLength`, so that subtraction cannot wrap below zero.
    if (patternLength > length)
        return false;
    if (patternLength == 0)
        return true;
    const unsigned char first = Fold(pattern[0]);
    // With length 10 and a 3-byte pattern, lastStart is 7 and starts 0 through 7 are tried.
    const size_t lastStart = length - patternLength;
    for (size_t start = 0; start <= lastStart; ++start) {
        if (Fold(buffer[start]) != first)
            continue;
        size_t i = 1;
        while (i < patternLength && Fold(buffer[start + i]) == Fold(pattern[i]))
            ++i;
        if (i == patternLength)
            return true;
    }
    return false;
}

bool MatchesWildcard(const char* name, const char* wildcard)
{
    // Greedy match with one remembered star: enough for '*' and '?'.
    const char* star = nullptr;
    const char* afterStar = nullptr;
    // Trace for "oem12.inf" against "oem*.?nf": the star is remembered at "12.inf"; '.' fails
    // against '1' and then '2', so the star takes one more character each time; ".inf" then
    // matches ".?nf". For "oem7.inf_old", the leftover "_old" makes every retry fail.
    while (*name) {
        if (*wildcard == '*') {
            star = wildcard++;
            afterStar = name;
        } else if (*wildcard == '?' || (*wildcard && FoldChar(*wildcard) == FoldChar(*name))) {
            ++wildcard;
            ++name;
        } else if (star) {
            wildcard = star + 1;
            name = ++afterStar;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty remainder.
    while (*wildcard == '*')
        ++wildcard;
    return *wildcard == '\0';
}

bool InfContentMatches(const char* path, const char* const* patterns, ContentRule rule)
{
    unsigned char found[kMaxContentPatterns] = {};
    std::vector<unsigned char> buffer;
    size_t length = 0;
    if (!ReadHead(path, buffer, &length))
        return false;
    // FF FE is the UTF-16LE byte-order mark; only a file that starts with it gets the separator
    // forms.
    const bool utf16File = length >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFE;
    // The list ends at its first null entry or after 32 patterns, whichever comes first; the flags
    // after it stay zero.
    for (int i = 0; i < kMaxContentPatterns && patterns[i]; ++i)
        found[i] = PatternFound(buffer, length, patterns[i], utf16File) ? 1 : 0;
    return rule(found);
}

RemovalList CollectInfFiles(RemovalList list, int modelId, const char* wildcard,
                            const char* const* patterns, ContentRule rule)
{
    const std::string infFolder = WindowsFolderFile("INF");
    char folder[MAX_PATH];
    char search[MAX_PATH];
    const int folderLength = snprintf(folder, sizeof folder, "%s\\", infFolder.c_str());
    // An empty Windows folder or a path that would not fit leaves `list` unchanged.
    if (infFolder.empty() || folderLength < 0 || folderLength >= MAX_PATH
        || snprintf(search, sizeof search, "%s%s", folder, wildcard) >= MAX_PATH)
        return list;

    WIN32_FIND_DATAA entry;
    ScopedFind find(FindFirstFileA(search, &entry));
    if (!find)
        return list;
    // do-while, because FindFirstFileA has already filled `entry` with the first match; a failed
    // search (no match included) returns above.
    do {
        // The search also matches 8.3 aliases ("oem7.inf_old" for "oem*.?nf"): check the long
        // name, and leave folders alone.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            || !MatchesWildcard(entry.cFileName, wildcard))
            continue;
        char path[MAX_PATH];
        // A name whose full path would not fit is skipped.
        if (snprintf(path, sizeof path, "%s%s", folder, entry.cFileName) >= MAX_PATH)
            continue;
        // The returned list replaces `list`, so each addition builds on the list the previous call
        // returned.
        if (InfContentMatches(path, patterns, rule))
            list = AddFileRemoval(list, modelId, path);
    } while (FindNextFileA(find.get(), &entry));
    return list;
}

bool IsPackageInInfStore(int modelId, const char* baseName, const char* const* patterns,
                         ContentRule rule)
{
    // Any failure to read the value leaves 0, which requires the PNF file.
    DWORD minimizeFootprint = 0;
    ScopedKey setup;
    char setupPath[256];
    // The system's own setting: under WOW64 in the 64-bit view.
    if (!NativeSoftwareKeyPath("Microsoft\\Windows\\CurrentVersion\\Setup", setupPath, sizeof setupPath)
        || !setup.Open(HKEY_LOCAL_MACHINE, setupPath, KEY_READ | NativeRegistryView())
        || !ReadRegistryDword(setup.get(), "MinimizeFootprint", &minimizeFootprint))
        minimizeFootprint = 0;
    setup.Reset();

    char infName[256];
    char pnfName[256];
    // A name that would be cut short makes the answer false rather than searching for a shortened
    // name.
    if (snprintf(infName, sizeof infName, "%s.inf", baseName) >= static_cast<int>(sizeof infName)
        || snprintf(pnfName, sizeof pnfName, "%s.pnf", baseName) >= static_cast<int>(sizeof pnfName))
        return false;
    if (!IsInfFileInStore(modelId, infName, patterns, rule))
        return false;
    // With MinimizeFootprint 1, a matching INF alone is enough; otherwise the PNF is searched too,
    // and only after the INF was found.
    return minimizeFootprint != 0 || IsInfFileInStore(modelId, pnfName, patterns, rule);
}

bool IsInfFileInStore(int modelId, const char* wildcard, const char* const* patterns,
                      ContentRule rule)
{
    // Only whether the fresh list came back non-empty is kept; the paths are freed at once.
    RemovalList found = CollectInfFiles(nullptr, modelId, wildcard, patterns, rule);
    const bool any = found != nullptr;
    FreeRemovalList(found);
    return any;
}
