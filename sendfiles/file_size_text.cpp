// The size texts of the Send Files dialog.
#include "file_size_text.h"

#include <stdio.h>

char* FormatFileSize(char* buffer, size_t capacity, long long bytes)
{
    if (capacity == 0)
        return buffer;
    if (bytes < 1024) {
        snprintf(buffer, capacity, "%lld ", bytes);
        return buffer;
    }
    // Rounded up in unsigned arithmetic: adding the unit less one cannot overflow there.
    const unsigned long long value = static_cast<unsigned long long>(bytes);
    const struct {
        unsigned shift;
        char letter;
    } units[] = { { 30, 'G' }, { 20, 'M' }, { 10, 'K' } };
    for (const auto& unit : units) {
        const unsigned long long size = 1ULL << unit.shift;
        if (value >= size) {
            snprintf(buffer, capacity, "%llu %c", (value + size - 1) >> unit.shift, unit.letter);
            break;
        }
    }
    return buffer;
}
