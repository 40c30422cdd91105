// The text of the XML reports. Whatever the machine holds, a report stays well-formed XML
// that any parser reads back: the system's 8-bit text is decoded from the ANSI code page and
// every character outside printable ASCII is written as a Unicode character reference, so the
// files are plain ASCII.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

class OutputFile;

// What stands for a character XML 1.0 does not allow (a control character other than tab,
// line feed and carriage return, an unpaired surrogate, U+FFFE, U+FFFF): U+FFFD, the
// replacement character, written "&#65533;".
const unsigned kXmlReplacementCharacter = 0xFFFD;

// Replaces `output` with the escaped form of the NUL-terminated ANSI text `input` (null: empty):
// " & < > ' as &quot; &amp; &lt; &gt; &apos;, printable ASCII as itself, everything else as
// "&#N;" with the Unicode code point N in decimal (tab, line feed and carriage return too, so
// that attribute values keep them).
void XmlEscape(std::string& output, const char* input);

// The same for `length` UTF-16 units (text read with the wide registry functions); a NUL unit
// counts as a forbidden character.
void XmlEscapeWide(std::string& output, const wchar_t* input, size_t length);

// "\t<name>text</name>\n", where only ASCII letters, digits, ' ', '_' and '-' of the ANSI
// `text` are written as themselves and every other character as "&#N;" (its code point, or
// the replacement character where XML forbids it). Null text gives an empty element.
void WriteTextElement(OutputFile& file, const char* name, const char* text);

// "\t<name>value</name>\n" with the value in unsigned decimal.
void WriteNumberElement(OutputFile& file, const char* name, unsigned long value);

// Creates the report file of the well-known path `pathId` and writes the XML declaration and
// the opening tag of `rootElement`, each on a line of its own; null when the file cannot be
// created.
std::unique_ptr<OutputFile> StartReport(DWORD pathId, const char* rootElement);

// Writes the closing tag of `rootElement` and closes the file; true when it was written whole
// (otherwise it is deleted).
bool FinishReport(OutputFile& file, const char* rootElement);

// `text` of the ANSI code page as UTF-16 (NUL-terminated input; null gives empty).
std::wstring WidenAnsi(const char* text);
