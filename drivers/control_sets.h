// The registry collectors of the driver cleanup. Each looks in every control set below
// HKLM\SYSTEM (every "ControlSet*" key and "CurrentControlSet", so a key is usually found
// once under each name) and adds the keys it finds to a removal list as paths below
// HKEY_LOCAL_MACHINE ("System\ControlSet001\Services\TS220"). Keys and values that cannot
// be read are skipped; a collector never fails as a whole.
#pragma once

#include "removal_list.h"

// Enumerations stop at the first failure or at this index.
const unsigned kMaxEnumeratedKeys = 4096;

// "<set>\Services\<serviceName>" when it opens.
RemovalList CollectServiceKeys(RemovalList list, int modelId, const char* serviceName);

// Every subkey of "<set>\Enum\<enumerator>" whose name begins with `prefix` (ASCII letters
// compared without case).
RemovalList CollectEnumKeys(RemovalList list, int modelId, const char* enumerator,
                            const char* prefix);

// Every device instance "<set>\Control\Class\<class>\<instance>" whose "MatchingDeviceId"
// contains `text`, both lowered (the text is cut to 64 characters).
RemovalList CollectClassKeys(RemovalList list, int modelId, const char* text);

// In each interface class of "<set>\Control\DeviceClasses", the first interface key whose
// name contains `text` (compared without case).
RemovalList CollectInterfaceKeys(RemovalList list, int modelId, const char* text);

// The same three for a null-ended list of texts, in one walk of the registry: a key is taken
// when it matches any of them (once, however many it matches), and an interface class gives
// the first key found for each text. For a model whose vendor id another model shares, so that
// the model's collectors can name its own devices (vendor and product) one by one.
RemovalList CollectEnumKeys(RemovalList list, int modelId, const char* enumerator,
                            const char* const* prefixes);
RemovalList CollectClassKeys(RemovalList list, int modelId, const char* const* texts);
RemovalList CollectInterfaceKeys(RemovalList list, int modelId, const char* const* texts);

// The first subkey of "<set>\Control\MediaProperties\PrivateProperties\DirectInput" whose
// name contains `text` (case-sensitive).
RemovalList CollectDirectInputKeys(RemovalList list, int modelId, const char* text);

// Not per control set: every subkey of HKLM
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Reinstall"
// whose "DeviceInstanceIds" (its first string) contains `text`, both lowered; or, with a
// null-ended list, any of `texts`.
RemovalList CollectReinstallKeys(RemovalList list, int modelId, const char* text);
RemovalList CollectReinstallKeys(RemovalList list, int modelId, const char* const* texts);
