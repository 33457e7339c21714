/*
 * Holds the DLL's process-wide state, starting with the per-user registry root.
 */
#include "shellext/common/ModuleGlobals.h"

HINSTANCE ModuleHandle = nullptr;
std::wstring ModulePath;
HKEY RegistryRoot = HKEY_CURRENT_USER;
int32_t LiveObjectCount = 0;
