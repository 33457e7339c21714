// Self-registration shared by both DLLs: DllInstall writes the DLL's
// registration table (RegisterServer, DllEntry.h) or removes its keys
// (UnregisterServer). DllRegisterServer and DllUnregisterServer do nothing.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <string>

// Export. The command line "S" (exactly) makes HKEY_LOCAL_MACHINE the
// RegistryRoot for the rest of the process. install non-zero: InstallServer,
// else UnregisterServer; S_OK when that succeeded, else E_FAIL.
// STDAPI DllInstall(BOOL install, LPCWSTR commandLine);  (shlwapi.h)

// Removes the DLL's keys, then writes every entry of its table. Stops at the
// first key or value that cannot be written and returns false with its Win32
// error; what was written before stays. True when every value stands. A null
// table (RegisterServer could not make one) fails with
// ERROR_FILENAME_EXCED_RANGE before anything is removed.
bool InstallServer();

// The path a DLL registers for its own file name: a name ending exactly in
// "_new.dll" (case-sensitive) registers the same name ending in ".dll", so a
// new version copied beside a DLL that is in use registers the final name.
std::wstring MakeRegisteredModulePath(const std::wstring& moduleFileName);

// MakeRegisteredModulePath of this DLL's file name (GetModuleFileNameW of
// ModuleHandle, 260 characters); empty when the name does not fit.
std::wstring GetRegisteredModulePath();
