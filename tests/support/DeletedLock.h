// A lock that the DLL's unload deleted, left so that any later use shows:
// under Wine a deleted critical section can still be entered, so it is
// marked as held by a thread that does not exist, and any entry then waits.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

inline void LeaveHeldByNoThread(CRITICAL_SECTION* lock) {
  std::memset(lock, 0, sizeof(*lock));
  lock->LockCount = 0;  // held once more than the waiters need
  lock->RecursionCount = 1;
  lock->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFFFFF0));
}

// How long a use may take: far longer than it does even on a busy machine,
// so only a use that waits in the lock takes longer.
inline constexpr DWORD kUseLimitMs = 60000;

// Runs use on a thread of its own. When it has not ended within kUseLimitMs
// it waits in such a lock, and so would every later test: the program ends
// here, failed, saying what waited.
template <class Use>
void RunOrEndFailed(Use use, const char* what) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread([&use, done] {
    use();
    SetEvent(done);
  });
  if (WaitForSingleObject(done, kUseLimitMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "%s waited for the deleted lock\n", what);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  thread.join();
  CloseHandle(done);
}
