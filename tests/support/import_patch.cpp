// Finds the import address table entries by the names of the import lookup tables and swaps
// them (a program may import the same function through more than one table).
#include "import_patch.h"

#include <windows.h>

#include <string.h>

namespace {

std::vector<void**> FindSlots(const char* module, const char* function)
{
    std::vector<void**> found;
    // Only the test program's own image is searched, through its headers as loaded in memory.
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return found;
    // The descriptor array ends with an entry whose Name is zero.
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name; ++import) {
        // A descriptor without a lookup table has no names to compare. The module name is matched
        // without regard to case, the function name exactly.
        if (!import->OriginalFirstThunk || _stricmp(reinterpret_cast<const char*>(base + import->Name), module) != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        // The lookup table and the address table run in parallel, so the n-th name belongs to the
        // n-th slot; both end with a zero entry.
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                found.push_back(reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
    return found;
}

void WriteSlot(void** slot, void* value)
{
    DWORD old = 0;
    // The address table may be read-only, so its protection is opened for this one pointer and
    // restored afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

} // namespace

ImportPatch::ImportPatch(const char* module, const char* function, void* replacement)
    : m_slots(FindSlots(module, function))
{
    for (void** slot : m_slots) {
        // Each slot's old value is read before it is overwritten; with no slot found, m_real stays
        // null.
        m_real = *slot;
        WriteSlot(slot, replacement);
    }
}

ImportPatch::~ImportPatch()
{
    // Puts m_real back into every slot the constructor found; with none found, nothing is written.
    for (void** slot : m_slots)
        WriteSlot(slot, m_real);
}
