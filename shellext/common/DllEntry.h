// The DLL entry and the exports that every DLL built on this runtime shares
// (DllMain, DllRegisterServer, DllUnregisterServer, GetExtVersion), the
// first-call work of DllGetClassObject, and what each DLL supplies itself.
#pragma once

#include <windows.h>

struct RegistryEntry;

// Supplied by each DLL: its DllGetClassObject export (ClassObjectTable.h)
// and, for the self-registration:
// The DLL's registration table (ended by an entry whose root is null), built
// once per process (per registry root where the table follows it); null when
// none can be made (the DLL's path does not fit its buffer).
const RegistryEntry* RegisterServer();
// Deletes the DLL's registry keys; always true.
bool UnregisterServer();

// The first-call work of DllGetClassObject, done once per process whatever
// class is asked for: fills ModulePath and creates the Logger, which writes
// to logFileName (the DLL's own, "\ShellExtCM.log"). A thread that arrives
// while another one does it waits for it to finish.
void InitializeModuleOnFirstCall(const wchar_t* logFileName);

extern "C" {
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT WINAPI DllRegisterServer();
HRESULT WINAPI DllUnregisterServer();
// Stores 2 in *version.
HRESULT WINAPI GetExtVersion(int* version);
}
