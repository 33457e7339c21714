// Reaching the Unix side from a test under Wine: the Unix name of a Windows
// path, and starting a Unix program (links, permissions) the way Wine runs a
// Unix executable it is given. Both do nothing outside Wine.
#pragma once

#include <windows.h>

#include <string>

namespace wineunix {

// The Unix name of a Windows path under Wine; empty elsewhere.
inline std::wstring UnixName(const std::wstring& path) {
  using Function = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<Function>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!toUnix) return std::wstring();
  char* name = toUnix(path.c_str());
  if (!name) return std::wstring();
  std::wstring wide;
  int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  if (length > 1) {
    wide.resize(static_cast<size_t>(length - 1));
    MultiByteToWideChar(CP_UTF8, 0, name, -1, &wide[0], length);
  }
  HeapFree(GetProcessHeap(), 0, name);
  return wide;
}

// Starts a Unix program under Wine (Wine runs a Unix executable it is
// given); false elsewhere.
inline bool RunUnix(const wchar_t* program, std::wstring commandLine) {
  if (UnixName(L"C:\\").empty()) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

}  // namespace wineunix
