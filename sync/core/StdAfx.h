// Common header of the foundation library: platform headers and the fatal
// assertion every module shares.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Build number written into every fatal assertion report.
constexpr int kBuildNumber = 34013186;

// A broken internal invariant: reports the module and line on standard error
// and ends the process. Never returns.
[[noreturn]] void FatalAssert(const char* module, int line);

// malloc and realloc that end the process instead of returning null.
void* CheckedMalloc(size_t size);
void* CheckedRealloc(void* block, size_t size);
