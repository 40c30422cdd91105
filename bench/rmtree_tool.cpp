// Folder-tree benchmark helper: deletes one folder tree with DeleteFolderTree, the way the
// database removal does, and prints how long the call took. Exit code 0 when the folder went.
//   rmtree_tool FOLDER
#include <windows.h>

#include <cstdio>

#include "folder_tree.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rmtree_tool FOLDER\n");
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const bool deleted = DeleteFolderTree(argv[1]);
    QueryPerformanceCounter(&end);
    std::printf("DeleteFolderTree %.1f ms\n",
                static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    return deleted ? 0 : 1;
}
