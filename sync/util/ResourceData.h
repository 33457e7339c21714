// One Win32 resource of a module, loaded and locked: the bytes belong to the
// module image, so nothing is copied and they stay valid while the module is
// loaded.
#pragma once

#include <windows.h>

#include <cstdint>

#include "sync/util/DataContainer.h"

enum class ResourceError : uint32_t {
  Ok = 0,
  NotLoaded = 1,  // before the lookup, or found but not loadable
  NotFound = 2,
  Empty = 3,
};

class ResourceData : public DataContainer {
 public:
  // id is an integer resource id; type is the resource type's name.
  ResourceData(HMODULE module, int id, const wchar_t* type);
  ~ResourceData() override;

  ResourceData(const ResourceData&) = delete;
  ResourceData& operator=(const ResourceData&) = delete;

  const void* Data() const override { return data_; }
  uint64_t Size() const override { return size_; }
  uint32_t Error() const override { return static_cast<uint32_t>(error_); }
  // Forgets the bytes and frees the resource handle (FreeResource's result);
  // the error code stays.
  int Release() override;

 private:
  ResourceError error_ = ResourceError::NotLoaded;
  const void* data_ = nullptr;
  uint64_t size_ = 0;
  HGLOBAL resource_ = nullptr;
};
