#include "shellext/common/Logger.h"

// overlayext's diagnostic log, beside menuext's in the same folder.
extern const wchar_t LogFileName[] = L"\\ShellExtIO.log";
