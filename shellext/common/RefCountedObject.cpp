/*
 * Both ends of an object's life adjust the live count, then apply the log switch.
 */
#include "shellext/common/RefCountedObject.h"

#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"

RefCountedObject::RefCountedObject() {
  ++LiveObjectCount;
  UpdateLoggingFromRegistry();
}

RefCountedObject::~RefCountedObject() {
  --LiveObjectCount;
  UpdateLoggingFromRegistry();
}
