// The printer report, from the printing system's level-2 printer records, each call waited for
// a bounded time.
#include "xml_reports.h"

#include <winspool.h>

#include <memory>
#include <string>
#include <vector>

#include "gathered_file_removal.h"
#include "output_file.h"
#include "system_library.h"
#include "wellknown_paths.h"
#include "xml_text.h"

namespace {

struct PrinterAttributeName {
    const char* name;
    DWORD bit;
};

// In the order they are tested and written.
const PrinterAttributeName kPrinterAttributes[] = {
    {"DEFAULT", PRINTER_ATTRIBUTE_DEFAULT},
    {"DIRECT", PRINTER_ATTRIBUTE_DIRECT},
    {"DO_COMPLETE_FIRST", PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST},
    {"ENABLE_BIDI", PRINTER_ATTRIBUTE_ENABLE_BIDI},
    {"ENABLE_DEVQ", PRINTER_ATTRIBUTE_ENABLE_DEVQ},
    {"FAX", PRINTER_ATTRIBUTE_FAX},
    {"KEEPPRINTEDJOBS", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS},
    {"QUEUED", PRINTER_ATTRIBUTE_QUEUED},
    {"SHARED", PRINTER_ATTRIBUTE_SHARED},
    {"WORK_OFFLINE", PRINTER_ATTRIBUTE_WORK_OFFLINE},
    {"PUBLISHED", PRINTER_ATTRIBUTE_PUBLISHED},
    {"NETWORK", PRINTER_ATTRIBUTE_NETWORK},
    {"HIDDEN", PRINTER_ATTRIBUTE_HIDDEN},
    {"LOCAL", PRINTER_ATTRIBUTE_LOCAL},
    {"RAW_ONLY", PRINTER_ATTRIBUTE_RAW_ONLY},
};

const DWORD kFirstBufferSize = 4180;

// The printing system's library, loaded from the system folder when the report is first made
// (on the query's thread) rather than at start-up.
struct LoadedPrinting {
    PrinterCalls calls = {};
    bool complete = false;
    DWORD errorCode = ERROR_SUCCESS;
};

LoadedPrinting LoadPrinting()
{
    LoadedPrinting loaded;
    SystemLibrary library("winspool.drv");
    library.Bind(loaded.calls.enumPrinters, "EnumPrintersA");
    library.Bind(loaded.calls.openPrinter, "OpenPrinterA");
    library.Bind(loaded.calls.getPrinter, "GetPrinterA");
    library.Bind(loaded.calls.closePrinter, "ClosePrinter");
    loaded.complete = library.Complete();
    loaded.errorCode = library.ErrorCode();
    return loaded;
}

// The printing calls, or null with the last error saying why they are missing (each system
// call then fails as a call of its own: the report has no printers to list).
const PrinterCalls* Printing()
{
    static const LoadedPrinting loaded = LoadPrinting();
    if (loaded.complete)
        return &loaded.calls;
    SetLastError(loaded.errorCode);
    return nullptr;
}

BOOL WINAPI SystemEnumPrinters(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size,
                               LPDWORD needed, LPDWORD returned)
{
    const PrinterCalls* printing = Printing();
    return printing && printing->enumPrinters(flags, name, level, buffer, size, needed, returned);
}
BOOL WINAPI SystemOpenPrinter(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults)
{
    const PrinterCalls* printing = Printing();
    return printing && printing->openPrinter(name, printer, defaults);
}
BOOL WINAPI SystemGetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    const PrinterCalls* printing = Printing();
    return printing && printing->getPrinter(printer, level, buffer, size, needed);
}
BOOL WINAPI SystemClosePrinter(HANDLE printer)
{
    const PrinterCalls* printing = Printing();
    return printing && printing->closePrinter(printer);
}

const PrinterCalls kSystemPrinterCalls = { SystemEnumPrinters, SystemOpenPrinter, SystemGetPrinter,
                                           SystemClosePrinter, 15000 };
const PrinterCalls* g_printerCalls = &kSystemPrinterCalls;

// One query of the printing system on a thread of its own, so that a printer server that does
// not answer (a connected printer can hold a call for minutes) only costs the wait. The caller
// and the thread share the query; whichever lets go last frees it, so a thread that is still
// in the call when the caller gives up frees it when the call returns.
struct PrinterQuery {
    LONG references = 2;
    const PrinterCalls* calls = nullptr;
    DWORD level = 2;
    std::string printerName;        // empty: list every printer; else: this printer's record
    std::vector<BYTE> buffer;
    DWORD count = 0;
    bool answered = false;          // the call came back with the records
};

