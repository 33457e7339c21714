// ntdll functions bound at run time by name.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

// Packed list: for each module its name and a NUL, each function name and a
// NUL, one more NUL ending the module; an empty module name ends the table.
extern const char NtdllImportTable[];

// One entry per function name of the table, in table order; null until bound.
constexpr size_t kNtdllFunctionCount = 1;
extern std::atomic<FARPROC> NtdllFunctions[kNtdllFunctionCount];

// Index of each function in NtdllFunctions.
enum NtdllFunction : size_t {
  kRtlTimeToSecondsSince1970 = 0,
};

// Loads each module of the table and stores each function's address in its
// entry. True when every module and function was found. No lock: concurrent
// callers store the same values.
bool BindNtdllFunctions();

using RtlTimeToSecondsSince1970Function = BOOLEAN(NTAPI*)(PLARGE_INTEGER time,
                                                          PULONG elapsedSeconds);

// The RtlTimeToSecondsSince1970 entry as it stands (null until bound).
RtlTimeToSecondsSince1970Function RtlTimeToSecondsSince1970Entry();

// The entry, bound first when it is still null; null when binding fails.
RtlTimeToSecondsSince1970Function BoundRtlTimeToSecondsSince1970();
