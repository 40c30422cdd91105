// Adding chosen files to the catalogue. The catalogue adds what a folder search finds, so a
// path is refused before the search when no ANSI call could open it (MAX_PATH or longer) or
// when it holds a wildcard (the ANSI dialogs spell a character the code page lacks as '?',
// which the search would match against other files).
#include "chosen_files.h"

#include <stdio.h>

#include <set>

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

// The key that names one file: its full path in upper case (the file system compares names
// without case); the path as it is where it cannot be made full.
std::string FileKey(const std::string& path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string key = length > 0 && length < sizeof full ? std::string(full, length) : path;
    if (!key.empty())
        CharUpperBuffA(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

} // namespace

std::vector<const CatalogueEntry*> SelectedFiles(const FileCatalogue& catalogue)
{
    std::vector<const CatalogueEntry*> selected;
    std::set<std::string> seen;
    for (const CatalogueEntry& entry : catalogue) {
        if (entry.send && seen.insert(FileKey(entry.path)).second)
            selected.push_back(&entry);
    }
    return selected;
}

std::vector<ArchiveSource> SelectedSources(const FileCatalogue& catalogue)
{
    std::vector<ArchiveSource> sources;
    for (const CatalogueEntry* entry : SelectedFiles(catalogue))
        sources.push_back({ entry->path, entry->place });
    return sources;
}

SelectionTotals CountSelection(const FileCatalogue& catalogue)
{
    SelectionTotals totals;
    for (const CatalogueEntry* entry : SelectedFiles(catalogue)) {
        ++totals.files;
        totals.bytes += entry->size;
    }
    return totals;
}

void AddChosenFile(const std::string& path, const char* description, FileOrigin origin, ChosenFiles& chosen)
{
    if (path.size() >= MAX_PATH) {
        chosen.tooLong.push_back(path);
        return;
    }
    unsigned added = 0;
    if (path.find_first_of("*?") == std::string::npos)
        added = AddMatchingFiles(path.c_str(), description, true, origin);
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

std::vector<std::string> UnflagRowsBeyond(FileCatalogue& catalogue, size_t rows)
{
    std::vector<std::string> beyond;
    for (size_t i = rows; i < catalogue.size(); ++i) {
        catalogue[i].send = false;
        beyond.push_back(catalogue[i].path);
    }
    return beyond;
}

std::string RowsBeyondText(const std::vector<std::string>& paths, size_t rows)
{
    if (paths.empty())
        return std::string();
    char head[256];
    snprintf(head, sizeof head,
             "The list can show %u files. These %u files do not fit into it, so they cannot be chosen and will not be "
             "sent:\n\n",
             static_cast<unsigned>(rows), static_cast<unsigned>(paths.size()));
    std::string text = head;
    size_t named = 0;
    size_t unnamed = 0;
    AppendPaths(text, paths, "not in the list", named, unnamed);
    if (unnamed > 0) {
        char more[64];
        snprintf(more, sizeof more, "and %u more.\n", static_cast<unsigned>(unnamed));
        text += more;
    }
    return text;
}