void Release(PrinterQuery* query)
{
    if (InterlockedDecrement(&query->references) == 0)
        delete query;
}

// The records at `query->level` of every local and connected printer; false when the printing
// system cannot list them. A printer added between the size query and the listing makes the
// buffer too small again, so the size is asked for a few times.
bool EnumeratePrinters(PrinterQuery& query)
{
    query.buffer.assign(kFirstBufferSize, 0);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD needed = 0;
        query.count = 0;
        if (query.calls->enumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, query.level,
                                      query.buffer.data(), static_cast<DWORD>(query.buffer.size()), &needed,
                                      &query.count))
            return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= query.buffer.size())
            return false;
        query.buffer.assign(needed, 0);
    }
    return false;
}

// One printer's level-2 record, asked of the printer itself.
bool QueryPrinter(PrinterQuery& query)
{
    HANDLE printer = nullptr;
    if (!query.calls->openPrinter(&query.printerName[0], &printer, nullptr))
        return false;
    bool got = false;
    query.buffer.assign(kFirstBufferSize, 0);
    for (int attempt = 0; attempt < 4 && !got; ++attempt) {
        DWORD needed = 0;
        got = query.calls->getPrinter(printer, 2, query.buffer.data(), static_cast<DWORD>(query.buffer.size()), &needed)
            != FALSE;
        if (!got && (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= query.buffer.size()))
            break;
        if (!got)
            query.buffer.assign(needed, 0);
    }
    query.calls->closePrinter(printer);
    query.count = got ? 1 : 0;
    return got;
}

DWORD WINAPI PrinterQueryThread(void* parameter)
{
    PrinterQuery* query = static_cast<PrinterQuery*>(parameter);
    try {
        const bool answered = query->printerName.empty() ? EnumeratePrinters(*query) : QueryPrinter(*query);
        query->answered = answered;
    } catch (...) {
        query->answered = false;   // out of memory: as if it had not answered
    }
    Release(query);
    return 0;
}

// Starts `query` on its own thread; null when no thread can be made (the query is then run
// here, without a bound).
HANDLE StartQuery(PrinterQuery* query)
{
    HANDLE thread = CreateThread(nullptr, 0, PrinterQueryThread, query, 0, nullptr);
    if (!thread)
        PrinterQueryThread(query);
    return thread;
}

// Waits for `thread` until `deadline` (a tick count); true when it ended.
bool WaitForQuery(HANDLE thread, DWORD deadline)
{
    if (!thread)
        return true;
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
    const bool ended = WaitForSingleObject(thread, left) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// The record's texts and numbers, in the order they are written.
const struct {
    const char* name;
    LPSTR PRINTER_INFO_2A::*text;
} kPrinterTexts[] = {
    {"serverName", &PRINTER_INFO_2A::pServerName},
    {"printerName", &PRINTER_INFO_2A::pPrinterName},
    {"shareName", &PRINTER_INFO_2A::pShareName},
    {"portName", &PRINTER_INFO_2A::pPortName},
    {"driverName", &PRINTER_INFO_2A::pDriverName},
    {"comment", &PRINTER_INFO_2A::pComment},
    {"location", &PRINTER_INFO_2A::pLocation},
    {"sepFile", &PRINTER_INFO_2A::pSepFile},
    {"printProcessor", &PRINTER_INFO_2A::pPrintProcessor},
    {"dataType", &PRINTER_INFO_2A::pDatatype},
    {"parameters", &PRINTER_INFO_2A::pParameters},
};

const struct {
    const char* name;
    DWORD PRINTER_INFO_2A::*number;
} kPrinterNumbers[] = {
    {"priority", &PRINTER_INFO_2A::Priority},
    {"defaultPriority", &PRINTER_INFO_2A::DefaultPriority},
    {"startTime", &PRINTER_INFO_2A::StartTime},
    {"untilTime", &PRINTER_INFO_2A::UntilTime},
    {"status", &PRINTER_INFO_2A::Status},
    {"jobs", &PRINTER_INFO_2A::cJobs},
    {"averagePPM", &PRINTER_INFO_2A::AveragePPM},
};

void WritePrinter(OutputFile& file, unsigned long index, const PRINTER_INFO_2A& printer)
{
    file.Print("<printer index=\"%lu\">\n", index);
    for (const auto& text : kPrinterTexts)
        WriteTextElement(file, text.name, printer.*text.text);

    std::string attributes;
    for (const PrinterAttributeName& attribute : kPrinterAttributes) {
        if (!(printer.Attributes & attribute.bit))
            continue;
        if (!attributes.empty())
            attributes += ", ";
        attributes += attribute.name;   // plain upper-case ASCII, nothing to escape
    }
    file.Print("\t<attributes>%s</attributes>\n", attributes.c_str());

    for (const auto& number : kPrinterNumbers)
        WriteNumberElement(file, number.name, printer.*number.number);
    file.Print("</printer>\n");
}

} // namespace

