#include "shellext/common/EmulatedTls.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sync/util/ScopedLock.h"

namespace {

// What GCC emits for each thread-local variable (libgcc's __emutls_object):
// its size and alignment, its number among the module's variables (0 until
// its first use; libgcc's union with a pointer that only a program without
// threads uses) and its initial value (null for zeros).
struct EmutlsObject {
  uintptr_t size;
  uintptr_t align;
  uintptr_t number;
  const void* initial;
};

// One thread's copies, by number - 1, each null until the thread uses it;
// on the list of every thread's, so that an unload frees those of threads
// that still run.
struct ThreadCopies {
  ThreadCopies* previous;
  ThreadCopies* next;
  size_t capacity;
  void** copies;
};

// Guards the index, the numbering and the list; a thread's copies are its
// own.
SRWLOCK CopiesLock = SRWLOCK_INIT;
DWORD CopiesIndex = TLS_OUT_OF_INDEXES;
uintptr_t VariableCount = 0;
ThreadCopies* AllThreads = nullptr;

[[noreturn]] void OutOfMemory() { std::abort(); }

// Each copy keeps the block it was cut from just before itself.
void* NewCopy(const EmutlsObject& variable) {
  const uintptr_t align = variable.align > sizeof(void*) ? variable.align : sizeof(void*);
  const uintptr_t size = variable.size != 0 ? variable.size : 1;
  if (size > SIZE_MAX - align - sizeof(void*)) OutOfMemory();
  char* block = static_cast<char*>(std::malloc(size + align - 1 + sizeof(void*)));
  if (!block) OutOfMemory();
  const uintptr_t at =
      (reinterpret_cast<uintptr_t>(block) + sizeof(void*) + align - 1) & ~(align - 1);
  void* copy = reinterpret_cast<void*>(at);
  static_cast<void**>(copy)[-1] = block;
  if (variable.initial) {
    std::memcpy(copy, variable.initial, variable.size);
  } else {
    std::memset(copy, 0, size);
  }
  return copy;
}

void FreeCopies(ThreadCopies* thread) {
  for (size_t i = 0; i < thread->capacity; ++i) {
    if (thread->copies[i]) std::free(static_cast<void**>(thread->copies[i])[-1]);
  }
  std::free(thread->copies);
  std::free(thread);
}

void Unlink(ThreadCopies* thread) {
  if (thread->previous) {
    thread->previous->next = thread->next;
  } else {
    AllThreads = thread->next;
  }
  if (thread->next) thread->next->previous = thread->previous;
}

// The slow path: the index, the variable's number and room for it among the
// calling thread's copies, made as they are missing.
ThreadCopies* Prepare(EmutlsObject* variable, uintptr_t* number) {
  ScopedExclusiveLock lock(&CopiesLock);
  if (CopiesIndex == TLS_OUT_OF_INDEXES) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) OutOfMemory();
    __atomic_store_n(&CopiesIndex, index, __ATOMIC_RELEASE);
  }
  *number = variable->number;
  if (*number == 0) {
    *number = ++VariableCount;
    __atomic_store_n(&variable->number, *number, __ATOMIC_RELEASE);
  }
  auto* thread = static_cast<ThreadCopies*>(TlsGetValue(CopiesIndex));
  if (!thread) {
    thread = static_cast<ThreadCopies*>(std::calloc(1, sizeof(ThreadCopies)));
    if (!thread) OutOfMemory();
    thread->next = AllThreads;
    if (AllThreads) AllThreads->previous = thread;
    AllThreads = thread;
    TlsSetValue(CopiesIndex, thread);
  }
  if (*number > thread->capacity) {
    size_t capacity = thread->capacity * 2;
    if (capacity < *number) capacity = *number + 8;
    void** copies = static_cast<void**>(std::realloc(thread->copies, capacity * sizeof(void*)));
    if (!copies) OutOfMemory();
    std::memset(copies + thread->capacity, 0, (capacity - thread->capacity) * sizeof(void*));
    thread->copies = copies;
    thread->capacity = capacity;
  }
  return thread;
}

}  // namespace

extern "C" void* __wrap___emutls_get_address(void* object) {
  auto* variable = static_cast<EmutlsObject*>(object);
  // A throw or a catch reaches here: the caller's last error stays as it
  // was, which TlsGetValue would clear.
  const DWORD lastError = GetLastError();
  uintptr_t number = __atomic_load_n(&variable->number, __ATOMIC_ACQUIRE);
  const DWORD index = __atomic_load_n(&CopiesIndex, __ATOMIC_ACQUIRE);
  ThreadCopies* thread = nullptr;
  if (number != 0 && index != TLS_OUT_OF_INDEXES) {
    thread = static_cast<ThreadCopies*>(TlsGetValue(index));
  }
  if (!thread || number > thread->capacity) thread = Prepare(variable, &number);
  void*& copy = thread->copies[number - 1];
  if (!copy) copy = NewCopy(*variable);
  SetLastError(lastError);
  return copy;
}

void ReleaseThreadLocals() {
  // Every thread of the host that ends passes here; most never threw in
  // this DLL. The index changes only at the unload, which the loader does
  // not run beside a thread's end.
  const DWORD index = __atomic_load_n(&CopiesIndex, __ATOMIC_ACQUIRE);
  if (index == TLS_OUT_OF_INDEXES) return;
  const DWORD lastError = GetLastError();
  auto* thread = static_cast<ThreadCopies*>(TlsGetValue(index));
  if (thread) {
    TlsSetValue(index, nullptr);
    {
      ScopedExclusiveLock lock(&CopiesLock);
      Unlink(thread);
    }
    FreeCopies(thread);
  }
  SetLastError(lastError);
}

void ReleaseAllThreadLocals() {
  ThreadCopies* threads = nullptr;
  DWORD index = TLS_OUT_OF_INDEXES;
  {
    ScopedExclusiveLock lock(&CopiesLock);
    threads = AllThreads;
    AllThreads = nullptr;
    index = CopiesIndex;
    __atomic_store_n(&CopiesIndex, TLS_OUT_OF_INDEXES, __ATOMIC_RELEASE);
  }
  while (threads) {
    ThreadCopies* next = threads->next;
    FreeCopies(threads);
    threads = next;
  }
  // A new index is clear in every thread: nothing freed here is found again.
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
}
