// Reaching the Unix side from a test under Wine: the Unix name of a Windows
// path, and running a Unix command (links, permissions) to its end the way
// Wine runs a Unix executable it is given. Both do nothing outside Wine.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/WaitUntil.h"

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

// A Unix name as one word of a shell command (the tests' names hold no
// single quote).
inline std::wstring ShellWord(const std::wstring& name) { return L"'" + name + L"'"; }

// How long a Unix command may take: far longer than one does on a busy
// machine.
inline constexpr DWORD kUnixLimitMs = 60000;

// Runs a shell command under Wine (Wine runs a Unix executable it is given)
// to its end; true when it exited with 0, false when it failed, did not end
// within kUnixLimitMs, or outside Wine. Wine gives no handle of a Unix
// process to wait for: the shell leaves the command's exit status in a file
// once the command is done, and that file is waited for.
inline bool RunUnix(const std::wstring& command) {
  if (UnixName(L"C:\\").empty()) return false;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static LONG counter = 0;
  const std::wstring status = std::wstring(temp) + L"unix-status-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(InterlockedIncrement(&counter));
  const std::wstring unixStatus = UnixName(status);
  if (unixStatus.empty()) return false;
  DeleteFileW(status.c_str());
  // Written aside and renamed, so that the file is whole once it is there.
  const std::wstring written = ShellWord(unixStatus + L".part");
  std::wstring commandLine = L"sh -c \"" + command + L"; echo $? > " + written + L" && mv " +
                             written + L" " + ShellWord(unixStatus) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(L"Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!WaitUntil(
          [&] {
            file = CreateFileW(status.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
            return file != INVALID_HANDLE_VALUE;
          },
          kUnixLimitMs)) {
    return false;
  }
  char text[16] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
  CloseHandle(file);
  DeleteFileW(status.c_str());
  return text[0] == '0' && (text[1] == '\n' || text[1] == '\0');
}

}  // namespace wineunix
