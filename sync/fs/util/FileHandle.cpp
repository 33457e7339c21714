/*
 * Carries out file operations on one path. Reads, writes and seeks use the open handle through the
 * SyncHandle helpers, while sizes, times and the list of streams come from a new snapshot of the
 * path and need no open handle. Open sets the handle and lastError under the object's lock.
 * Locking methods call one another, as CopyFrom calls Open and SetValidData calls SetSize, so the
 * same thread must be able to take the lock again while holding it.
 */
#include "sync/fs/util/FileHandle.h"

#include <memory>

#include "sync/core/StdAfx.h"
#include "sync/fs/util/FileInfoImpl.h"
#include "sync/fs/util/FileTree.h"
#include "sync/fs/util/Handle.h"
#include "sync/fs/util/PathVector.h"
#include "sync/fs/util/StreamHandle.h"
#include "sync/util/ScopedLock.h"

FileHandle::FileHandle(const std::wstring& path) : SyncHandle(path) {}

FileHandle::~FileHandle() { FileHandle::Close(); }

bool FileHandle::Seek(uint64_t offset) { return SeekHandle(offset); }

bool FileHandle::SetSize(uint64_t size) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return false;
  return SetHandleEndOfFile(size, &lastError);
}

int64_t FileHandle::GetModificationTime(IoResult* result) const {
  std::shared_ptr<FileInfoImpl> info = ReadFileInfo(path);
  // The snapshot's error goes only to the caller's result; lastError is left as it was.
  if (result) *result = {info->error, 0};
  return info->GetModificationTime();
}

uint64_t FileHandle::GetSize(IoResult* result) const {
  std::shared_ptr<FileInfoImpl> info = ReadFileInfo(path);
  if (result) *result = {info->error, 0};
  return info->GetSize();
}

bool FileHandle::Open(OpenMode openMode, bool noBuffering, uint32_t extraFlags,
                      uint32_t extraAccess) {
  ScopedLock guard(Lock());
  Close();
  mode = static_cast<int32_t>(openMode);
  this->noBuffering = noBuffering;
  handle = OpenWithMode(path, openMode, noBuffering, extraFlags, extraAccess);
  if (handle == INVALID_HANDLE_VALUE) lastError = ::GetLastError();

  if (IsWritableMode(openMode) && lastError == ERROR_ACCESS_DENIED) {
    // Only the read-only bit is cleared: 0x21 (read-only and archive) becomes 0x20. The full old
    // value is kept for putting back.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      handle = OpenWithMode(path, openMode, noBuffering, 0, 0);
      if (handle != INVALID_HANDLE_VALUE) {
        lastError = ERROR_SUCCESS;
      } else {
        // The file was not opened after all: it keeps its read-only mark.
        lastError = ::GetLastError();
        SetFileAttributesW(path.c_str(), attributes);
        // Restoring the attributes may change the thread's last error, so the open's own error is
        // set again for callers that read it there.
        SetLastError(lastError);
      }
    }
  }
  // The result comes from lastError, not from the handle. A first open that succeeds does not
  // write lastError, so this relies on Close above leaving it at ERROR_SUCCESS.
  return lastError == ERROR_SUCCESS;
}

void FileHandle::Close() { CloseHandleAndReset(); }

bool FileHandle::IsOpen() const { return handle != INVALID_HANDLE_VALUE; }

bool FileHandle::QueryA() const { return false; }

uint32_t FileHandle::Read(void* buffer, uint32_t count) { return ReadHandle(buffer, count); }

uint32_t FileHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset, IoResult* result) {
  return ReadHandleAt(buffer, count, offset, result);
}

uint32_t FileHandle::Write(const void* data, uint32_t count) { return WriteHandle(data, count); }

uint32_t FileHandle::WriteAt(const void* data, uint32_t count, uint64_t offset, IoResult* result) {
  return WriteHandleAt(data, count, offset, result);
}

bool FileHandle::Flush(uint32_t* error) { return FlushHandle(error); }

bool FileHandle::IsDeletePending() const { return IsDeletePendingHandle(); }

bool FileHandle::SetValidData(uint64_t length) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The size comes first because valid data cannot reach past the end of the file. When the next
  // call fails, the file keeps its new size.
  if (!SetSize(length)) return false;
  if (SetFileValidData(handle, static_cast<LONGLONG>(length))) return true;
  lastError = ::GetLastError();
  return false;
}

HandleKind FileHandle::GetKind() const { return HandleKind::File; }

void FileHandle::RecordOpenError() {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) lastError = ::GetLastError();
}

bool FileHandle::CopyFrom(const std::wstring& source, HandleKind kind) {
  ScopedLock guard(Lock());
  if (kind == HandleKind::File) {
    if (CopyFileW(source.c_str(), path.c_str(), FALSE)) return true;
    RecordOpenError();
    return false;
  }
  if (kind != HandleKind::Stream) return false;

  // Once this open succeeds the old content is gone; a copy that fails later does not bring it
  // back.
  Open(OpenMode::CreateAlways);
  if (!IsOpen()) return false;
  StreamHandle stream{PathVector(source)};
  stream.Open(OpenMode::Read);
  const bool copied = CopyContentFrom(stream);
  Close();
  return copied;
}

bool FileHandle::Delete(bool, uint32_t* error) {
  ScopedLock guard(Lock());
  if (DeleteFileClearingReadOnly(path)) return true;
  lastError = ::GetLastError();
  if (error) *error = lastError;
  return false;
}

bool FileHandle::DeleteStreams() {
  ScopedLock guard(Lock());
  std::shared_ptr<FileInfoImpl> info = ReadFileInfo(path);
  // Streams that cannot be listed count as none to delete.
  if (!info->ReadStreams()) return true;
  // The name joined with the separator the path itself uses, so that
  // PathVector splits the stream name off again.
  const wchar_t separator = path.find(L'/') != std::wstring::npos ? L'/' : L'\\';
  bool allDeleted = true;
  for (const StreamInfo& stream : info->streams) {
    // This local handle hides the member of the same name. For C:\a.txt and stream s the path is
    // C:\a.txt\s.
    StreamHandle handle{PathVector(path + separator + stream.name)};
    if (!handle.Delete(false, nullptr)) allDeleted = false;
  }
  return allDeleted;
}

bool FileHandle::Create() {
  ScopedLock guard(Lock());
  // Checked before Open, which would close the current handle and carry on.
  if (IsOpen()) FatalAssert("sync\\fs\\util\\Handle", 632);
  if (!Open(OpenMode::CreateAlways)) return false;
  Close();
  return true;
}
