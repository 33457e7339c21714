#include "shellext/common/StaticMutexes.h"

#include <windows.h>

#include <cstdint>
#include <iterator>

#include "sync/util/ScopedLock.h"

extern "C" {
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline);
}

// The linker's symbol at the start of this module's image.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// A noted mutex and the static initialiser it held (normal, recursive or
// error-checking), which it gets back once destroyed.
struct Noted {
  pthread_mutex_t* mutex;
  pthread_mutex_t initialiser;
};

// The runtime has a handful; one beyond them keeps its state as before.
SRWLOCK NotedLock = SRWLOCK_INIT;
Noted NotedMutexes[16];
size_t NotedCount = 0;
bool Unloading = false;

// winpthreads' static initialisers are -1, -2 and -3, and it takes 0 for a
// normal one too; anything else points to the state it made.
bool IsStaticInitialiser(pthread_mutex_t value) {
  const intptr_t number = reinterpret_cast<intptr_t>(value);
  return number >= -3 && number <= 0;
}

bool InThisImage(const void* address) {
  const auto* base = reinterpret_cast<const char*>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  const auto* at = static_cast<const char*>(address);
  return at >= base && at < base + headers->OptionalHeader.SizeOfImage;
}

// Before a lock that may make the mutex's state.
void Note(pthread_mutex_t* mutex) {
  if (!mutex || !InThisImage(mutex)) return;
  const pthread_mutex_t value = __atomic_load_n(mutex, __ATOMIC_ACQUIRE);
  if (!IsStaticInitialiser(value)) return;
  ScopedExclusiveLock lock(&NotedLock);
  for (size_t i = 0; i < NotedCount; ++i) {
    if (NotedMutexes[i].mutex == mutex) return;
  }
  if (NotedCount < std::size(NotedMutexes)) NotedMutexes[NotedCount++] = {mutex, value};
}

}  // namespace

extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  Note(mutex);
  return __real_pthread_mutex_lock(mutex);
}

extern "C" int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
  Note(mutex);
  return __real_pthread_mutex_trylock(mutex);
}

extern "C" int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex,
                                              const struct timespec* deadline) {
  Note(mutex);
  return __real_pthread_mutex_timedlock(mutex, deadline);
}

void DestroyStaticMutexes() {
  ScopedExclusiveLock lock(&NotedLock);
  for (size_t i = 0; i < NotedCount; ++i) {
    const Noted& noted = NotedMutexes[i];
    pthread_mutex_destroy(noted.mutex);
    __atomic_store_n(noted.mutex, noted.initialiser, __ATOMIC_RELEASE);
  }
  NotedCount = 0;
}

void DestroyStaticMutexesAtUnload() {
  Unloading = true;
  DestroyStaticMutexes();
}

#if defined(__i386__)
// libgcc's unwinder registers the DLL's frames at its load, and the C
// runtime deregisters them in the DLL's last atexit function, under the
// unwinder's own mutex: its last use.
extern "C" void* __real___deregister_frame_info(const void* frames);

extern "C" void* __wrap___deregister_frame_info(const void* frames) {
  void* object = __real___deregister_frame_info(frames);
  if (Unloading) DestroyStaticMutexes();
  return object;
}
#endif
