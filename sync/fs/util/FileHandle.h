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
  // HandleKind::File: CopyFileW over this path. HandleKind::Stream: source
  // is a file's path, '\' and a stream name; the stream's whole content
  // becomes this file's (created or truncated first). True only when every
  // byte arrived and was flushed; other kinds are refused. The object is
  // closed afterwards.
  bool CopyFrom(const std::wstring& source, HandleKind kind) override;
  // Deletes the file at path (recursive is ignored); refused with
  // ERROR_ACCESS_DENIED, it clears the read-only mark and tries once more.
  // An open handle of this object does not prevent it: the file goes when
  // that handle closes. On failure the Win32 error is in lastError and in
  // *error.
  bool Delete(bool recursive, uint32_t* error = nullptr) override;
  // Deletes every named data stream of path. True when all went or there
  // were none, also when the streams cannot be listed.
  bool DeleteStreams() override;
  // Creates the file or truncates it to 0 bytes (past a read-only mark, as
  // Open does) and closes it again; on failure lastError tells why. Called
  // on an open object, the fatal assertion fires.
  bool Create() override;
  bool IsDeletePending() const override;
  // SetSize, then SetFileValidData (which needs the volume-maintenance
  // privilege).
  bool SetValidData(uint64_t length) override;
  HandleKind GetKind() const override;

 protected:
  // When closed, keeps the thread's last error in lastError.
  void RecordOpenError();
};
