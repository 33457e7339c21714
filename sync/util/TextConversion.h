// Conversions between UTF-16 and 8-bit text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 form of NUL-terminated UTF-16 text (text must not be null).
std::string ToUtf8(const wchar_t* text);

// UTF-16 form of 8-bit text in codePage (0 means UTF-8); length SIZE_MAX
// means up to the bytes' NUL. When the conversion yields nothing, the bytes
// are read once more in the ANSI code page. The result is NUL-terminated,
// comes from calloc and is freed by the caller with free; it is null only
// when bytes is null. *outLength, when asked for, gets the count of units
// before the result's first NUL.
wchar_t* ToWide(UINT codePage, const char* bytes, size_t length, size_t* outLength = nullptr);
