// Adding chosen files to the catalogue. The catalogue adds what a folder search finds, so a
// path is refused before the search when no ANSI call could open it (MAX_PATH or longer) or
// when it holds a wildcard (the ANSI dialogs spell a character the code page lacks as '?',
// which the search would match against other files).
#include "chosen_files.h"

#include <stdio.h>

#include "file_catalogue.h"

namespace {

// At most this many paths are named in one box; the rest are counted.
const size_t kNamedAtMost = 12;

void AppendPaths(std::string& text, const std::vector<std::string>& paths, const char* why, size_t& named,
                 size_t& unnamed)
{
    for (const std::string& path : paths) {
        if (named == kNamedAtMost) {
            ++unnamed;
            continue;
        }
        text += path + "\n    (" + why + ")\n";
        ++named;
    }
}

} // namespace

void AddChosenFile(const std::string& path, const char* description, ChosenFiles& chosen)
{
    if (path.size() >= MAX_PATH) {
        chosen.tooLong.push_back(path);
        return;
    }
    unsigned added = 0;
    if (path.find_first_of("*?") == std::string::npos)
        added = AddMatchingFiles(path.c_str(), description, true);
    if (added == 0)
        chosen.notFound.push_back(path);
    chosen.added += added;
}

std::string FilesNotAddedText(const ChosenFiles& chosen)
{
    if (chosen.tooLong.empty() && chosen.notFound.empty())
        return std::string();
    std::string text = "These files were not added to the list:\n\n";
    size_t named = 0;
    size_t unnamed = 0;
    char limit[64];
    snprintf(limit, sizeof limit, "the path is longer than %d characters", MAX_PATH - 1);
    AppendPaths(text, chosen.tooLong, limit, named, unnamed);
    AppendPaths(text, chosen.notFound, "the file cannot be found or its name cannot be used", named, unnamed);
    if (unnamed > 0) {
        char more[64];
        snprintf(more, sizeof more, "and %u more.\n", static_cast<unsigned>(unnamed));
        text += more;
    }
    return text;
}

void ReportFilesNotAdded(HWND owner, const ChosenFiles& chosen)
{
    const std::string text = FilesNotAddedText(chosen);
    if (!text.empty())
        MessageBoxA(owner, text.c_str(), "Warning", MB_OK | MB_ICONWARNING);
}
