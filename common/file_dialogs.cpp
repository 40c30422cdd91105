// The file dialogs through their library, loaded on first use.
#include "file_dialogs.h"

#include <string>

#include "system_library.h"

namespace {

struct LoadedDialogs {
    decltype(&::GetOpenFileNameA) open = nullptr;
    decltype(&::GetSaveFileNameA) save = nullptr;
    decltype(&::CommDlgExtendedError) extendedError = nullptr;
    std::string error;   // empty when every call is bound
};

LoadedDialogs LoadDialogs()
{
    LoadedDialogs loaded;
    SystemLibrary library("comdlg32.dll");
    library.Bind(loaded.open, "GetOpenFileNameA");
    library.Bind(loaded.save, "GetSaveFileNameA");
    library.Bind(loaded.extendedError, "CommDlgExtendedError");
    loaded.error = library.Error();
    return loaded;
}

const LoadedDialogs& Dialogs()
{
    static const LoadedDialogs loaded = LoadDialogs();
    return loaded;
}

// False, after telling the user why, when the library or a call is missing.
bool DialogsAvailable(HWND owner)
{
    const LoadedDialogs& dialogs = Dialogs();
    if (dialogs.error.empty())
        return true;
    const std::string text = "The file dialog cannot be shown: " + dialogs.error;
    MessageBoxA(owner, text.c_str(), "Error", MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

BOOL ShowOpenFileDialog(OPENFILENAMEA* dialog)
{
    return DialogsAvailable(dialog->hwndOwner) && Dialogs().open(dialog);
}

BOOL ShowSaveFileDialog(OPENFILENAMEA* dialog)
{
    return DialogsAvailable(dialog->hwndOwner) && Dialogs().save(dialog);
}

DWORD FileDialogError()
{
    return Dialogs().error.empty() ? Dialogs().extendedError() : 0;
}
