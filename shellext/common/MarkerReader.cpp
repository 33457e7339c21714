#include "shellext/common/MarkerReader.h"

#include <windows.h>

#include "sync/fs/util/SyncHandle.h"

bool ReadMarker(SyncHandle& handle, ByteVector& bytes) {
  // The size of the open file or stream itself. SyncHandle::GetSize would
  // take it by name: a file-information snapshot for a file, an open of its
  // own for a stream, each costing more than the whole read of a record.
  LARGE_INTEGER size = {};
  if (!handle.IsOpen() || !GetFileSizeEx(handle.handle, &size)) return false;
  if (static_cast<uint64_t>(size.QuadPart) > kMaxMarkerSize) return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  if (bytes.empty()) return true;
  return handle.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
}
