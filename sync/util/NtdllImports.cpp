/*
 * Looks up ntdll functions at run time by walking a packed string table, and keeps their addresses
 * in shared atomic slots. Slots are filled in table order, so each index constant must match its
 * name's place in the table.
 */
#include "sync/util/NtdllImports.h"

#include <cstring>

// The literal's own terminator is the empty module name that ends the table.
const char NtdllImportTable[] =
    "ntdll.dll\0"
    "RtlTimeToSecondsSince1970\0"
    "\0";

std::atomic<FARPROC> NtdllFunctions[kNtdllFunctionCount] = {};

bool BindNtdllFunctions() {
  bool allFound = true;
  size_t slot = 0;
  const char* entry = NtdllImportTable;
  while (*entry) {
    HMODULE module = LoadLibraryA(entry);
    if (!module) return false;
    entry += std::strlen(entry) + 1;
    while (*entry) {
      FARPROC function = GetProcAddress(module, entry);
      // A missing name still uses up its slot, as null, so later names keep their indexes.
      if (!function) allFound = false;
      if (slot < kNtdllFunctionCount) {
        NtdllFunctions[slot].store(function, std::memory_order_relaxed);
      }
      ++slot;
      entry += std::strlen(entry) + 1;
    }
    // Skips the empty name that closes the module's list.
    ++entry;
  }
  return allFound;
}

RtlTimeToSecondsSince1970Function RtlTimeToSecondsSince1970Entry() {
  // Through the generic function type, which converts to any other silently.
  auto generic = reinterpret_cast<void (*)()>(
      NtdllFunctions[kRtlTimeToSecondsSince1970].load(std::memory_order_relaxed));
  return reinterpret_cast<RtlTimeToSecondsSince1970Function>(generic);
}

RtlTimeToSecondsSince1970Function BoundRtlTimeToSecondsSince1970() {
  RtlTimeToSecondsSince1970Function function = RtlTimeToSecondsSince1970Entry();
  // A null slot makes every call bind again; the result can still be null.
  if (!function) {
    BindNtdllFunctions();
    function = RtlTimeToSecondsSince1970Entry();
  }
  return function;
}
