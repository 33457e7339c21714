// The runtime's one-time initialisation, as every DLL built on this runtime
// has it in place of the C++ runtime's own: pthread_once (the DLLs link with
// -Wl,--wrap=pthread_once, so every caller inside them, libstdc++ and
// libgcc's unwinder included, reaches __wrap_pthread_once) and the guards of
// function-local statics (__cxa_guard_*, defined here, so libstdc++'s are
// not linked).
//
// Why: the static winpthreads that the DLLs carry makes a record of each
// thread that enters its pthread_once, or waits in the condition variable of
// libstdc++'s guards (a TLS index for the process, a duplicate of the
// thread's handle, an event, semaphores), and never gives it back when the
// DLL unloads. A host that loads and frees the DLL again and again runs out
// of TLS indexes and aborts. These take one slim lock and one condition
// variable, both initialised statically: nothing to make, nothing to free.
//
// Both keep their contracts: concurrent callers of one once or static wait
// for the first one's initialiser and then see its result; an initialiser
// that throws leaves its once or static not done, and the next caller runs
// it again. An initialiser that enters its own once or static again waits
// for ever, as it does with the runtime's own.
#pragma once

#include <pthread.h>

extern "C" {
// pthread_once: runs init once for *once (PTHREAD_ONCE_INIT at first);
// EINVAL for a null argument, else 0.
int __wrap_pthread_once(pthread_once_t* once, void (*init)(void));
}
