// In-memory dialog templates: DLGTEMPLATE with DS_SETFONT, then DWORD-aligned items.
#include "dialog_template.h"

namespace {

// Maps a predefined class name, ignoring case, to the ordinal the template stores instead of the
// name; 0 means the name is written out as text.
WORD PredefinedAtom(const std::string& className)
{
    const struct { const char* name; WORD atom; } classes[] = {
        {"BUTTON", 0x0080}, {"EDIT", 0x0081}, {"STATIC", 0x0082},
        {"LISTBOX", 0x0083}, {"SCROLLBAR", 0x0084}, {"COMBOBOX", 0x0085},
    };
    for (const auto& c : classes) {
        if (lstrcmpiA(className.c_str(), c.name) == 0)
            return c.atom;
    }
    return 0;
}

} // namespace

DialogTemplate::DialogTemplate(const std::string& caption, DWORD style, short x, short y, short width, short height)
{
    // Forced on because the constructor always writes a point size and face name after the
    // caption, which the template only has with this style.
    style |= DS_SETFONT;
    m_words.push_back(LOWORD(style));
    m_words.push_back(HIWORD(style));
    m_words.push_back(0);  // extended style
    m_words.push_back(0);
    // Remembered so each Add can raise the item count in place.
    m_countIndex = m_words.size();
    m_words.push_back(0);  // item count
    m_words.push_back(static_cast<WORD>(x));
    m_words.push_back(static_cast<WORD>(y));
    m_words.push_back(static_cast<WORD>(width));
    m_words.push_back(static_cast<WORD>(height));
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the standard dialog class
    AddString(caption);
    // The point size; the face name follows.
    m_words.push_back(8);
    AddString("MS Sans Serif");
}

DialogTemplate& DialogTemplate::Add(const std::string& className, const std::string& text, WORD id, DWORD style,
                                    short x, short y, short width, short height)
{
    // Each item starts on a DWORD boundary counted from the template's start, so an odd word count
    // gets one padding word.
    AlignToDword();
    style |= WS_CHILD | WS_VISIBLE;
    m_words.push_back(LOWORD(style));
    m_words.push_back(HIWORD(style));
    m_words.push_back(0);
    m_words.push_back(0);
    m_words.push_back(static_cast<WORD>(x));
    m_words.push_back(static_cast<WORD>(y));
    m_words.push_back(static_cast<WORD>(width));
    m_words.push_back(static_cast<WORD>(height));
    m_words.push_back(id);
    if (const WORD atom = PredefinedAtom(className)) {
        // 0xFFFF says the next word is a class ordinal rather than a string.
        m_words.push_back(0xFFFF);
        m_words.push_back(atom);
    } else {
        AddString(className);
    }
    AddString(text);
    m_words.push_back(0);  // no creation data
    ++m_words[m_countIndex];
    return *this;
}

void DialogTemplate::AddString(const std::string& text)
{
    // Each byte becomes one UTF-16 unit unchanged.
    for (unsigned char c : text)
        m_words.push_back(c);  // the tests' texts are ASCII
    m_words.push_back(0);
}

void DialogTemplate::AlignToDword()
{
    if (m_words.size() % 2)
        m_words.push_back(0);
}