const PrinterCalls& CurrentPrinterCalls()
{
    return *g_printerCalls;
}

void SetPrinterCalls(const PrinterCalls* calls)
{
    g_printerCalls = calls ? calls : &kSystemPrinterCalls;
}

bool WritePrinterReport()
{
    char path[MAX_PATH];
    GetWellKnownPath(PATH_PRINTER_REPORT, path, sizeof path);
    RemoveGatheredFile(path);
    const PrinterCalls* calls = g_printerCalls;

    // Every printer's record in one call, as long as every printer answers in time.
    PrinterQuery* all = new PrinterQuery;
    all->calls = calls;
    DWORD deadline = GetTickCount() + calls->waitMs;
    const bool allEnded = WaitForQuery(StartQuery(all), deadline);
    if (allEnded && !all->answered) {
        Release(all);
        return false;
    }
    std::unique_ptr<OutputFile> file;
    if (allEnded) {
        file = StartReport(PATH_PRINTER_REPORT, "printerReport");
        if (file) {
            const PRINTER_INFO_2A* printers = reinterpret_cast<const PRINTER_INFO_2A*>(all->buffer.data());
            for (DWORD i = 0; i < all->count; ++i)
                WritePrinter(*file, i, printers[i]);
        }
        Release(all);
        return file && FinishReport(*file, "printerReport");
    }
    Release(all);

    // Some printer holds the listing: the names alone (which the system keeps itself), then each
    // printer asked on its own, all within one more wait; those that do not answer are named.
    PrinterQuery* names = new PrinterQuery;
    names->calls = calls;
    names->level = 4;
    deadline = GetTickCount() + calls->waitMs;
    if (!WaitForQuery(StartQuery(names), deadline) || !names->answered) {
        Release(names);
        file = StartReport(PATH_PRINTER_REPORT, "printerReport");
        if (!file)
            return false;
        file->Print("<unanswered>The printing system did not list its printers within %lu seconds.</unanswered>\n",
                    static_cast<unsigned long>((calls->waitMs + 999) / 1000));
        return FinishReport(*file, "printerReport");
    }
    std::vector<PrinterQuery*> queries;
    std::vector<HANDLE> threads;
    const PRINTER_INFO_4A* listed = reinterpret_cast<const PRINTER_INFO_4A*>(names->buffer.data());
    deadline = GetTickCount() + calls->waitMs;
    for (DWORD i = 0; i < names->count; ++i) {
        PrinterQuery* query = new PrinterQuery;
        query->calls = calls;
        query->printerName = listed[i].pPrinterName ? listed[i].pPrinterName : "";
        queries.push_back(query);
        threads.push_back(query->printerName.empty() ? nullptr : StartQuery(query));
        if (query->printerName.empty())
            Release(query);   // the thread's reference: there is none
    }
    Release(names);
    file = StartReport(PATH_PRINTER_REPORT, "printerReport");
    for (size_t i = 0; i < queries.size(); ++i) {
        const bool ended = WaitForQuery(threads[i], deadline);
        if (file) {
            if (ended && queries[i]->answered) {
                WritePrinter(*file, static_cast<unsigned long>(i),
                             *reinterpret_cast<const PRINTER_INFO_2A*>(queries[i]->buffer.data()));
            } else {
                file->Print("<printer index=\"%lu\">\n", static_cast<unsigned long>(i));
                WriteTextElement(*file, "printerName", queries[i]->printerName.c_str());
                file->Print(ended ? "\t<unanswered>Its record could not be read.</unanswered>\n"
                                  : "\t<unanswered>It did not answer within %lu seconds.</unanswered>\n",
                            static_cast<unsigned long>((calls->waitMs + 999) / 1000));
                file->Print("</printer>\n");
            }
        }
        Release(queries[i]);
    }
    return file && FinishReport(*file, "printerReport");
}
