#include "shellext/menu/InstallLocation.h"

namespace {
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvero Vove";
}

std::wstring GetInstallLocation(HKEY root) {
  std::wstring result;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS &&
      RegOpenKeyExW(root, kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return result;
  }
  wchar_t buffer[260];
  DWORD type = 0;
  DWORD size = sizeof(buffer);
  if (RegQueryValueExW(key, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    size_t count = size / sizeof(wchar_t);
    size_t length = 0;
    while (length < count && buffer[length] != L'\0') ++length;
    result.assign(buffer, length);
  }
  RegCloseKey(key);
  return result;
}

std::wstring DesktopAppPath(const std::wstring& installLocation) {
  return installLocation + L"\\Talvero Vove.exe";
}
