// The progress task of the running collection: the collection run keeps its progress dialog
// here while it gathers, and every gathering step advances it. Empty outside a run, and then
// stepping does nothing.
#pragma once

#include "progress_task.h"

// The collection's progress task; null when no collection run is gathering.
extern ProgressTask* g_collectionTask;

// Advances g_collectionTask's bar one step; does nothing when there is no task.
void StepCollectionTask();
