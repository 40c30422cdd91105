// The installed-programs report, from the uninstall entries of the registry.
#include "xml_reports.h"

#include <wchar.h>

#include <map>
#include <memory>
#include <string>

#include "collection_task.h"
#include "output_file.h"
#include "registry_views.h"
#include "scoped_handles.h"
#include "wellknown_paths.h"
#include "xml_text.h"

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const DWORD kMaximumEntries = 4096;

struct AppRecord {
    std::string version;
    std::string installDate;
};

// Escaped display names in order, ASCII letters folded to lower case, then bytes unsigned.
struct FoldedNameLess {
    bool operator()(const std::string& left, const std::string& right) const
    {
        const size_t common = left.size() < right.size() ? left.size() : right.size();
        for (size_t i = 0; i < common; ++i) {
            const unsigned char a = Fold(left[i]), b = Fold(right[i]);
            if (a != b)
                return a < b;
        }
        return left.size() < right.size();
    }
    static unsigned char Fold(char c)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
    }
};

typedef std::map<std::string, AppRecord, FoldedNameLess> AppSet;

// A string value of at most 255 characters, escaped for XML. A missing value, one of another
// type, or one too long gives empty text; a value stored without its terminator ends where its
// data ends.
std::string ReadEscapedString(HKEY key, const wchar_t* name)
{
    wchar_t data[256];
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    std::string escaped;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return escaped;
    const size_t units = size / sizeof(wchar_t);
    XmlEscapeWide(escaped, data, wcsnlen(data, units));
    return escaped;
}

// Adds the entries of one registry view; false when its uninstall key cannot be opened.
bool CollectApps(REGSAM view, AppSet& apps)
{
    ScopedKey uninstall;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ENUMERATE_SUB_KEYS | view,
                      uninstall.put()) != ERROR_SUCCESS)
        return false;
    for (DWORD index = 0; index < kMaximumEntries; ++index) {
        StepCollectionTask();
        wchar_t name[256];   // a key name has at most 255 characters
        DWORD nameLength = sizeof name / sizeof name[0];
        if (RegEnumKeyExW(uninstall.get(), index, name, &nameLength, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        ScopedKey entry;
        if (RegOpenKeyExW(uninstall.get(), name, 0, KEY_QUERY_VALUE | view, entry.put()) != ERROR_SUCCESS)
            continue;
        AppRecord record;
        std::string displayName = ReadEscapedString(entry.get(), L"DisplayName");
        record.version = ReadEscapedString(entry.get(), L"DisplayVersion");
        record.installDate = ReadEscapedString(entry.get(), L"InstallDate");
        apps.emplace(std::move(displayName), std::move(record));   // the first of a name stays
    }
    return true;
}

} // namespace

bool WriteApplicationReport()
{
    AppSet apps;
    REGSAM views[2];
    const int viewCount = MachineRegistryViews(views);
    bool anyView = false;
    for (int i = 0; i < viewCount; ++i)
        anyView = CollectApps(views[i], apps) || anyView;
    if (!anyView)
        return false;

    std::unique_ptr<OutputFile> file = StartReport(PATH_APPLICATION_REPORT, "applicationReport");
    if (!file)
        return false;
    for (const auto& app : apps) {
        StepCollectionTask();
        file->Print("<app displayName=\"%s\" installDate=\"%s\" version=\"%s\"/>\n", app.first.c_str(),
                    app.second.installDate.c_str(), app.second.version.c_str());
    }
    return FinishReport(*file, "applicationReport");
}
