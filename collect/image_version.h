// The file version of a Windows program or driver read straight from its open file: the PE
// image's resource directory leads to the version resource and its fixed file information.
// Loading every file of a driver folder as a data module through the version library costs
// milliseconds per file under some systems; these few reads cost microseconds.
#pragma once
#include <windows.h>

enum class ImageVersion {
    NotAnImage,    // no "MZ" header: the file cannot hold a version resource
    NoResource,    // a PE image without a version resource
    Found,         // a version resource; `fixed` holds its fixed information, or is zeroed
                   // (with `hasFixed` false) when the resource carries none
    Unreadable,    // not a PE image the reader understands (a 16-bit image, a damaged one):
                   // ask the version library
};

// Looks for the version resource (name 1, in the language the system's resource lookup would
// prefer) in the image `file`. `prefix` holds the file's first `prefixSize` bytes, already read
// (a small file is then read no further); other bytes are read by moving the file position,
// which is left anywhere.
ImageVersion ReadImageVersion(HANDLE file, const unsigned char* prefix, size_t prefixSize,
                              VS_FIXEDFILEINFO* fixed, bool* hasFixed);
