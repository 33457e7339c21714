#include "shellext/overlay/OverlaySwitch.h"

#include <windows.h>

#include "sync/util/RegistryKey.h"

bool IsOverlayEnabled() {
  RegistryKey key;
  // Always the user's own switch, whatever root the installation chose.
  if (key.Open(HKEY_CURRENT_USER, L"Software\\Talvero\\Vove", KEY_READ) != ERROR_SUCCESS) {
    return false;
  }
  // Any type of four bytes or fewer counts by its value; a longer value
  // leaves the buffer undefined: off.
  DWORD value = 0;
  DWORD type = 0;
  return key.QueryDword(L"EnableOverlay", &value, &type) == ERROR_SUCCESS && value != 0;
}
