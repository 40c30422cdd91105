// The accessibility library and the COM automation library, which only a screen reader's visit
// needs: loaded from the system folder when the grid is first asked for its accessible object,
// not at start-up.
#pragma once
#include <windows.h>
#include <oleacc.h>

struct AccessibilityCalls {
    decltype(&::LresultFromObject) lresultFromObject;
    decltype(&::AccessibleObjectFromWindow) accessibleObjectFromWindow;
    decltype(&::SysAllocStringLen) sysAllocStringLen;
    decltype(&::VariantInit) variantInit;
};

// The calls, loaded once per process; null where a library or an entry point is missing (a
// debugger line says which), and the grid then has no accessible object of its own.
const AccessibilityCalls* AccessibilityLibrary();
