// The collection's progress task and its step.
#include "collection_task.h"

ProgressTask* g_collectionTask = nullptr;

void StepCollectionTask()
{
    if (g_collectionTask)
        StepProgressTask(g_collectionTask);
}
