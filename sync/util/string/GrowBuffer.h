// A growable heap array shared by the formatter, the bencode encoder, the log
// and the other writers that collect text or bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// {data, capacity, size}; the element size (1 or 2 bytes) is not stored but
// given to every operation. The block comes from malloc/realloc and belongs to
// the buffer until DetachWide hands it over or the owner takes it; the buffer
// itself never frees it.
struct GrowBuffer {
  void* data = nullptr;
  uint64_t capacity = 0;  // elements the block can hold
  uint64_t size = 0;      // elements in use

  // Appends count elements copied from source.
  void Append(const void* source, uint64_t count, size_t elementSize);
  // Room for count new, uninitialised elements at the end; returns where they
  // start.
  void* Extend(uint64_t count, size_t elementSize);
  // Appends a UTF-16 NUL and hands the block over (free it with free); the
  // buffer is left empty.
  wchar_t* DetachWide();
  // Makes room for count more elements as Append and Extend would, but
  // without ending the process when memory runs out: false then, with the
  // buffer as it was. Appends that fit the room made need no allocation.
  bool TryReserve(uint64_t count, size_t elementSize);

 private:
  // Makes room for count more elements: at least double, at least 16.
  void Reserve(uint64_t count, size_t elementSize);
  // The capacity that Reserve grows to for count more elements.
  uint64_t GrownCapacity(uint64_t count) const;
};
