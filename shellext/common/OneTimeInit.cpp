#include "shellext/common/OneTimeInit.h"

#include <windows.h>

#include <cerrno>
#include <cxxabi.h>

#include "sync/util/ScopedLock.h"

namespace {

// One lock and one condition variable for every once and static of the
// DLL: an initialiser runs outside the lock, so one that starts another
// once or static does not wait for itself.
SRWLOCK StateLock = SRWLOCK_INIT;
CONDITION_VARIABLE StateChanged = CONDITION_VARIABLE_INIT;

// A once's states. PTHREAD_ONCE_INIT is 0.
constexpr long kOnceNotRun = 0;
constexpr long kOnceRunning = 1;
constexpr long kOnceDone = 2;

void SetAndWake(long* state, long value) {
  {
    ScopedExclusiveLock lock(&StateLock);
    __atomic_store_n(state, value, __ATOMIC_RELEASE);
  }
  WakeAllConditionVariable(&StateChanged);
}

// A guard as the compiler lays it out: its first byte, set with release
// order once the static is made, is what inline code tests (with acquire
// order) before it calls __cxa_guard_acquire; its second marks an
// initialiser under way.
char* GuardBytes(__cxxabiv1::__guard* guard) { return reinterpret_cast<char*>(guard); }

void EndGuard(__cxxabiv1::__guard* guard, bool made) {
  char* bytes = GuardBytes(guard);
  {
    ScopedExclusiveLock lock(&StateLock);
    __atomic_store_n(&bytes[1], 0, __ATOMIC_RELAXED);
    if (made) __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
  }
  WakeAllConditionVariable(&StateChanged);
}

}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
  if (!once || !init) return EINVAL;
  long* state = once;
  if (__atomic_load_n(state, __ATOMIC_ACQUIRE) == kOnceDone) return 0;
  {
    ScopedExclusiveLock lock(&StateLock);
    while (__atomic_load_n(state, __ATOMIC_ACQUIRE) == kOnceRunning) {
      SleepConditionVariableSRW(&StateChanged, &StateLock, INFINITE, 0);
    }
    if (__atomic_load_n(state, __ATOMIC_ACQUIRE) == kOnceDone) return 0;
    __atomic_store_n(state, kOnceRunning, __ATOMIC_RELAXED);
  }
  // libstdc++ passes C++ initialisers (its locale's, call_once's) that may
  // throw: the once is then not done.
  try {
    init();
  } catch (...) {
    SetAndWake(state, kOnceNotRun);
    throw;
  }
  SetAndWake(state, kOnceDone);
  return 0;
}

namespace __cxxabiv1 {

extern "C" int __cxa_guard_acquire(__guard* guard) {
  char* bytes = GuardBytes(guard);
  if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) return 0;
  ScopedExclusiveLock lock(&StateLock);
  for (;;) {
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) return 0;
    if (__atomic_load_n(&bytes[1], __ATOMIC_RELAXED) == 0) {
      __atomic_store_n(&bytes[1], 1, __ATOMIC_RELAXED);
      return 1;
    }
    SleepConditionVariableSRW(&StateChanged, &StateLock, INFINITE, 0);
  }
}

extern "C" void __cxa_guard_release(__guard* guard) noexcept { EndGuard(guard, true); }

extern "C" void __cxa_guard_abort(__guard* guard) noexcept { EndGuard(guard, false); }

}  // namespace __cxxabiv1
