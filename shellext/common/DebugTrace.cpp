// The foundation library's trace hook. The shell extensions write the
// library's traces nowhere: the diagnostic log carries only their own lines.
// Kept apart from the log's code so that programs that trace but have no log
// link no log with it.
#include "sync/core/DebugTrace.h"

void DebugTrace(uint32_t, const wchar_t*, ...) {}
