// The foundation library's trace hook. The library only declares it: every
// DLL built on the library defines it in its log module, where it formats and
// writes nothing.
#pragma once

#include <cstdint>

void DebugTrace(uint32_t category, const wchar_t* format, ...);
