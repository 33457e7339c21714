#include "shellext/overlay/OverlaySwitch.h"

#include <windows.h>

bool IsOverlayEnabled() {
  HKEY key = nullptr;
  // Always the user's own switch, whatever root the installation chose.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Talvero\\Vove", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD value = 0;
  DWORD size = sizeof(value);
  LONG status = RegQueryValueExW(key, L"EnableOverlay", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value longer than four bytes leaves the buffer undefined: off.
  if (status != ERROR_SUCCESS) value = 0;
  return value != 0;
}
