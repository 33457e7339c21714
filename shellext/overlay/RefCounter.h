// Base of the overlay handler classes: holds the COM reference count and,
// like RefCountedObject, counts the live object and re-reads the log switch
// when an object is made and destroyed.
#pragma once

#include <cstdint>

class RefCounter {
 public:
  RefCounter();
  ~RefCounter();

  RefCounter(const RefCounter&) = delete;
  RefCounter& operator=(const RefCounter&) = delete;

  // Plain count: the handlers are apartment-threaded.
  int32_t refCount = 0;
};
