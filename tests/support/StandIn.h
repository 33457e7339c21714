// The stand-in of the desktop application (tests/shellext/menu/vovestandin),
// which the code under test starts without giving the test its handle: its
// limits, and the wait for its end by its program file.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace standin {

// The stand-in ends itself this long after its start at the latest: longer
// than a command's worker waits for its pipe (30 s).
inline constexpr DWORD kLifeMs = 60000;
// How long a test waits for a started stand-in to end: its life, and its
// start on a busy machine.
inline constexpr DWORD kEndMs = kLifeMs + 30000;

// The running processes of the program at path, opened for waiting.
inline std::vector<HANDLE> ProcessesOf(const std::wstring& path) {
  std::vector<HANDLE> processes;
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return processes;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, image, &size) &&
        CompareStringOrdinal(image, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) {
      processes.push_back(process);
    } else {
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
  return processes;
}

// True once no process runs the program at exe (the stand-in's copy), false
// when one still runs after kEndMs. Its program file can be deleted then.
inline bool WaitForEnd(const std::wstring& exe) {
  const DWORD start = GetTickCount();
  bool ended = true;
  for (HANDLE process : ProcessesOf(exe)) {
    const DWORD spent = GetTickCount() - start;
    if (WaitForSingleObject(process, spent < kEndMs ? kEndMs - spent : 0) != WAIT_OBJECT_0) {
      ended = false;
    }
    CloseHandle(process);
  }
  return ended;
}

}  // namespace standin
