// Character escaping of the XML reports: ANSI decoding, code points, references.
#include "xml_text.h"

#include <stdio.h>

#include "output_file.h"
#include "wellknown_paths.h"

namespace {

bool IsXmlCharacter(unsigned codePoint)
{
    // Below 0x20, only tab, line feed and carriage return are allowed in XML.
    if (codePoint < 0x20)
        return codePoint == 0x09 || codePoint == 0x0A || codePoint == 0x0D;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return false;   // only reached by an unpaired surrogate
    // The noncharacters U+FFFE and U+FFFF and anything past U+10FFFF are rejected.
    return codePoint != 0xFFFE && codePoint != 0xFFFF && codePoint <= 0x10FFFF;
}

// Calls `emit` with each code point of the UTF-16 text, surrogate pairs joined; forbidden
// characters arrive as the replacement character.
template <typename Emit>
void ForEachCodePoint(const wchar_t* text, size_t length, Emit emit)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned codePoint = static_cast<unsigned short>(text[i]);
        // A high surrogate in the last position, or one not followed by a low surrogate, stays
        // unpaired, so IsXmlCharacter sends the replacement character.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < length) {
            const unsigned low = static_cast<unsigned short>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        emit(IsXmlCharacter(codePoint) ? codePoint : kXmlReplacementCharacter);
    }
}

void AppendReference(std::string& output, unsigned codePoint)
{
    char reference[16];
    // The longest reference is "&#1114111;", which is 10 characters plus the terminator and fits
    // in 16.
    snprintf(reference, sizeof reference, "&#%u;", codePoint);
    output += reference;
}

} // namespace

std::wstring WidenAnsi(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    // With -1 the count includes the terminator, so 0 (failure) and 1 (no characters) both give an
    // empty result.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    // Drops the terminator that the conversion wrote.
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

void XmlEscapeWide(std::string& output, const wchar_t* input, size_t length)
{
    // The output is cleared first, so a caller can reuse one buffer across calls.
    output.clear();
    ForEachCodePoint(input, length, [&output](unsigned codePoint) {
        switch (codePoint) {
        case '"':  output += "&quot;"; break;
        case '&':  output += "&amp;"; break;
        case '<':  output += "&lt;"; break;
        case '>':  output += "&gt;"; break;
        case '\'': output += "&apos;"; break;
        default:
            // Only printable ASCII is copied as is; tab, line breaks and every non-ASCII code
            // point become numeric references, so the output is plain ASCII.
            if (codePoint >= 0x20 && codePoint <= 0x7E)
                output += static_cast<char>(codePoint);
            else
                AppendReference(output, codePoint);
            break;
        }
    });
}

void XmlEscape(std::string& output, const char* input)
{
    const std::wstring wide = WidenAnsi(input);
    XmlEscapeWide(output, wide.data(), wide.size());
}

void WriteTextElement(OutputFile& file, const char* name, const char* text)
{
    const std::wstring wide = WidenAnsi(text);
    std::string escaped;
    ForEachCodePoint(wide.data(), wide.size(), [&escaped](unsigned codePoint) {
        // Element text keeps only letters, digits, space, underscore and hyphen as they are; "a.b"
        // becomes "a&#46;b".
        const bool plain = (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z')
            || (codePoint >= '0' && codePoint <= '9') || codePoint == ' ' || codePoint == '_'
            || codePoint == '-';
        if (plain)
            escaped += static_cast<char>(codePoint);
        else
            AppendReference(escaped, codePoint);
    });
    file.Print("\t<%s>%s</%s>\n", name, escaped.c_str(), name);
}

void WriteNumberElement(OutputFile& file, const char* name, unsigned long value)
{
    file.Print("\t<%s>%lu</%s>\n", name, value, name);
}

std::unique_ptr<OutputFile> StartReport(DWORD pathId, const char* rootElement)
{
    char path[MAX_PATH];
    GetWellKnownPath(pathId, path, sizeof path);
    std::unique_ptr<OutputFile> file(new OutputFile(path));
    // Returning null here means nothing is written, and the report writers then return false.
    if (!file->IsOpen())
        return nullptr;
    file->Print("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%s>\n", rootElement);
    return file;
}

bool FinishReport(OutputFile& file, const char* rootElement)
{
    // Closes the root element; the result of Close decides whether the report counts as written.
    file.Print("</%s>\n", rootElement);
    return file.Close();
}
