// Starting a program from a test under Wine, whose process creation now and
// then fails in the new process's own start-up.
#pragma once

#include <windows.h>

namespace processstart {

// CreateProcessW without security attributes, environment or folder of its
// own, tried again while it fails with ERROR_INTERNAL_ERROR: Wine answers
// that when the new process ended in its start-up before any of the program
// ran (its loader found the address of the shared user data taken, "failed
// to map the shared user data", about once in 2,000 starts). Any other
// failure is returned at once.
inline BOOL Start(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles,
                  DWORD flags, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
  constexpr int kTries = 5;
  for (int tries = 1;; ++tries) {
    if (CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles, flags, nullptr,
                       nullptr, startup, process)) {
      return TRUE;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || tries == kTries) return FALSE;
  }
}

}  // namespace processstart
