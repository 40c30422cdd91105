// Control-set walk and the six registry collectors.
#include "control_sets.h"

#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "native_system.h"
#include "printf_like.h"
#include "registry_value.h"
#include "scoped_handles.h"

#include <string>
#include <vector>

namespace {

const size_t kKeyPathSize = kMaxKeyPathLength + 1;
const size_t kLoweredTextSize = 65;     // texts are compared on their first 64 characters
const DWORD kMatchValueSize = 256;      // values up to 255 bytes take part

// The name of subkey `index` of `key` (at most 255 characters); false at the end, on any
// failure, and from index kMaxEnumeratedKeys on.
bool SubKeyName(HKEY key, DWORD index, char (&name)[256])
{
    if (index >= kMaxEnumeratedKeys)
        return false;
    DWORD length = sizeof name;
    return RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
           == ERROR_SUCCESS;
}

// Calls `visit(name)` for every subkey of `key` until it answers false; the same limits as
// SubKeyName.
template <typename Visit>
void ForEachSubKey(HKEY key, Visit visit)
{
    char name[256];
    for (DWORD index = 0; SubKeyName(key, index, name); ++index) {
        if (!visit(static_cast<const char*>(name)))
            return;
    }
}

// printf into a key path buffer of kKeyPathSize characters; false when the result had to be
// cut.
bool FormatKeyPath(char* path, const char* format, ...) PRINTF_LIKE(2, 3);
bool FormatKeyPath(char* path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(path, kKeyPathSize, format, args);
    va_end(args);
    return written > 0 && static_cast<size_t>(written) < kKeyPathSize;
}

// Calls `visit(system, setName)` for every control set below HKLM\SYSTEM.
template <typename Visit>
void ForEachControlSet(Visit visit)
{
    ScopedKey system;
    if (!system.Open(HKEY_LOCAL_MACHINE, "SYSTEM", KEY_ENUMERATE_SUB_KEYS))
        return;
    ForEachSubKey(system.get(), [&](const char* name) {
        if (strncmp(name, "ControlSet", 10) == 0 || strcmp(name, "CurrentControlSet") == 0)
            visit(system.get(), name);
        return true;
    });
}

// Opens "<set>\<path>" below SYSTEM for reading and keeps the matching item root
// "System\<set>\<path>" in `root`.
bool OpenInControlSet(HKEY system, const char* set, const char* path, ScopedKey& key,
                      char (&root)[kKeyPathSize])
{
    char relative[kKeyPathSize];
    return FormatKeyPath(relative, "%s\\%s", set, path)
           && FormatKeyPath(root, "System\\%s\\%s", set, path)
           && key.Open(system, relative, KEY_READ);
}

// The texts of a null-ended list, lowered and cut to 64 characters, for matching.
class LoweredTexts {
public:
    explicit LoweredTexts(const char* const* texts)
    {
        for (const char* const* text = texts; *text; ++text) {
            char lowered[kLoweredTextSize];
            LowerCopy(*text, lowered, sizeof lowered);
            m_texts.push_back(lowered);
        }
    }

    size_t size() const { return m_texts.size(); }

    // Whether `lowered` contains text `index`.
    bool FoundIn(const char* lowered, size_t index) const
    {
        return strstr(lowered, m_texts[index].c_str()) != nullptr;
    }

    // Whether `lowered` contains any of the texts.
    bool AnyFoundIn(const char* lowered) const
    {
        for (size_t index = 0; index < m_texts.size(); ++index) {
            if (FoundIn(lowered, index))
                return true;
        }
        return false;
    }

private:
    std::vector<std::string> m_texts;
};

// In `key`, for each of `texts`, the first subkey whose name contains it; `add(name)` is
// called once for each subkey so found. Key names compare without case, as the registry
// itself does: Windows writes interface keys as "##?#USB#VID_08B1&PID_..." where older
// systems wrote "##?#USB#Vid_08b1&Pid_...".
template <typename Add>
void FindSubKeysContaining(HKEY key, const LoweredTexts& texts, Add add)
{
    std::vector<bool> found(texts.size(), false);
    size_t left = texts.size();
    ForEachSubKey(key, [&](const char* subKey) {
        char subKeyLowered[256];
        LowerCopy(subKey, subKeyLowered, sizeof subKeyLowered);
        bool matched = false;
        for (size_t index = 0; index < texts.size(); ++index) {
            if (!found[index] && texts.FoundIn(subKeyLowered, index)) {
                found[index] = true;
                matched = true;
                --left;
            }
        }
        if (matched)
            add(subKey);
        return left > 0;
    });
}

// The string value `valueName` of `parent`\`subKey`, lowered, contains any of `texts`.
bool LoweredValueContains(HKEY parent, const char* subKey, const char* valueName,
                          bool multiString, const LoweredTexts& texts, REGSAM view = 0)
{
    ScopedKey key;
    char value[kMatchValueSize];
    char valueLowered[kMatchValueSize];
    if (!key.Open(parent, subKey, KEY_READ | view)
        || !ReadRegistryText(key.get(), valueName, multiString, value, sizeof value))
        return false;
    LowerCopy(value, valueLowered, sizeof valueLowered);
    return texts.AnyFoundIn(valueLowered);
}

} // namespace

