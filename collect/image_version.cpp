// PE headers, section table and resource directory, every offset checked against what was read.
#include "image_version.h"

#include <string.h>

#include <vector>

namespace {

const WORD kResourceDirectoryIndex = 2;   // IMAGE_DIRECTORY_ENTRY_RESOURCE
const DWORD kVersionType = 16;            // RT_VERSION
const DWORD kVersionName = 1;             // VS_VERSION_INFO
const DWORD kMaximumResourceSize = 1024 * 1024;
const WORD kMaximumSections = 96;

template <typename T>
T Load(const unsigned char* bytes)
{
    T value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

struct Section {
    DWORD virtualAddress;
    DWORD rawSize;      // bytes of the section in the file
    DWORD rawOffset;
};

class Image {
public:
    Image(HANDLE file, const unsigned char* prefix, size_t prefixSize)
        : m_file(file), m_prefix(prefix), m_prefixSize(prefix ? prefixSize : 0) {}

    // `size` bytes at file offset `offset`, from the prefix where they lie in it. (A positioned
    // read through OVERLAPPED costs some systems a round trip; moving the position does not.)
    bool ReadAt(unsigned long long offset, void* buffer, DWORD size) const
    {
        if (offset + size <= m_prefixSize) {
            memcpy(buffer, m_prefix + offset, size);
            return true;
        }
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        return SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN)
            && ReadFile(m_file, buffer, size, &read, nullptr) && read == size;
    }

    // DOS and PE headers, the resource directory's address and the section table.
    ImageVersion ReadHeaders(DWORD* resourceRva)
    {
        unsigned char dos[64];
        if (!ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
            return ImageVersion::NotAnImage;
        const DWORD peOffset = Load<DWORD>(dos + 0x3C);
        unsigned char pe[24];
        if (peOffset > 0x10000000 || !ReadAt(peOffset, pe, sizeof pe) || memcmp(pe, "PE\0\0", 4) != 0)
            return ImageVersion::Unreadable;
        const WORD sectionCount = Load<WORD>(pe + 6);
        const WORD optionalSize = Load<WORD>(pe + 20);
        if (sectionCount == 0 || sectionCount > kMaximumSections || optionalSize < 2)
            return ImageVersion::Unreadable;

        std::vector<unsigned char> optional(optionalSize);
        if (!ReadAt(peOffset + 24ull, optional.data(), optionalSize))
            return ImageVersion::Unreadable;
        const WORD magic = Load<WORD>(optional.data());
        size_t directories;   // offset of the data directories in the optional header
        if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
            directories = 96;
        else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            directories = 112;
        else
            return ImageVersion::Unreadable;
        if (optionalSize < directories)
            return ImageVersion::Unreadable;
        const DWORD directoryCount = Load<DWORD>(optional.data() + directories - 4);
        const size_t resourceEntry = directories + 8 * kResourceDirectoryIndex;
        if (directoryCount <= kResourceDirectoryIndex || optionalSize < resourceEntry + 8)
            return ImageVersion::NoResource;
        *resourceRva = Load<DWORD>(optional.data() + resourceEntry);
        if (*resourceRva == 0 || Load<DWORD>(optional.data() + resourceEntry + 4) == 0)
            return ImageVersion::NoResource;

        std::vector<unsigned char> table(sectionCount * 40u);
        if (!ReadAt(peOffset + 24ull + optionalSize, table.data(), static_cast<DWORD>(table.size())))
            return ImageVersion::Unreadable;
        for (WORD i = 0; i < sectionCount; ++i) {
            const unsigned char* header = table.data() + 40u * i;
            m_sections.push_back({Load<DWORD>(header + 12), Load<DWORD>(header + 16), Load<DWORD>(header + 20)});
        }
        return ImageVersion::Found;
    }

    // Reads `size` bytes at image address `rva`; false when they do not lie in one section's
    // file data.
    bool ReadRva(DWORD rva, void* buffer, DWORD size) const
    {
        for (const Section& section : m_sections) {
            const unsigned long long start = section.virtualAddress;
            if (rva < start || rva - start >= section.rawSize)
                continue;
            if (static_cast<unsigned long long>(rva - start) + size > section.rawSize)
                return false;
            return ReadAt(static_cast<unsigned long long>(section.rawOffset) + (rva - start), buffer, size);
        }
        return false;
    }

private:
    HANDLE m_file;
    const unsigned char* m_prefix;
    size_t m_prefixSize;
    std::vector<Section> m_sections;
};

struct DirectoryEntry {
    DWORD id;         // name or language id
    DWORD offset;     // from the start of the resource directory
    bool directory;
};

// The id entries of the resource directory at `offset` (named entries are skipped: the
// version resource and its type are numbered).
bool ReadDirectory(const Image& image, DWORD root, DWORD offset, std::vector<DirectoryEntry>& entries)
{
    unsigned char head[16];
    if (!image.ReadRva(root + offset, head, sizeof head))
        return false;
    const DWORD named = Load<WORD>(head + 12);
    const DWORD numbered = Load<WORD>(head + 14);
    if (numbered == 0)
        return true;
    std::vector<unsigned char> raw(8u * numbered);
    if (!image.ReadRva(root + offset + 16 + 8 * named, raw.data(), static_cast<DWORD>(raw.size())))
        return false;
    for (DWORD i = 0; i < numbered; ++i) {
        const DWORD name = Load<DWORD>(raw.data() + 8 * i);
        const DWORD target = Load<DWORD>(raw.data() + 8 * i + 4);
        if (!(name & 0x80000000u))
            entries.push_back({name, target & 0x7FFFFFFFu, (target & 0x80000000u) != 0});
    }
    return true;
}

const DirectoryEntry* FindId(const std::vector<DirectoryEntry>& entries, DWORD id, bool directory)
{
    for (const DirectoryEntry& entry : entries) {
        if (entry.id == id && entry.directory == directory)
            return &entry;
    }
    return nullptr;
}

// The language the system's resource lookup takes: neutral, the user's and the system's UI
// languages, US English, else the first there is.
const DirectoryEntry* PreferredLanguage(const std::vector<DirectoryEntry>& languages)
{
    const DWORD preferred[] = {0, GetUserDefaultUILanguage(), GetSystemDefaultUILanguage(), 0x0409};
    for (DWORD language : preferred) {
        if (const DirectoryEntry* entry = FindId(languages, language, false))
            return entry;
    }
    for (const DirectoryEntry& entry : languages) {
        if (!entry.directory)
            return &entry;
    }
    return nullptr;
}

// The fixed information of a VS_VERSIONINFO block: after the header (three WORDs) and the key
// "VS_VERSION_INFO" in UTF-16 with its NUL, aligned to 32 bits.
bool FixedInformation(const std::vector<unsigned char>& block, VS_FIXEDFILEINFO* fixed)
{
    const size_t valueOffset = 40;
    if (block.size() < valueOffset + sizeof *fixed)
        return false;
    const WORD valueLength = Load<WORD>(block.data() + 2);
    if (valueLength < sizeof *fixed)
        return false;
    memcpy(fixed, block.data() + valueOffset, sizeof *fixed);
    return true;
}

} // namespace

ImageVersion ReadImageVersion(HANDLE file, const unsigned char* prefix, size_t prefixSize,
                              VS_FIXEDFILEINFO* fixed, bool* hasFixed)
{
    ZeroMemory(fixed, sizeof *fixed);
    *hasFixed = false;
    Image image(file, prefix, prefixSize);
    DWORD root = 0;
    const ImageVersion headers = image.ReadHeaders(&root);
    if (headers != ImageVersion::Found)
        return headers;

    std::vector<DirectoryEntry> types, names, languages;
    if (!ReadDirectory(image, root, 0, types))
        return ImageVersion::Unreadable;
    const DirectoryEntry* type = FindId(types, kVersionType, true);
    if (!type)
        return ImageVersion::NoResource;
    if (!ReadDirectory(image, root, type->offset, names))
        return ImageVersion::Unreadable;
    const DirectoryEntry* name = FindId(names, kVersionName, true);
    if (!name)
        return ImageVersion::NoResource;
    if (!ReadDirectory(image, root, name->offset, languages))
        return ImageVersion::Unreadable;
    const DirectoryEntry* language = PreferredLanguage(languages);
    if (!language)
        return ImageVersion::NoResource;

    unsigned char dataEntry[16];
    if (!image.ReadRva(root + language->offset, dataEntry, sizeof dataEntry))
        return ImageVersion::Unreadable;
    const DWORD dataRva = Load<DWORD>(dataEntry);
    const DWORD dataSize = Load<DWORD>(dataEntry + 4);
    if (dataSize > kMaximumResourceSize)
        return ImageVersion::Unreadable;
    std::vector<unsigned char> block(dataSize);
    if (dataSize > 0 && !image.ReadRva(dataRva, block.data(), dataSize))
        return ImageVersion::Unreadable;
    *hasFixed = FixedInformation(block, fixed);
    return ImageVersion::Found;
}
