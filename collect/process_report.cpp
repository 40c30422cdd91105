// The process report, from a Tool Help snapshot.
#include "xml_reports.h"

#include <tlhelp32.h>

#include <memory>
#include <string>

#include "collection_task.h"
#include "output_file.h"
#include "scoped_handles.h"
#include "wellknown_paths.h"
#include "xml_text.h"

bool WriteProcessReport()
{
    StepCollectionTask();
    // The snapshot is taken before the report file is created, so a failed snapshot leaves no file
    // behind.
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    std::unique_ptr<OutputFile> file = StartReport(PATH_PROCESS_REPORT, "processReport");
    if (!file)
        return false;
    PROCESSENTRY32 entry;
    // Process32First needs dwSize set to the structure's size before the first call.
    entry.dwSize = sizeof entry;
    std::string exe;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        DWORD priority = 0;
        // When opening the process is refused, priority stays 0, and the process is still listed.
        ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, entry.th32ProcessID));
        if (process)
            priority = GetPriorityClass(process.get());
        // Closing the handle at once keeps at most one process handle open during the walk.
        process.Reset();
        StepCollectionTask();
        // One string buffer serves every entry, and XmlEscape clears it before each use.
        XmlEscape(exe, entry.szExeFile);
        file->Print("<process pid=\"%lu\" threads=\"%lu\" priority=\"%lu\" exe=\"%s\"/>\n",
                   static_cast<unsigned long>(entry.th32ProcessID),
                   static_cast<unsigned long>(entry.cntThreads), static_cast<unsigned long>(priority),
                   exe.c_str());
    }
    return FinishReport(*file, "processReport");
}
