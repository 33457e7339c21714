// menuext's side of the self-registration: its table for the registry root
// of each call, and the removal of the same keys.
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "shellext/common/DllEntry.h"
#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/RegistryEntry.h"
#include "shellext/common/ServerInstall.h"
#include "shellext/menu/RegistrationNames.h"

const RegistryEntry* RegisterServer() {
  Log(L"RegisterServer");
  // A cut path would register another file.
  const std::wstring path = GetRegisteredModulePath();
  if (path.empty()) return nullptr;
  // One table per root, each built at its first use (thread-safe): a
  // per-user and a machine-wide registration in one process each write
  // their own set.
  if (RegistryRoot == HKEY_LOCAL_MACHINE) {
    static const std::vector<RegistryEntry> machine =
        MakeMenuRegistrationTable(HKEY_LOCAL_MACHINE, path);
    return machine.data();
  }
  static const std::vector<RegistryEntry> user = MakeMenuRegistrationTable(HKEY_CURRENT_USER, path);
  return user.data();
}

bool UnregisterServer() {
  // RegDeleteKeyW removes a key without subkeys only; a key already gone is
  // no failure.
  for (const std::wstring& key : MenuRegistrationKeys(RegistryRoot)) {
    RegDeleteKeyW(RegistryRoot, key.c_str());
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}
