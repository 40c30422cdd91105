// Loading oleacc and oleaut32 on the grid's first WM_GETOBJECT.
#include "accessibility_library.h"

#include <string>

#include "system_library.h"

namespace {

struct LoadedAccessibility {
    // The calls start null.
    AccessibilityCalls calls = {};
    bool complete = false;
};

LoadedAccessibility LoadAccessibility()
{
    LoadedAccessibility loaded;
    SystemLibrary accessibility("oleacc.dll");
    accessibility.Bind(loaded.calls.lresultFromObject, "LresultFromObject");
    accessibility.Bind(loaded.calls.accessibleObjectFromWindow, "AccessibleObjectFromWindow");
    SystemLibrary automation("oleaut32.dll");
    automation.Bind(loaded.calls.sysAllocStringLen, "SysAllocStringLen");
    automation.Bind(loaded.calls.variantInit, "VariantInit");
    loaded.complete = accessibility.Complete() && automation.Complete();
    if (!loaded.complete) {
        // The message names the first library that fell short, oleacc before oleaut32.
        const std::string why = "Grid: no accessible object: "
            + (accessibility.Complete() ? automation.Error() : accessibility.Error()) + "\n";
        OutputDebugStringA(why.c_str());
    }
    return loaded;
}

} // namespace

const AccessibilityCalls* AccessibilityLibrary()
{
    // This function-local static is built once by the first caller, even when several threads ask
    // at the same time; a failed load is remembered too, so later calls answer null without trying
    // again.
    static const LoadedAccessibility loaded = LoadAccessibility();
    return loaded.complete ? &loaded.calls : nullptr;
}
