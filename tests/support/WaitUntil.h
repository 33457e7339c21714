// Waiting in a test for something the code under test does in its own time:
// the condition is asked again until it holds, up to a limit that only a
// fault reaches (the code's own limit, or far beyond what a busy machine
// takes). Header only and free of the C++ runtime's threads, for the plain
// host programs too.
#pragma once

#include <windows.h>

// True once done() holds, false when it still does not after limitMs.
template <class Condition>
bool WaitUntil(Condition done, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= limitMs) return false;
    Sleep(1);
  }
  return true;
}
