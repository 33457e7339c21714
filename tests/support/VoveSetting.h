// One of the user's settings under HKEY_CURRENT_USER "Software\Talvero\Vove"
// ("EnableOverlay", "ShellExtLog"), set as a test needs it and put back as it
// was when the object goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class VoveSetting {
 public:
  explicit VoveSetting(const wchar_t* name) : name_(name) {
    HKEY key = nullptr;
    keyExisted_ = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (!keyExisted_) return;
    DWORD size = 0;
    if (RegQueryValueExW(key, name_.c_str(), nullptr, &savedType_, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved_.resize(size);
      valueExisted_ = RegQueryValueExW(key, name_.c_str(), nullptr, &savedType_, saved_.data(),
                                       &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
  }
  ~VoveSetting() {
    ShowKey();
    if (valueExisted_) {
      SetRaw(savedType_, saved_.data(), static_cast<DWORD>(saved_.size()));
    } else {
      RemoveValue();
      // An empty key that the test made goes again.
      if (!keyExisted_) RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }
  }

  VoveSetting(const VoveSetting&) = delete;
  VoveSetting& operator=(const VoveSetting&) = delete;

  bool Set(DWORD value) { return SetRaw(REG_DWORD, &value, sizeof(value)); }

  bool SetRaw(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      return false;
    }
    LONG status = RegSetValueExW(key, name_.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }

  bool RemoveValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return true;
    LONG status = RegDeleteValueW(key, name_.c_str());
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }

  // Makes the whole key "Software\Talvero\Vove" missing for this process
  // without touching the user's settings: HKEY_CURRENT_USER is pointed at an
  // empty key until ShowKey (or the destructor).
  bool HideKey() {
    if (empty_) return true;
    const std::wstring path =
        L"Software\\TalveroVoveTest\\EmptyUser-" + std::to_wstring(GetCurrentProcessId());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &empty_, nullptr) != ERROR_SUCCESS) {
      empty_ = nullptr;
      return false;
    }
    emptyPath_ = path;
    return RegOverridePredefKey(HKEY_CURRENT_USER, empty_) == ERROR_SUCCESS;
  }
  void ShowKey() {
    if (!empty_) return;
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(empty_);
    empty_ = nullptr;
    RegDeleteKeyW(HKEY_CURRENT_USER, emptyPath_.c_str());
    // The shared parent goes when no other test uses it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TalveroVoveTest");
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Talvero\\Vove";

  std::wstring name_;
  bool keyExisted_ = false;
  bool valueExisted_ = false;
  DWORD savedType_ = 0;
  std::vector<BYTE> saved_;
  HKEY empty_ = nullptr;
  std::wstring emptyPath_;
};
