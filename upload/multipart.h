// The multipart/form-data body of the upload: a boundary made from a fresh UUID, the head of
// the one part that carries the archive, and the closing tail.
#pragma once

#include <string>

// "0000----" and the text form of a new UUID (36 lower-case hex digits and hyphens). Empty
// when the system cannot make a UUID.
std::string MakeBoundary();

// "--<boundary>\r\n", the Content-Disposition of part "file" with the archive's full local path
// as its file name (unchanged), "Content-Type: application/tar", the archive's size as the
// part's Content-Length, and the blank line.
std::string BuildPartHead(const std::string& boundary, const char* archivePath, unsigned long long size);

// "\r\n--<boundary>--\r\n".
std::string BuildPartTail(const std::string& boundary);
