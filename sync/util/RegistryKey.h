// Owner of an open registry key, with the two value reads the extensions
// need. Every result is a registry status compared with ERROR_SUCCESS.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { Close(); }

  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      Close();
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // RegOpenKeyExW of subKey under root; a key held before is closed first.
  LONG Open(HKEY root, const wchar_t* subKey, REGSAM access);
  // RegCreateKeyExW (non-volatile) of subKey under root, opened or made.
  LONG Create(HKEY root, const wchar_t* subKey, REGSAM access);
  void Close();

  HKEY Get() const { return key_; }
  bool IsOpen() const { return key_ != nullptr; }

  // Reads at most four bytes of the value into *value (which keeps what the
  // caller preset where the value is shorter) and its type into *type. A
  // longer value gives ERROR_MORE_DATA.
  LONG QueryDword(const wchar_t* name, DWORD* value, DWORD* type) const;

  // Reads at most capacity characters of the value; *text is what was read
  // up to its first NUL. A longer value gives ERROR_MORE_DATA and an empty
  // text.
  LONG QueryText(const wchar_t* name, size_t capacity, std::wstring* text, DWORD* type) const;

 private:
  HKEY key_ = nullptr;
};
