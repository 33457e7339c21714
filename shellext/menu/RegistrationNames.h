// What menuext's registration writes and removes. Each handler class has a
// per-user identifier (HKEY_CURRENT_USER) and a machine-wide one that goes
// with the service installation (HKEY_LOCAL_MACHINE), and the handler's name
// differs the same way, so both registrations can stand side by side.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shellext/common/RegistryEntry.h"

struct RegistrationNames {
  std::wstring handlerName;      // "Talvero Vove 2.7.2" / "Talvero Vove Service 2.7.2"
  std::wstring allFilesMenuKey;  // "Software\Classes\*\shellex\ContextMenuHandlers\" + name
  std::wstring shortcutMenuKey;  // ... "lnkfile" ...
  std::wstring folderMenuKey;    // ... "Directory" ...
  std::wstring iconHandlerKey;   // "Software\Classes\Talvero Vove\shellex\IconHandler"
  std::wstring menuClassId;      // {6B2E0D00-...} / {6B2E0D05-...}
  std::wstring iconClassId;      // {6B2E0D01-...} / {6B2E0D06-...}
};

// The machine-wide names exactly when root is HKEY_LOCAL_MACHINE.
RegistrationNames GetRegistrationNames(HKEY root);
// The names of the current RegistryRoot.
RegistrationNames GetRegistrationNames();

// The ten entries under root for the DLL at modulePath, then the end entry.
std::vector<RegistryEntry> MakeMenuRegistrationTable(HKEY root, const std::wstring& modulePath);

// The keys of the registration under root, in the order they are deleted
// (subkeys before their parents).
std::vector<std::wstring> MenuRegistrationKeys(HKEY root);
