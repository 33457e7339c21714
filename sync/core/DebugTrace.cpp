// The shell extensions write the library's traces nowhere: the diagnostic
// log carries only their own lines.
#include "sync/core/DebugTrace.h"

void DebugTrace(uint32_t, const wchar_t*, ...) {}
