// Scope guard over a critical section: entered on construction, left on
// destruction unless Release left it earlier.
#pragma once

#include <windows.h>

class ScopedLock {
 public:
  // A null section guards nothing: objects whose lock is optional pass their
  // pointer as it is.
  explicit ScopedLock(CRITICAL_SECTION* section) : section_(section), held_(section != nullptr) {
    if (section_) EnterCriticalSection(section_);
  }
  ~ScopedLock() { Release(); }

  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

  // Leaves the section when it is still held; later calls do nothing.
  void Release() {
    if (!held_) return;
    held_ = false;
    LeaveCriticalSection(section_);
  }

  bool IsHeld() const { return held_; }

 private:
  CRITICAL_SECTION* section_;
  bool held_;
};

// Scope guard over a slim reader/writer lock held exclusively. Unlike
// std::mutex it cannot throw, so COM methods may take it freely.
class ScopedExclusiveLock {
 public:
  explicit ScopedExclusiveLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
  ~ScopedExclusiveLock() { ReleaseSRWLockExclusive(lock_); }

  ScopedExclusiveLock(const ScopedExclusiveLock&) = delete;
  ScopedExclusiveLock& operator=(const ScopedExclusiveLock&) = delete;

 private:
  SRWLOCK* lock_;
};
