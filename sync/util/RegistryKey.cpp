/*
 * Wraps one registry key handle and reads its values. Open and Create first close the key held
 * before and store a new one only on success, so key_ is either null or an open key that Close
 * must release. The queries refuse a null key without calling the system.
 */
#include "sync/util/RegistryKey.h"

#include <vector>

LONG RegistryKey::Open(HKEY root, const wchar_t* subKey, REGSAM access) {
  Close();
  // The handle goes to a local first, so a failed open leaves key_ null.
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, subKey, 0, access, &key);
  if (status == ERROR_SUCCESS) key_ = key;
  return status;
}

LONG RegistryKey::Create(HKEY root, const wchar_t* subKey, REGSAM access) {
  Close();
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                &key, nullptr);
  if (status == ERROR_SUCCESS) key_ = key;
  return status;
}

void RegistryKey::Close() {
  // Clearing key_ in the same step makes a second Close, or the destructor after it, do nothing.
  if (key_) RegCloseKey(std::exchange(key_, nullptr));
}

LONG RegistryKey::QueryDword(const wchar_t* name, DWORD* value, DWORD* type) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  DWORD size = sizeof(*value);
  return RegQueryValueExW(key_, name, nullptr, type, reinterpret_cast<BYTE*>(value), &size);
}

LONG RegistryKey::QueryText(const wchar_t* name, size_t capacity, std::wstring* text,
                            DWORD* type) const {
  text->clear();
  if (!key_) return ERROR_INVALID_HANDLE;
  // Without a buffer the system would answer the size alone.
  if (capacity == 0) return ERROR_INVALID_PARAMETER;
  std::vector<wchar_t> buffer(capacity);
  // The registry counts in bytes, so capacity 260 is passed as 520.
  DWORD size = static_cast<DWORD>(capacity * sizeof(wchar_t));
  LONG status =
      RegQueryValueExW(key_, name, nullptr, type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (status != ERROR_SUCCESS) return status;
  // A stored text need not end in a NUL: never read past what was returned.
  size_t count = size / sizeof(wchar_t);
  size_t length = 0;
  while (length < count && buffer[length] != L'\0') ++length;
  text->assign(buffer.data(), length);
  return status;
}
