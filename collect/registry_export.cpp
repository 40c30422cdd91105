// Registry editor format writer: depth-first walk over one or two registry views, buffers that
// grow for long names and data, and every value type in the registry editor's own form:
//   "name"="text"       REG_SZ that survives as quoted text (\ and " escaped)
//   "name"=dword:hhhhhhhh   REG_DWORD of exactly four bytes
//   "name"=hex:..., hex(2):..., hex(7):..., hex(b):..., hex(N):...   everything else, N the type
// A REG_SZ is written as hex(1) when quoted text would not give back its bytes: no terminating
// NUL, a NUL inside, an odd length, empty data, or a control character (the registry editor
// drops a value holding a raw line break). Hex data is folded at the registry editor's width.
// The format has no way to spell a control character (a line break, say) in a key or value
// name: such a value, and such a key with all it holds, are written as comment lines (";" in
// front of every line, the control characters spelt "\xNN"). That is the least lossy form: an
// import skips them and reads every other line unchanged, and a reader still sees them whole.
#include "registry_export.h"

#include <set>
#include <string>
#include <vector>

#include "collection_task.h"
#include "output_file.h"
#include "registry_views.h"
#include "run_folder.h"
#include "scoped_handles.h"
#include "xml_text.h"

namespace {

const DWORD kMaximumValueNameLength = 16383;   // characters, without the terminator
const DWORD kMaximumKeyNameLength = 255;
const size_t kHexFoldColumn = 77;               // a hex line is folded once it reaches this
const size_t kMaximumDataBuffer = 64 * 1024 * 1024;

// One logical key: a handle per registry view that holds it, in the order the views win.
struct KeySource {
    ScopedKey key;
    REGSAM view;
};

// Buffers reused across keys; they grow when a value does not fit.
struct Scratch {
    std::vector<wchar_t> name = std::vector<wchar_t>(256);
    std::vector<BYTE> data = std::vector<BYTE>(4096);
    std::wstring line;
};

const wchar_t* RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return L"HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return L"HKEY_CURRENT_USER";
    if (root == HKEY_CLASSES_ROOT)
        return L"HKEY_CLASSES_ROOT";
    if (root == HKEY_USERS)
        return L"HKEY_USERS";
    if (root == HKEY_CURRENT_CONFIG)
        return L"HKEY_CURRENT_CONFIG";
    return nullptr;
}

void WriteWide(OutputFile& file, const std::wstring& text)
{
    // wchar_t is UTF-16 little-endian on Windows: its bytes are the file's bytes.
    file.Write(text.data(), text.size() * sizeof(wchar_t));
}

// "\xNN" for the control character `c`.
void AppendControlEscape(std::wstring& line, wchar_t c)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    line += L"\\x";
    line += kDigits[(c >> 4) & 15];
    line += kDigits[c & 15];
}

// A name or text with \ and " escaped; a control character (only ever in a name that is
// written commented out) spelt \xNN.
void AppendEscaped(std::wstring& line, const wchar_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x20) {
            AppendControlEscape(line, text[i]);
            continue;
        }
        if (text[i] == L'\\' || text[i] == L'"')
            line += L'\\';
        line += text[i];
    }
}

// A key name as the key line spells it: as it is, control characters as \xNN (those keys are
// commented out).
void AppendVisible(std::wstring& line, const wchar_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x20)
            AppendControlEscape(line, text[i]);
        else
            line += text[i];
    }
}

bool HasControlCharacter(const wchar_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x20)
            return true;
    }
    return false;
}

// Puts ";" in front of every line of `text` (lines end with CR LF).
void CommentOut(std::wstring& text)
{
    std::wstring commented = L";";
    for (size_t i = 0; i < text.size(); ++i) {
        commented += text[i];
        if (text[i] == L'\n' && i + 1 < text.size())
            commented += L';';
    }
    text.swap(commented);
}

bool SurvivesAsQuotedText(const BYTE* data, size_t size)
{
    if (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0)
        return false;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    const size_t units = size / sizeof(wchar_t);
    if (text[units - 1] != L'\0')
        return false;
    for (size_t i = 0; i + 1 < units; ++i) {
        if (text[i] < 0x20)
            return false;   // a NUL inside, or a control character
    }
    return true;
}

void AppendHexNumber(std::wstring& line, DWORD value, int minimumDigits)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    wchar_t digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0 || count < minimumDigits);
    while (count > 0)
        line += digits[--count];
}

void AppendHexData(std::wstring& line, DWORD type, const BYTE* data, size_t size)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    if (type == REG_BINARY) {
        line += L"hex:";
    } else {
        line += L"hex(";
        AppendHexNumber(line, type, 1);
        line += L"):";
    }
    size_t column = line.size();
    for (size_t i = 0; i < size; ++i) {
        line += kDigits[data[i] >> 4];
        line += kDigits[data[i] & 15];
        if (i + 1 == size)
            break;
        line += L',';
        column += 3;
        if (column >= kHexFoldColumn) {
            line += L"\\\r\n  ";
            column = 2;
        }
    }
}

} // namespace

void FormatRegistryValue(std::wstring& line, const wchar_t* name, size_t nameLength, DWORD type,
                         const BYTE* data, size_t size)
{
    line.clear();
    if (nameLength == 0) {
        line += L'@';
    } else {
        line += L'"';
        AppendEscaped(line, name, nameLength);
        line += L'"';
    }
    line += L'=';
    if (type == REG_SZ && SurvivesAsQuotedText(data, size)) {
        line += L'"';
        AppendEscaped(line, reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t) - 1);
        line += L'"';
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value;
        memcpy(&value, data, sizeof value);
        line += L"dword:";
        AppendHexNumber(line, value, 8);
    } else {
        AppendHexData(line, type, data, size);
    }
    line += L"\r\n";
}

