// The kind of a handle object, as GetKind reports it.
#pragma once

#include <cstdint>

enum class HandleKind : int32_t {
  File = 1,
  Folder = 2,
  Symlink = 3,
  OtherFile = 4,  // made as a file handle; no handle reports it
  Stream = 5,
};
