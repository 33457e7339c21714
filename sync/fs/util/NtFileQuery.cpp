/*
 * Looks up two ntdll exports at run time and keeps their addresses in one static record. Both
 * public functions read it through Functions(), so whichever is called first does the binding for
 * both.
 */
#include "sync/fs/util/NtFileQuery.h"

namespace {

using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(LONG status);

struct NtFileFunctions {
  NtQueryInformationFileFunction query = nullptr;
  RtlNtStatusToDosErrorFunction toDosError = nullptr;
};

// A function-local static: C++ makes its initialisation thread-safe and
// runs it once.
const NtFileFunctions& Functions() {
  static const NtFileFunctions functions = [] {
    NtFileFunctions bound;
    HMODULE ntdll = GetModuleHandleA("ntdll");
    if (!ntdll) ntdll = LoadLibraryA("ntdll");
    if (ntdll) {
      bound.query = reinterpret_cast<NtQueryInformationFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
      bound.toDosError = reinterpret_cast<RtlNtStatusToDosErrorFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
    return bound;
  }();
  return functions;
}

}  // namespace

NtQueryInformationFileFunction BoundNtQueryInformationFile() { return Functions().query; }

uint32_t NtStatusToWin32Error(LONG status) {
  RtlNtStatusToDosErrorFunction toDosError = Functions().toDosError;
  if (!toDosError) return ERROR_GEN_FAILURE;
  return toDosError(status);
}
