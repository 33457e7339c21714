#include "shellext/overlay/OverlaySwitch.h"

#include <windows.h>

#include "sync/util/RegistryKey.h"
#include "sync/util/ScopedLock.h"

namespace {

// Explorer asks for every item it shows, and the switch is read at every
// decision: the key stays open for the process (opening it costs more than
// the read) and is opened again when it was deleted meanwhile, so a key made
// anew is seen at once. Explorer decides on several threads.
struct SwitchKey {
  SRWLOCK lock = SRWLOCK_INIT;
  RegistryKey key;
};

SwitchKey& TheSwitchKey() {
  static SwitchKey switchKey;
  return switchKey;
}

}  // namespace

bool IsOverlayEnabled() {
  SwitchKey& switchKey = TheSwitchKey();
  ScopedExclusiveLock guard(&switchKey.lock);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Always the user's own switch, whatever root the installation chose.
    if (!switchKey.key.IsOpen() && switchKey.key.Open(HKEY_CURRENT_USER, L"Software\\Talvero\\Vove",
                                                      KEY_READ) != ERROR_SUCCESS) {
      return false;
    }
    // Any type of four bytes or fewer counts by its value; a longer value
    // leaves the buffer undefined: off.
    DWORD value = 0;
    DWORD type = 0;
    const LONG status = switchKey.key.QueryDword(L"EnableOverlay", &value, &type);
    if (status != ERROR_KEY_DELETED) return status == ERROR_SUCCESS && value != 0;
    switchKey.key.Close();
  }
  return false;
}
