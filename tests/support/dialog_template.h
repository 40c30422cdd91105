// Dialog templates built in memory, for tests that need a real dialog of their own (a modal
// dialog hosting a control, a dialog to resize) without a resource in the program.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class DialogTemplate {
public:
    // Dialog units throughout; the font is 8 pt "MS Sans Serif" like the program's dialogs.
    DialogTemplate(const std::string& caption, DWORD style, short x, short y, short width, short height);

    // A control of a predefined class ("BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR",
    // "COMBOBOX") or of a registered class name.
    DialogTemplate& Add(const std::string& className, const std::string& text, WORD id, DWORD style, short x,
                        short y, short width, short height);

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void AddString(const std::string& text);
    void AlignToDword();

    std::vector<WORD> m_words;
    size_t m_countIndex;
};
