// The COM reference count of an apartment-threaded object, on top of the
// live-object counting of RefCountedObject: the one AddRef/Release pair of
// the DLLs' COM classes, whose interface methods forward to it.
#pragma once

#include <cstdint>

#include "shellext/common/RefCountedObject.h"

class RefCounter : public RefCountedObject {
 public:
  RefCounter() = default;
  // Virtual: ReleaseReference deletes the most derived object.
  virtual ~RefCounter() = default;

  RefCounter(const RefCounter&) = delete;
  RefCounter& operator=(const RefCounter&) = delete;

  // Plain counts: each object is used on the one apartment thread that made
  // it.
  unsigned long AddReference() { return static_cast<unsigned long>(++refCount); }
  // Deletes the object when the count reaches zero; returns the new count.
  unsigned long ReleaseReference() {
    const int32_t count = --refCount;
    if (count == 0) {
      delete this;
      return 0;
    }
    return static_cast<unsigned long>(count);
  }

  int32_t refCount = 0;
};
