// Sizes as the Send Files dialog shows them: bytes, or whole K, M or G rounded up, so that a
// file never looks smaller than it is.
#pragma once
#include <stddef.h>

// Writes the text of `bytes` into `buffer` (at most `capacity` bytes, terminated, cut to fit):
// "%lld " (the number and one blank) below 1024, negative values included; otherwise the
// number of K (1024 bytes), M (1024 K) or G (1024 M), rounded up, then a blank and the letter:
// 1023 gives "1023 ", 1024 "1 K", 1025 "2 K", 1,048,576 "1 M", 1 GiB + 1 "2 G".
// Returns `buffer`.
char* FormatFileSize(char* buffer, size_t capacity, long long bytes);
