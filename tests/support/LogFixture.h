// What the diagnostic log's tests share: the "ShellExtLog" switch in the
// registry (set and removed by the tests themselves), the log folder, and a
// reader of log files that checks their encoding as it goes.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

namespace logfixture {

constexpr wchar_t kSettingsKey[] = L"Software\\Talvero\\Vove";

// Sets "ShellExtLog" with the given type and raw data (64-bit view, as the
// log reads it).
inline bool SetSwitchRaw(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG status = RegSetValueExW(key, L"ShellExtLog", 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

inline bool SetSwitch(DWORD value) { return SetSwitchRaw(REG_DWORD, &value, sizeof(value)); }

inline void RemoveSwitch() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, L"ShellExtLog");
    RegCloseKey(key);
  }
}

// The CSIDL_APPDATA folder + "\Talvero Vove".
inline std::wstring LogFolder() {
  wchar_t appData[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
  return std::wstring(appData) + L"\\Talvero Vove";
}

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The file's last `bytes` bytes (all of it when shorter).
inline std::string ReadTail(const std::wstring& path, uint64_t bytes) {
  std::string tail;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return tail;
  LARGE_INTEGER size = {};
  GetFileSizeEx(file, &size);
  uint64_t from = static_cast<uint64_t>(size.QuadPart) > bytes ? size.QuadPart - bytes : 0;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(from);
  SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  tail.resize(static_cast<size_t>(size.QuadPart - from));
  DWORD got = 0;
  if (!tail.empty()) ReadFile(file, &tail[0], static_cast<DWORD>(tail.size()), &got, nullptr);
  tail.resize(got);
  CloseHandle(file);
  return tail;
}

// The log's text: UTF-16LE without a byte-order mark, every line ended by CR
// LF. Fails (with a reason) when the bytes are not that.
struct LogText {
  bool ok = false;
  std::string problem;
  std::vector<std::wstring> lines;
};

inline LogText ParseLog(const std::string& bytes) {
  LogText text;
  if (bytes.size() % 2) {
    text.problem = "odd byte count";
    return text;
  }
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    text.problem = "byte-order mark";
    return text;
  }
  std::wstring units;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    units.push_back(static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) |
                                         static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  size_t start = 0;
  while (start < units.size()) {
    size_t end = units.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      text.problem = "text after the last CR LF";
      return text;
    }
    std::wstring line = units.substr(start, end - start);
    if (line.find_first_of(L"\r\n") != std::wstring::npos) {
      text.problem = "a lone CR or LF inside a line";
      return text;
    }
    text.lines.push_back(line);
    start = end + 2;
  }
  text.ok = true;
  return text;
}

inline std::string ReadAll(const std::wstring& path) { return ReadTail(path, UINT64_MAX); }

// The message of a line: the text after the tag's closing ") ".
inline std::wstring MessageOf(const std::wstring& line) {
  size_t at = line.find(L") ");
  return at == std::wstring::npos ? std::wstring() : line.substr(at + 2);
}

// The tag of a line: the text between the first "(" and ")".
inline std::wstring TagOf(const std::wstring& line) {
  size_t open = line.find(L'(');
  size_t close = line.find(L')', open);
  if (open == std::wstring::npos || close == std::wstring::npos) return std::wstring();
  return line.substr(open + 1, close - open - 1);
}

}  // namespace logfixture
