// What each DLL built on this runtime holds for its whole life in the
// process. Every DLL has its own copy.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// This DLL's module, kept at process attach.
extern HINSTANCE ModuleHandle;

// This DLL's full path; filled by the first DllGetClassObject call.
extern std::wstring ModulePath;

// Root of the settings key: HKEY_CURRENT_USER, or HKEY_LOCAL_MACHINE for the
// rest of the process once the machine-wide installation was asked for.
extern HKEY RegistryRoot;

// COM objects alive in this DLL. Plain increments from any apartment: it is
// kept for diagnosis only and nothing reads it.
extern int32_t LiveObjectCount;
