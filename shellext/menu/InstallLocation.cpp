/*
 * Looks up the application's install folder in the registry and builds the executable's path from
 * such a folder.
 */
#include "shellext/menu/InstallLocation.h"

#include "sync/util/RegistryKey.h"

namespace {
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvero Vove";
// Characters read of the value, its NUL included; a longer one counts as none.
constexpr size_t kInstallLocationCapacity = 260;
}  // namespace

std::wstring GetInstallLocation(HKEY root) {
  std::wstring result;
  RegistryKey key;
  // The 32-bit view is tried only when the key itself fails to open; a 64-bit key lacking the
  // value gives an empty result.
  if (key.Open(root, kUninstallKey, KEY_READ | KEY_WOW64_64KEY) != ERROR_SUCCESS &&
      key.Open(root, kUninstallKey, KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS) {
    return result;
  }
  DWORD type = 0;
  if (key.QueryText(L"InstallLocation", kInstallLocationCapacity, &result, &type) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    result.clear();
  }
  return result;
}

std::wstring DesktopAppPath(const std::wstring& installLocation) {
  // An empty location yields a path at the current drive's root.
  return installLocation + L"\\Talvero Vove.exe";
}
