// A handle over an NTFS named data stream of a file: built from the file's
// path with the stream name as last component ("C:\dir\file\name"), opened
// as "C:\dir\file:name".
#pragma once

#include <cstdint>
#include <string>

#include "sync/fs/util/PathVector.h"
#include "sync/fs/util/SyncHandle.h"

class StreamHandle : public SyncHandle {
 public:
  // The last token is the stream name, the others, joined with the vector's
  // separator, the file's path. Nothing is opened.
  explicit StreamHandle(const PathVector& pathVector);
  ~StreamHandle() override;

  bool Seek(uint64_t offset) override;
  // Writable modes only; success clears lastError.
  bool SetSize(uint64_t size) override;
  // The stream name.
  std::wstring GetName() const override;
  // The stream's size by an open of its own, whether or not this object is
  // open; 0 on failure, with result->error set (count is never written).
  uint64_t GetSize(IoResult* result = nullptr) const override;
  // extraFlags and extraAccess are ignored; no read-only retry. A stream
  // without a file part (a path of one token) is refused with
  // ERROR_INVALID_NAME.
  bool Open(OpenMode openMode, bool noBuffering = false, uint32_t extraFlags = 0,
            uint32_t extraAccess = 0) override;
  void Close() override;
  bool IsOpen() const override;
  bool QueryA() const override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset,
                  IoResult* result = nullptr) override;
  // Writable modes and a count above 0 only; otherwise nothing is written.
  uint32_t Write(const void* data, uint32_t count) override;
  uint32_t WriteAt(const void* data, uint32_t count, uint64_t offset,
                   IoResult* result = nullptr) override;
  bool Flush(uint32_t* error = nullptr) override;
  // HandleKind::File: CopyFileW of the file into this stream. Other kinds:
  // the whole content of the handle CreateHandle makes of source (a kind
  // outside HandleKind ends in the factory's fatal assertion) becomes this
  // stream's (created or truncated first). True only when every byte
  // arrived and was flushed; the object is closed afterwards. A stream
  // without a file part is refused with ERROR_INVALID_NAME.
  bool CopyFrom(const std::wstring& source, HandleKind kind) override;
  // Deletes the stream (recursive is ignored); the file stays. On failure
  // the Win32 error is in lastError and in *error; a stream without a file
  // part is refused with ERROR_INVALID_NAME.
  bool Delete(bool recursive, uint32_t* error = nullptr) override;
  bool IsDeletePending() const override;
  HandleKind GetKind() const override;

  // filePath + ":" + streamName: the name every Win32 call of the object uses.
  std::wstring GetStreamPath() const;

  std::wstring streamName;
  std::wstring filePath;
};
