/*
 * Finds, loads and locks one resource at construction; error_ starts as NotLoaded, so each early
 * exit leaves a code that tells how far it got.
 */
#include "sync/util/ResourceData.h"

ResourceData::ResourceData(HMODULE module, int id, const wchar_t* type) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) {
    error_ = ResourceError::NotFound;
    return;
  }
  resource_ = LoadResource(module, found);
  size_ = SizeofResource(module, found);
  // Tested before the lock result, so Empty means a size of zero and not a failed load.
  if (size_ == 0) {
    error_ = ResourceError::Empty;
    return;
  }
  data_ = resource_ != nullptr ? LockResource(resource_) : nullptr;
  if (data_ == nullptr) {
    // Found but not readable: describe no block rather than a size without
    // bytes behind it.
    size_ = 0;
    return;
  }
  error_ = ResourceError::Ok;
}

ResourceData::~ResourceData() { Release(); }

int ResourceData::Release() {
  data_ = nullptr;
  size_ = 0;
  HGLOBAL resource = resource_;
  resource_ = nullptr;
  return FreeResource(resource);
}
