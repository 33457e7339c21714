/*
 * Ends the process with a report when an invariant breaks or an allocation fails.
 */
#include "sync/core/StdAfx.h"

#include <cstdio>

void FatalAssert(const char* module, int line) {
  std::fprintf(stderr, "\nassert failed %s:%d (%d)\n", module, line, kBuildNumber);
  std::fflush(stderr);
  std::abort();
}

void* CheckedMalloc(size_t size) {
  void* block = std::malloc(size);
  if (!block) FatalAssert("sync\\core\\StdAfx", 469);
  return block;
}

void* CheckedRealloc(void* block, size_t size) {
  void* grown = std::realloc(block, size);
  // A size of 0 can also give null and end the process.
  if (!grown) FatalAssert("sync\\core\\StdAfx", 476);
  return grown;
}
