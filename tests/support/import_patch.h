// Replaces one import of the test program (its import address table entry) while the object
// lives, so that a test can record how the code under test called a system function: the
// arguments it asked for rather than when the system happened to act on them. Only calls made
// through the test program's own imports are seen (its code and the static libraries linked
// into it), not calls made inside system libraries.
#pragma once

#include <vector>

class ImportPatch {
public:
    // `module` as the import table names it ("USER32.dll", case ignored), `function` by name.
    ImportPatch(const char* module, const char* function, void* replacement);
    ~ImportPatch();   // puts the real function back
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // Whether the program imports the function (only then is anything replaced).
    bool patched() const { return !m_slots.empty(); }
    // The function the entry held before.
    void* real() const { return m_real; }

private:
    std::vector<void**> m_slots;
    void* m_real = nullptr;
};
