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

  // Makes the whole key "Software\Talvero\Vove" missing: its values are kept
  // here, the key deleted, and both made again by ShowKey (or the
  // destructor). A handle that the product keeps open then reads a deleted
  // key, as it would when the user's settings go.
  bool HideKey() {
    if (hidden_) return true;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
      hidden_ = true;
      hiddenExisted_ = false;
      return true;
    }
    hiddenValues_.clear();
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      DWORD nameLength = 256;
      DWORD type = 0;
      BYTE data[1024];
      DWORD size = sizeof(data);
      if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) !=
          ERROR_SUCCESS) {
        break;
      }
      hiddenValues_.push_back(
          {std::wstring(name, nameLength), type, std::vector<BYTE>(data, data + size)});
    }
    RegCloseKey(key);
    hidden_ = true;
    hiddenExisted_ = true;
    return RegDeleteTreeW(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS;
  }
  void ShowKey() {
    if (!hidden_) return;
    hidden_ = false;
    if (!hiddenExisted_) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      return;
    }
    for (const HiddenValue& value : hiddenValues_) {
      RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                     static_cast<DWORD>(value.data.size()));
    }
    RegCloseKey(key);
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Talvero\\Vove";

  std::wstring name_;
  bool keyExisted_ = false;
  bool valueExisted_ = false;
  DWORD savedType_ = 0;
  std::vector<BYTE> saved_;
  struct HiddenValue {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  bool hidden_ = false;
  bool hiddenExisted_ = false;
  std::vector<HiddenValue> hiddenValues_;
};
