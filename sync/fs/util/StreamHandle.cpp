/*
 * Reads, writes, copies and deletes one named stream of a file. The constructor separates the path
 * into filePath and streamName, and GetStreamPath joins them with a colon for the Win32 calls.
 * Transfers use the handle that Open stores, while GetSize, Delete and a copy of kind File go by
 * name and need no open handle. CopyFrom calls Open and IsOpen while it holds Lock, so the lock
 * must let its owner enter again.
 */
#include "sync/fs/util/StreamHandle.h"

#include <memory>

#include "sync/fs/util/Handle.h"
#include "sync/fs/util/HandleFactory.h"
#include "sync/util/ScopedLock.h"
#include "sync/util/UniqueHandle.h"

StreamHandle::StreamHandle(const PathVector& pathVector)
    : SyncHandle(pathVector.ToString(pathVector.separator)) {
  // An empty path leaves both names empty, and a single component fills streamName only. Either
  // way filePath is empty, which GetSize, Open, CopyFrom and Delete refuse.
  if (pathVector.empty()) return;
  streamName = pathVector.back();
  PathVector file(pathVector);
  file.pop_back();
  filePath = file.ToString(file.separator);
}

StreamHandle::~StreamHandle() { StreamHandle::Close(); }

std::wstring StreamHandle::GetStreamPath() const { return filePath + L":" + streamName; }

bool StreamHandle::Seek(uint64_t offset) { return SeekHandle(offset); }

bool StreamHandle::SetSize(uint64_t size) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE || !IsWritableMode(mode)) return false;
  if (!SetHandleEndOfFile(size, &lastError)) return false;
  lastError = ERROR_SUCCESS;
  return true;
}

std::wstring StreamHandle::GetName() const { return streamName; }

uint64_t StreamHandle::GetSize(IoResult* result) const {
  ScopedLock guard(Lock());
  // Without a file part the name would address a stream of the current
  // folder.
  if (filePath.empty()) {
    if (result) result->error = ERROR_INVALID_NAME;
    return 0;
  }
  // A handle of its own, so the size can be asked for without Open and the position of handle
  // stays put. On success result is left as the caller passed it.
  UniqueHandle stream(CreateFileW(GetStreamPath().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!stream) {
    if (result) result->error = static_cast<int32_t>(::GetLastError());
    return 0;
  }
  LARGE_INTEGER size = {};
  uint64_t answer = 0;
  if (GetFileSizeEx(stream.Get(), &size)) {
    answer = static_cast<uint64_t>(size.QuadPart);
  } else if (result) {
    result->error = static_cast<int32_t>(::GetLastError());
  }
  return answer;
}

bool StreamHandle::Open(OpenMode openMode, bool noBuffering, uint32_t, uint32_t) {
  ScopedLock guard(Lock());
  Close();
  // Set before the path check and the open, so mode changes even when Open fails; the write
  // methods test handle as well.
  mode = static_cast<int32_t>(openMode);
  // ":name" alone would open a stream of the current folder.
  if (filePath.empty()) {
    lastError = ERROR_INVALID_NAME;
    SetLastError(lastError);
    return false;
  }
  handle = OpenWithMode(GetStreamPath(), openMode, noBuffering, 0, 0);
  if (handle == INVALID_HANDLE_VALUE) lastError = ::GetLastError();
  return lastError == ERROR_SUCCESS;
}

void StreamHandle::Close() { CloseHandleAndReset(); }

bool StreamHandle::IsOpen() const {
  ScopedLock guard(Lock());
  return handle != INVALID_HANDLE_VALUE;
}

bool StreamHandle::QueryA() const { return false; }

uint32_t StreamHandle::Read(void* buffer, uint32_t count) { return ReadHandle(buffer, count); }

uint32_t StreamHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset, IoResult* result) {
  return ReadHandleAt(buffer, count, offset, result);
}

uint32_t StreamHandle::Write(const void* data, uint32_t count) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE || !IsWritableMode(mode) || count == 0) return 0;
  return WriteHandle(data, count);
}

uint32_t StreamHandle::WriteAt(const void* data, uint32_t count, uint64_t offset,
                               IoResult* result) {
  // Cleared before the checks, so a refused write reports error 0 and count 0, not values from an
  // earlier call.
  if (result) *result = IoResult();
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE || !IsWritableMode(mode) || count == 0) return 0;
  return WriteHandleAt(data, count, offset, result);
}

bool StreamHandle::Flush(uint32_t* error) { return FlushHandle(error); }

bool StreamHandle::IsDeletePending() const { return IsDeletePendingHandle(); }

HandleKind StreamHandle::GetKind() const { return HandleKind::Stream; }

bool StreamHandle::CopyFrom(const std::wstring& source, HandleKind kind) {
  ScopedLock guard(Lock());
  // ":name" alone would address a stream of the current folder.
  if (filePath.empty()) {
    lastError = ERROR_INVALID_NAME;
    SetLastError(lastError);
    return false;
  }
  if (kind == HandleKind::File) {
    // FALSE lets the copy replace an existing stream. A failure updates lastError only while no
    // handle is open, so an open handle keeps its own error.
    if (CopyFileW(source.c_str(), GetStreamPath().c_str(), FALSE)) return true;
    if (handle == INVALID_HANDLE_VALUE) lastError = ::GetLastError();
    return false;
  }

  // Replaces any handle this object had open and empties the stream. The object ends up closed
  // whether or not the copy works.
  Open(OpenMode::CreateAlways);
  if (!IsOpen()) return false;
  std::shared_ptr<SyncHandle> from = CreateHandle(source, kind);
  from->Open(OpenMode::Read);
  const bool copied = CopyContentFrom(*from);
  Close();
  return copied;
}

bool StreamHandle::Delete(bool, uint32_t* error) {
  ScopedLock guard(Lock());
  if (filePath.empty()) {
    // Puts the code where the shared failure path below reads it, so both failures reach lastError
    // and error alike.
    SetLastError(ERROR_INVALID_NAME);
  } else if (DeleteFileW(GetStreamPath().c_str())) {
    return true;
  }
  lastError = ::GetLastError();
  if (error) *error = lastError;
  return false;
}
