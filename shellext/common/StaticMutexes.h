// The C++ runtime's statically initialised mutexes, destroyed when the DLL
// unloads. The DLLs link with -Wl,--wrap for pthread_mutex_lock, _trylock
// and _timedlock, so every caller inside them reaches the wrappers here,
// which note each mutex of the DLL's own image that is still a static
// initialiser and then lock it as winpthreads does.
//
// Why: winpthreads makes a statically initialised mutex's state (20 bytes on
// x86, 40 on x86-64) at its first lock and its event at its first
// contention, and only pthread_mutex_destroy gives them back, which nothing
// calls for a static one. libgcc's unwinder locks one at every load on x86,
// where it registers the DLL's frames, and at every throw: each load kept
// its state, and each load in which threads threw at once an event.
//
// The noted mutexes are destroyed at a FreeLibrary's DLL_PROCESS_DETACH and,
// on x86, once more after the unwinder's last use of its own: the
// deregistration of the DLL's frames, in the last of the DLL's atexit
// functions. Nothing of the DLL runs after that.
#pragma once

#include <pthread.h>
#include <time.h>

extern "C" {
int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex);
int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline);
}

// DLL_PROCESS_DETACH of a FreeLibrary: destroys the noted mutexes now, and
// again after the deregistration of the DLL's frames.
void DestroyStaticMutexesAtUnload();

// Destroys the noted mutexes; each is a static initialiser again, noted anew
// at its next lock. For the tests: the DLLs destroy them at the unload.
void DestroyStaticMutexes();