namespace {

// Case-insensitive identity of a registry name, for merging views.
std::wstring NameIdentity(const wchar_t* name, DWORD length)
{
    std::wstring upper(name, length);
    if (!upper.empty())
        CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    return upper;
}

// Writes the values of `key`. With `written` (several views), values whose name is already in
// it are left out and the others are added. With `commented` (a key whose path holds a control
// character), every value is a comment; otherwise those whose name holds one.
void ExportValues(OutputFile& file, HKEY key, Scratch& scratch, std::set<std::wstring>* written, bool commented)
{
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(scratch.name.size());
        DWORD size = static_cast<DWORD>(scratch.data.size());
        DWORD type = REG_NONE;
        const LONG result = RegEnumValueW(key, index, scratch.name.data(), &nameLength, nullptr, &type,
                                          scratch.data.data(), &size);
        if (result == ERROR_MORE_DATA) {
            // The name or the data did not fit (the name's need is not reported): grow what
            // may be short and ask again; a value that keeps growing is given a few chances.
            bool grew = false;
            if (scratch.name.size() <= kMaximumValueNameLength) {
                scratch.name.resize(kMaximumValueNameLength + 1);
                grew = true;
            }
            if (size > scratch.data.size()) {
                scratch.data.resize(size);
                grew = true;
            } else if (!grew && scratch.data.size() < kMaximumDataBuffer) {
                scratch.data.resize(scratch.data.size() * 2);
                grew = true;
            }
            if (grew)
                continue;
        }
        if (result != ERROR_SUCCESS)
            break;
        ++index;
        if (written && !written->insert(NameIdentity(scratch.name.data(), nameLength)).second)
            continue;
        FormatRegistryValue(scratch.line, scratch.name.data(), nameLength, type, scratch.data.data(), size);
        if (commented || HasControlCharacter(scratch.name.data(), nameLength))
            CommentOut(scratch.line);
        WriteWide(file, scratch.line);
    }
}

// Writes the key `fullName` (spelt as the file shows it: control characters as \xNN) and what
// it holds; `commented` when its path holds a control character.
void ExportKey(OutputFile& file, const std::wstring& fullName, const std::vector<KeySource>& sources,
               Scratch& scratch, bool commented)
{
    StepCollectionTask();
    WriteWide(file, (commented ? L";[" : L"[") + fullName + L"]\r\n");

    const bool merging = sources.size() > 1;
    std::set<std::wstring> valueNames;
    for (const KeySource& source : sources)
        ExportValues(file, source.key.get(), scratch, merging ? &valueNames : nullptr, commented);
    WriteWide(file, L"\r\n");

    std::set<std::wstring> subkeyNames;
    for (const KeySource& source : sources) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[kMaximumKeyNameLength + 1];
            DWORD nameLength = kMaximumKeyNameLength + 1;
            if (RegEnumKeyExW(source.key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr)
                != ERROR_SUCCESS)
                break;
            if (merging && !subkeyNames.insert(NameIdentity(name, nameLength)).second)
                continue;
            std::vector<KeySource> child(1);
            child[0].view = source.view;
            if (RegOpenKeyExW(source.key.get(), name, 0, KEY_READ | source.view, child[0].key.put())
                != ERROR_SUCCESS)
                continue;
            std::wstring childName = fullName + L"\\";
            AppendVisible(childName, name, nameLength);
            ExportKey(file, childName, child, scratch, commented || HasControlCharacter(name, nameLength));
        }
    }
}

// Opens `path` below `parent` one key name at a time ('\' and '/' both separate); null when a
// key on the way is missing. The caller closes the result.
HKEY OpenKeyPath(HKEY parent, const std::wstring& path, REGSAM view)
{
    ScopedKey current;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find_first_of(L"\\/", start);
        const std::wstring name = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        ScopedKey next;
        if (RegOpenKeyExW(current ? current.get() : parent, name.c_str(), 0, KEY_READ | view, next.put())
            != ERROR_SUCCESS)
            return nullptr;
        current = std::move(next);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return current.Release();
}

} // namespace

bool ExportRegistryKeysToFile(HKEY root, const char* path, const char* const* keyPaths, bool machineWide)
{
    const wchar_t* rootName = RootName(root);
    if (!rootName)
        return false;
    OutputFile file(path);
    if (!file.IsOpen())
        return false;
    static const BYTE kByteOrderMark[] = { 0xFF, 0xFE };
    file.Write(kByteOrderMark, sizeof kByteOrderMark);
    WriteWide(file, L"Windows Registry Editor Version 5.00\r\n\r\n");
    StepCollectionTask();

    REGSAM views[2] = { 0, 0 };
    const int viewCount = machineWide ? MachineRegistryViews(views) : 1;
    Scratch scratch;
    for (const char* const* keyPath = keyPaths; keyPath && *keyPath && **keyPath; ++keyPath) {
        std::wstring widePath = WidenAnsi(*keyPath);
        std::vector<KeySource> sources;
        for (int i = 0; i < viewCount; ++i) {
            if (HKEY key = OpenKeyPath(root, widePath, views[i]))
                sources.push_back({ScopedKey(key), views[i]});
        }
        if (sources.empty())
            continue;
        // The file names keys with '\' only: a '/' would be read as part of a key name.
        for (wchar_t& c : widePath) {
            if (c == L'/')
                c = L'\\';
        }
        ExportKey(file, std::wstring(rootName) + L"\\" + widePath, sources, scratch, false);
    }
    return file.Close();
}

bool ExportRegistryKeys(HKEY root, const char* fileName, const char* const* keyPaths, bool machineWide)
{
    return ExportRegistryKeysToFile(root, RunFilePath(fileName).c_str(), keyPaths, machineWide);
}
