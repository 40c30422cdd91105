// The printer report, from the printing system's level-2 printer records.
#include "xml_reports.h"

#include <winspool.h>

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

void WritePrinter(OutputFile& file, unsigned long index, const PRINTER_INFO_2A& printer)
{
    file.Print("<printer index=\"%lu\">\n", index);
    WriteTextElement(file, "serverName", printer.pServerName);
    WriteTextElement(file, "printerName", printer.pPrinterName);
    WriteTextElement(file, "shareName", printer.pShareName);
    WriteTextElement(file, "portName", printer.pPortName);
    WriteTextElement(file, "driverName", printer.pDriverName);
    WriteTextElement(file, "comment", printer.pComment);
    WriteTextElement(file, "location", printer.pLocation);
    WriteTextElement(file, "sepFile", printer.pSepFile);
    WriteTextElement(file, "printProcessor", printer.pPrintProcessor);
    WriteTextElement(file, "dataType", printer.pDatatype);
    WriteTextElement(file, "parameters", printer.pParameters);

    std::string attributes;
    for (const PrinterAttributeName& attribute : kPrinterAttributes) {
        if (!(printer.Attributes & attribute.bit))
            continue;
        if (!attributes.empty())
            attributes += ", ";
        attributes += attribute.name;   // plain upper-case ASCII, nothing to escape
    }
    file.Print("\t<attributes>%s</attributes>\n", attributes.c_str());

    WriteNumberElement(file, "priority", printer.Priority);
    WriteNumberElement(file, "defaultPriority", printer.DefaultPriority);
    WriteNumberElement(file, "startTime", printer.StartTime);
    WriteNumberElement(file, "untilTime", printer.UntilTime);
    WriteNumberElement(file, "status", printer.Status);
    WriteNumberElement(file, "jobs", printer.cJobs);
    WriteNumberElement(file, "averagePPM", printer.AveragePPM);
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
    OutputFile file(path);
    if (!file.IsOpen())
        return false;
    WriteXmlDeclaration(file);
    file.Print("<printerReport>\n");
    const PRINTER_INFO_2A* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        WritePrinter(file, i, printers[i]);
    file.Print("</printerReport>\n");
    return file.Close();
}