RemovalList CollectServiceKeys(RemovalList list, int modelId, const char* serviceName)
{
    ForEachControlSet([&](HKEY system, const char* set) {
        ScopedKey services;
        ScopedKey service;
        char root[kKeyPathSize];
        if (OpenInControlSet(system, set, "Services", services, root)
            && service.Open(services.get(), serviceName, KEY_READ))
            list = AddKeyRemoval(list, modelId, root, serviceName);
    });
    return list;
}

RemovalList CollectEnumKeys(RemovalList list, int modelId, const char* enumerator,
                            const char* prefix)
{
    const char* const prefixes[] = {prefix, nullptr};
    return CollectEnumKeys(list, modelId, enumerator, prefixes);
}

RemovalList CollectEnumKeys(RemovalList list, int modelId, const char* enumerator,
                            const char* const* prefixes)
{
    ForEachControlSet([&](HKEY system, const char* set) {
        char path[kKeyPathSize];
        char root[kKeyPathSize];
        ScopedKey devices;
        if (!FormatKeyPath(path, "Enum\\%s", enumerator)
            || !OpenInControlSet(system, set, path, devices, root))
            return;
        ForEachSubKey(devices.get(), [&](const char* name) {
            for (const char* const* prefix = prefixes; *prefix; ++prefix) {
                if (_strnicmp(name, *prefix, strlen(*prefix)) == 0) {
                    list = AddKeyRemoval(list, modelId, root, name);
                    break;
                }
            }
            return true;
        });
    });
    return list;
}

RemovalList CollectClassKeys(RemovalList list, int modelId, const char* text)
{
    const char* const texts[] = {text, nullptr};
    return CollectClassKeys(list, modelId, texts);
}

RemovalList CollectClassKeys(RemovalList list, int modelId, const char* const* texts)
{
    const LoweredTexts lowered(texts);
    ForEachControlSet([&](HKEY system, const char* set) {
        char root[kKeyPathSize];
        ScopedKey classes;
        if (!OpenInControlSet(system, set, "Control\\Class", classes, root))
            return;
        ForEachSubKey(classes.get(), [&](const char* className) {
            ScopedKey deviceClass;
            if (!deviceClass.Open(classes.get(), className, KEY_READ))
                return true;
            ForEachSubKey(deviceClass.get(), [&](const char* instance) {
                char below[kKeyPathSize];
                if (LoweredValueContains(deviceClass.get(), instance, "MatchingDeviceId", false,
                                         lowered)
                    && FormatKeyPath(below, "%s\\%s", className, instance))
                    list = AddKeyRemoval(list, modelId, root, below);
                return true;
            });
            return true;
        });
    });
    return list;
}

RemovalList CollectInterfaceKeys(RemovalList list, int modelId, const char* text)
{
    const char* const texts[] = {text, nullptr};
    return CollectInterfaceKeys(list, modelId, texts);
}

RemovalList CollectInterfaceKeys(RemovalList list, int modelId, const char* const* texts)
{
    const LoweredTexts lowered(texts);
    ForEachControlSet([&](HKEY system, const char* set) {
        char root[kKeyPathSize];
        ScopedKey interfaceClasses;
        if (!OpenInControlSet(system, set, "Control\\DeviceClasses", interfaceClasses, root))
            return;
        ForEachSubKey(interfaceClasses.get(), [&](const char* className) {
            ScopedKey interfaceClass;
            if (!interfaceClass.Open(interfaceClasses.get(), className, KEY_READ))
                return true;
            FindSubKeysContaining(interfaceClass.get(), lowered, [&](const char* name) {
                char below[kKeyPathSize];
                if (FormatKeyPath(below, "%s\\%s", className, name))
                    list = AddKeyRemoval(list, modelId, root, below);
            });
            return true;
        });
    });
    return list;
}

RemovalList CollectDirectInputKeys(RemovalList list, int modelId, const char* text)
{
    const char* const texts[] = {text, nullptr};
    const LoweredTexts lowered(texts);
    ForEachControlSet([&](HKEY system, const char* set) {
        char root[kKeyPathSize];
        ScopedKey directInput;
        if (OpenInControlSet(system, set, "Control\\MediaProperties\\PrivateProperties\\DirectInput",
                             directInput, root))
            FindSubKeysContaining(directInput.get(), lowered, [&](const char* name) {
                list = AddKeyRemoval(list, modelId, root, name);
            });
    });
    return list;
}

RemovalList CollectReinstallKeys(RemovalList list, int modelId, const char* text)
{
    const char* const texts[] = {text, nullptr};
    return CollectReinstallKeys(list, modelId, texts);
}

RemovalList CollectReinstallKeys(RemovalList list, int modelId, const char* const* texts)
{
    // The system's own key: under WOW64 it is in the 64-bit view, opened with its flag every time.
    char reinstallPath[kKeyPathSize];
    if (!NativeSoftwareKeyPath("Microsoft\\Windows\\CurrentVersion\\Reinstall", reinstallPath,
                               sizeof reinstallPath))
        return list;
    const REGSAM view = NativeRegistryView();
    const LoweredTexts lowered(texts);
    ScopedKey reinstall;
    if (!reinstall.Open(HKEY_LOCAL_MACHINE, reinstallPath, KEY_ENUMERATE_SUB_KEYS | view))
        return list;
    ForEachSubKey(reinstall.get(), [&](const char* name) {
        // Only the first string of the multi-string takes part.
        if (LoweredValueContains(reinstall.get(), name, "DeviceInstanceIds", true, lowered, view))
            list = AddKeyRemoval(list, modelId, reinstallPath, name, view);
        return true;
    });
    return list;
}
