#include "shellext/common/MarkerReader.h"

#include <windows.h>

#include "sync/fs/util/SyncHandle.h"

namespace {

// Records and item states are a few hundred bytes at most: one read of this
// size takes the whole of them.
constexpr DWORD kFirstRead = 4096;

}  // namespace

bool ReadMarker(SyncHandle& handle, ByteVector& bytes) {
  if (!handle.IsOpen()) return false;
  // Explorer asks for every item it shows. A read that returns fewer bytes
  // than asked has reached the end, so a marker of the usual size costs one
  // read and no size query.
  bytes.resize(kFirstRead);
  handle.lastError = 0;
  const uint32_t got = handle.Read(bytes.data(), kFirstRead);
  if (handle.lastError != 0) return false;
  bytes.resize(got);
  if (got < kFirstRead) return true;
  // A larger one: its size is checked before the rest is read. The size of
  // the open file or stream itself, since SyncHandle::GetSize would take it
  // by name at a greater cost.
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(handle.handle, &size)) return false;
  if (static_cast<uint64_t>(size.QuadPart) > kMaxMarkerSize) return false;
  const size_t total = static_cast<size_t>(size.QuadPart);
  if (total <= got) return total == got;
  bytes.resize(total);
  const uint32_t rest = static_cast<uint32_t>(total - got);
  return handle.Read(bytes.data() + got, rest) == rest;
}
