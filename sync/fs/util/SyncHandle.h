// One interface for reading and writing a file-system object through a Win32
// handle. An object holds a path and at most one open Win32 handle, and
// reports each operation as a bool or a byte count while keeping the Win32
// error code in lastError. Objects are held by shared pointer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sync/fs/util/HandleKind.h"
#include "sync/fs/util/IoResult.h"
#include "sync/fs/util/OpenMode.h"

// Deletes a handle object's optional lock.
struct CriticalSectionDeleter {
  void operator()(CRITICAL_SECTION* section) const;
};

class SyncHandle {
 public:
  explicit SyncHandle(const std::wstring& path);
  virtual ~SyncHandle();

  SyncHandle(const SyncHandle&) = delete;
  SyncHandle& operator=(const SyncHandle&) = delete;

  // The virtual operations, in their fixed slot order.
  virtual bool Seek(uint64_t offset) = 0;
  virtual bool SetSize(uint64_t size) = 0;
  // The text of path after its last '\' or '/'; the whole path when it has
  // neither; empty when it ends with a separator.
  virtual std::wstring GetName() const;
  // Seconds since 1970 of the last write; -1 here.
  virtual int64_t GetModificationTime(IoResult* result = nullptr) const;
  virtual uint64_t GetSize(IoResult* result = nullptr) const;
  // Closes first when open. True when open afterwards; on failure lastError
  // tells why and mode keeps the requested mode.
  virtual bool Open(OpenMode openMode, bool noBuffering = false, uint32_t extraFlags = 0,
                    uint32_t extraAccess = 0) = 0;
  // Back to the constructed state: mode -1, lastError 0, handle invalid.
  virtual void Close();
  virtual bool IsOpen() const = 0;
  virtual bool QueryA() const = 0;
  virtual bool QueryB() const;
  virtual bool QueryC() const;
  virtual bool QueryD() const;
  // One ReadFile or WriteFile each; 0 on a closed object.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset,
                          IoResult* result = nullptr) = 0;
  virtual uint32_t Write(const void* data, uint32_t count) = 0;
  virtual uint32_t WriteAt(const void* data, uint32_t count, uint64_t offset,
                           IoResult* result = nullptr) = 0;
  // false here; the handle classes call FlushFileBuffers, and a closed
  // object puts ERROR_INVALID_PARAMETER in *error. lastError is not touched.
  virtual bool Flush(uint32_t* error = nullptr);
  virtual bool CopyFrom(const std::wstring& source, HandleKind kind) = 0;
  virtual bool Delete(bool recursive, uint32_t* error = nullptr) = 0;
  virtual bool DeleteStreams();
  virtual bool Create();
  virtual bool IsDeletePending() const;
  virtual bool SetValidData(uint64_t length);
  virtual HandleKind GetKind() const = 0;
  // CancelIo on the open handle; false on a closed object.
  virtual bool CancelIo();

  // Gives the object its own recursive lock, held by every operation on its
  // Win32 handle; call it before the object is shared. Without one the
  // object is used by one thread at a time.
  void InstallLock();

  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  int32_t mode = -1;         // OpenMode of the last Open; -1 after Close
  uint32_t lastError = 0;    // Win32 error of the last recorded failure
  bool noBuffering = false;  // recorded by FileHandle::Open only
  std::unique_ptr<CRITICAL_SECTION, CriticalSectionDeleter> lock;
  bool noAccounting = true;  // true: transfers are not counted per thread

 protected:
  CRITICAL_SECTION* Lock() const { return lock.get(); }

  // The transfers every concrete class shares. Each holds the lock, does
  // nothing on a closed object, records a failed call's error in lastError
  // and counts the bytes unless noAccounting is set.
  uint32_t ReadHandle(void* buffer, uint32_t count);
  uint32_t WriteHandle(const void* data, uint32_t count);
  uint32_t ReadHandleAt(void* buffer, uint32_t count, uint64_t offset, IoResult* result);
  uint32_t WriteHandleAt(const void* data, uint32_t count, uint64_t offset, IoResult* result);
  bool SeekHandle(uint64_t offset);
  bool FlushHandle(uint32_t* error);
  bool IsDeletePendingHandle() const;
  // Closes an open handle and resets the fields, under the lock.
  void CloseHandleAndReset();
  // SetFileInformationByHandle(FileEndOfFileInfo); no lock, no recording.
  bool SetHandleEndOfFile(uint64_t size, uint32_t* error);
  // The copies' common part: source's whole content (its GetSize bytes,
  // read in one Read) written with this object's own Write, then flushed.
  // True only when every byte was written and the flush succeeded; an
  // empty source, a short read and a source that one Read cannot move
  // (4 GiB or more) are failures. Neither object is closed.
  bool CopyContentFrom(SyncHandle& source);
};
