// The printer report, from the printing system's level-2 printer records.
#include "xml_reports.h"

#include <winspool.h>

#include <memory>
#include <string>
#include <vector>

#include "output_file.h"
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

// The level-2 records of every local and connected printer in `buffer`; false when the
// printing system cannot list them. A printer added between the size query and the listing
// makes the buffer too small again, so the size is asked for a few times.
bool EnumeratePrinters(std::vector<BYTE>& buffer, DWORD& count)
{
    buffer.assign(kFirstBufferSize, 0);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD needed = 0;
        count = 0;
        if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                          static_cast<DWORD>(buffer.size()), &needed, &count))
            return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size())
            return false;
        buffer.assign(needed, 0);
    }
    return false;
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

bool WritePrinterReport()
{
    char path[MAX_PATH];
    GetWellKnownPath(PATH_PRINTER_REPORT, path, sizeof path);
    DeleteFileA(path);

    std::vector<BYTE> buffer;
    DWORD count = 0;
    if (!EnumeratePrinters(buffer, count))
        return false;
    std::unique_ptr<OutputFile> file = StartReport(PATH_PRINTER_REPORT, "printerReport");
    if (!file)
        return false;
    const PRINTER_INFO_2A* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        WritePrinter(*file, i, printers[i]);
    return FinishReport(*file, "printerReport");
}
