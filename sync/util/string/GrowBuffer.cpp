#include "sync/util/string/GrowBuffer.h"

#include <cstring>

#include "sync/core/StdAfx.h"

void GrowBuffer::Reserve(uint64_t count, size_t elementSize) {
  uint64_t needed = size + count;
  if (needed <= capacity) return;
  uint64_t grown = capacity * 2;
  if (grown < needed) grown = needed;
  if (grown < 16) grown = 16;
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
  void* start = static_cast<char*>(data) + size * elementSize;
  size += count;
  return start;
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
