// A handle over a file, opened by its path.
#pragma once

#include <cstdint>
#include <string>

#include "sync/fs/util/SyncHandle.h"

class FileHandle : public SyncHandle {
 public:
  // Copies the path; nothing is opened.
  explicit FileHandle(const std::wstring& path);
  ~FileHandle() override;

  bool Seek(uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  // From a fresh snapshot of the path (the open handle is not used);
  // result->error is the snapshot's error.
  int64_t GetModificationTime(IoResult* result = nullptr) const override;
  uint64_t GetSize(IoResult* result = nullptr) const override;
  // A writable open refused with ERROR_ACCESS_DENIED on a read-only file
  // clears the attribute and opens again (without extraFlags and
  // extraAccess); when that fails too, the attribute is put back.
  bool Open(OpenMode openMode, bool noBuffering = false, uint32_t extraFlags = 0,
            uint32_t extraAccess = 0) override;
  void Close() override;
  bool IsOpen() const override;
  bool QueryA() const override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset,
                  IoResult* result = nullptr) override;
  // A write on a read-only open is left to the system to refuse.
  uint32_t Write(const void* data, uint32_t count) override;
  uint32_t WriteAt(const void* data, uint32_t count, uint64_t offset,
                   IoResult* result = nullptr) override;
  bool Flush(uint32_t* error = nullptr) override;
  bool CopyFrom(const std::wstring& source, HandleKind kind) override;
  bool Delete(bool recursive, uint32_t* error = nullptr) override;
  bool IsDeletePending() const override;
  // SetSize, then SetFileValidData (which needs the volume-maintenance
  // privilege).
  bool SetValidData(uint64_t length) override;
  HandleKind GetKind() const override;

 protected:
  // When closed, keeps the thread's last error in lastError.
  void RecordOpenError();
};
