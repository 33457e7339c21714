/*
 * Adjusts the module-wide object count first, then refreshes logging, on construction and
 * destruction alike.
 */
#include "shellext/overlay/RefCounter.h"

#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"

RefCounter::RefCounter() {
  ++LiveObjectCount;
  UpdateLoggingFromRegistry();
}

RefCounter::~RefCounter() {
  --LiveObjectCount;
  UpdateLoggingFromRegistry();
}
