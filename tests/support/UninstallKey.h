// The desktop application's Uninstall key ("Talvero Vove") in the views and
// roots a test needs: absent when the object is made, its "InstallLocation"
// set as the test asks, and removed again from every view when the object
// goes.
#pragma once

#include <windows.h>

#include <string>

class UninstallKey {
 public:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvero Vove";

  UninstallKey() { RemoveAll(); }
  ~UninstallKey() { RemoveAll(); }
  UninstallKey(const UninstallKey&) = delete;
  UninstallKey& operator=(const UninstallKey&) = delete;

  // view: KEY_WOW64_64KEY or KEY_WOW64_32KEY.
  static bool SetRaw(HKEY root, REGSAM view, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    LONG status =
        RegSetValueExW(key, L"InstallLocation", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }
  static bool Set(HKEY root, REGSAM view, const std::wstring& location) {
    return SetRaw(root, view, REG_SZ, location.c_str(),
                  static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
  }

  static void RemoveAll() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) RegDeleteKeyExW(root, kKey, view, 0);
    }
  }
};
