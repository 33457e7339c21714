// A read-only block of bytes that also carries the outcome of getting it.
#pragma once

#include <cstdint>

class DataContainer {
 public:
  virtual ~DataContainer() = default;

  // The first byte of the block; null when there is none.
  virtual const void* Data() const = 0;
  virtual uint64_t Size() const = 0;
  // 0 when the block is usable; otherwise a code of the container's kind.
  virtual uint32_t Error() const = 0;
  // Gives the block up; Data and Size then describe no block.
  virtual int Release() = 0;
};
