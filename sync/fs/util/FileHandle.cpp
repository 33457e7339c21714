#include "sync/fs/util/FileHandle.h"

#include "sync/fs/util/FileInfoImpl.h"
#include "sync/fs/util/Handle.h"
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
        SetLastError(lastError);
      }
    }
  }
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

uint32_t FileHandle::WriteAt(const void* data, uint32_t count, uint64_t offset,
                             IoResult* result) {
  return WriteHandleAt(data, count, offset, result);
}

bool FileHandle::Flush(uint32_t* error) { return FlushHandle(error); }

bool FileHandle::IsDeletePending() const { return IsDeletePendingHandle(); }

bool FileHandle::SetValidData(uint64_t length) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return false;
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

// Copying and deleting belong to the file-tree operations, which this
// library does not offer yet: both refuse with ERROR_CALL_NOT_IMPLEMENTED.
bool FileHandle::CopyFrom(const std::wstring&, HandleKind) {
  ScopedLock guard(Lock());
  lastError = ERROR_CALL_NOT_IMPLEMENTED;
  return false;
}

bool FileHandle::Delete(bool, uint32_t* error) {
  ScopedLock guard(Lock());
  lastError = ERROR_CALL_NOT_IMPLEMENTED;
  if (error) *error = ERROR_CALL_NOT_IMPLEMENTED;
  return false;
}
