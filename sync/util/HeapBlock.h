// Owner of a heap block from malloc, calloc or realloc — what ToWide,
// ReadWholeFile and GrowBuffer::DetachWide hand over — freed with free.
#pragma once

#include <cstdlib>
#include <memory>

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

template <class T>
using HeapBlock = std::unique_ptr<T, FreeBlock>;
