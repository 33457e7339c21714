// The foundation library's trace hook: the snapshot and the ZIP reader report
// what they see through it. Its body is empty: it formats and writes nothing.
#pragma once

#include <cstdint>

void DebugTrace(uint32_t category, const wchar_t* format, ...);
