// Driver traces benchmark, Supportal's side: collects one scanner model's traces (files,
// INF store entries and registry keys, as the driver dialog's Annihilate does) and prints how
// many items it found. Timed from outside by bench/drivertraces.sh, like the tools it is
// compared with.   drivertraces_bench [MODEL_ID]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "scanner_models.h"

int main(int argc, char** argv)
{
    const int model = argc > 1 ? atoi(argv[1]) : MODEL_TELLER_SCAN;
    RemovalList list = ModelCollectRemovals(model, false, DRIVER_ALL_GENERATIONS, nullptr);
    int files = 0;
    int keys = 0;
    for (RemovalItem* item = list; item; item = item->next)
        (item->kind == REMOVAL_FILE ? files : keys) += 1;
    FreeRemovalList(list);
    printf("%s: %d files, %d keys\n", ModelName(model), files, keys);
    return 0;
}
