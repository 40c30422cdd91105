// Shows the program's progress dialog, three fifths full, for SECONDS seconds (default 5),
// with the same code and resources as the program.
#include <windows.h>
#include <stdlib.h>

#include "progress_task.h"
#include "resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    const int seconds = atoi(commandLine) > 0 ? atoi(commandLine) : 5;
    ProgressTask* task = StartProgressTask(instance, nullptr, IDD_PROGRESS, IDC_PROGRESS_TEXT, IDC_PROGRESS_BAR);
    SetProgressTaskRange(task, 5);
    for (int step = 0; step < 3; ++step)
        StepProgressTask(task);
    Sleep(seconds * 1000);
    return EndProgressTask(task) == 0 ? 0 : 1;
}
