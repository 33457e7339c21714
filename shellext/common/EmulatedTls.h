// The C++ runtime's thread-local variables, as every DLL built on this
// runtime has them in place of libgcc's emulated TLS. GCC reaches each such
// variable through __emutls_get_address; the DLLs link with
// -Wl,--wrap=__emutls_get_address, so every caller inside them (libstdc++'s
// per-thread exception globals, which every throw and catch uses) reaches
// __wrap___emutls_get_address.
//
// Why: libgcc keeps each thread's variables under a winpthreads key. Its
// first use takes a TLS index of the process and makes the thread's
// winpthreads record (a duplicate of the thread's handle, an event), and
// none of it is given back when the DLL unloads: a host that loads and frees
// a DLL that throws and catches runs out of TLS indexes. These variables
// live under one TLS index taken at their first use; a thread's are freed
// when it ends, and every thread's, with the index, when the DLL unloads.
//
// The contract stays libgcc's: each thread has its own copy of each
// variable, made at its first use from the variable's initial value (or
// zeros) and aligned as it asks; the address stays the same for the
// thread's life. Without memory for a copy the process ends, as with
// libgcc: the caller cannot be told.
#pragma once

extern "C" {
// The calling thread's copy of the variable that object describes.
void* __wrap___emutls_get_address(void* object);
}

// Frees the calling thread's copies (DLL_THREAD_DETACH).
void ReleaseThreadLocals();

// Frees every thread's copies and the TLS index (DLL_PROCESS_DETACH of a
// FreeLibrary, when no other thread runs code of the DLL). A later use
// starts afresh.
void ReleaseAllThreadLocals();
