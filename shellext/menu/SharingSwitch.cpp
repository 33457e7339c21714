/*
 * Opens the key and reads the switch afresh at each call, and answers false only for a REG_DWORD
 * that was read and is 0.
 */
#include "shellext/menu/SharingSwitch.h"

#include <windows.h>

#include "shellext/common/ModuleGlobals.h"
#include "sync/util/RegistryKey.h"

bool IsShareItemWanted() {
  RegistryKey key;
  // No view flag: the DLL's own registry view.
  if (key.Open(RegistryRoot, L"Software\\Talvero\\Vove", KEY_READ) != ERROR_SUCCESS) return true;
  DWORD value = 0;
  DWORD type = 0;
  if (key.QueryDword(L"ShellMenuFileSharingEnable", &value, &type) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return true;
  }
  return value != 0;
}
