/*
 * Grows one heap block for text or bytes, counting in elements and turning to bytes only at the
 * allocation. Append goes through Extend and Extend through Reserve, while TryReserve grows by the
 * same rule but reports failure.
 */
#include "sync/util/string/GrowBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sync/core/StdAfx.h"

// With capacity 16 and size 16, one more element gives 32; with size 10, a hundred more give 110,
// since doubling is not enough.
uint64_t GrowBuffer::GrownCapacity(uint64_t count) const {
  const uint64_t needed = size + count;
  uint64_t grown = capacity * 2;
  if (grown < needed) grown = needed;
  if (grown < 16) grown = 16;
  return grown;
}

void GrowBuffer::Reserve(uint64_t count, size_t elementSize) {
  if (size + count <= capacity) return;
  const uint64_t grown = GrownCapacity(count);
  // Running out of memory here ends the process, as every checked allocation
  // of the library does.
  data = CheckedRealloc(data, static_cast<size_t>(grown * elementSize));
  capacity = grown;
}

void GrowBuffer::Append(const void* source, uint64_t count, size_t elementSize) {
  void* target = Extend(count, elementSize);
  if (count != 0) std::memcpy(target, source, static_cast<size_t>(count * elementSize));
}

void* GrowBuffer::Extend(uint64_t count, size_t elementSize) {
  Reserve(count, elementSize);
  // Computed after Reserve, which may have moved the block; size still marks the old end here.
  void* start = static_cast<char*>(data) + size * elementSize;
  size += count;
  return start;
}

bool GrowBuffer::TryReserve(uint64_t count, size_t elementSize) {
  if (size + count <= capacity) return true;
  const uint64_t grown = GrownCapacity(count);
  // A size that the address space cannot hold fails like a refused block.
  if (grown > SIZE_MAX / elementSize) return false;
  void* block = std::realloc(data, static_cast<size_t>(grown * elementSize));
  // A failed realloc leaves the old block valid, so data and capacity stay as they were.
  if (!block) return false;
  data = block;
  capacity = grown;
  return true;
}

wchar_t* GrowBuffer::DetachWide() {
  Reserve(1, sizeof(wchar_t));
  wchar_t* text = static_cast<wchar_t*>(data);
  text[size++] = L'\0';
  data = nullptr;
  capacity = 0;
  size = 0;
  return text;
}
