/*
 * Checks that CheckedMalloc(16) returns a block that free accepts.
 */
#include <gtest/gtest.h>
#include "sync/core/StdAfx.h"

TEST(Smoke, CheckedMallocGivesBlock) {
  void* p = CheckedMalloc(16);
  ASSERT_NE(p, nullptr);
  free(p);
}
