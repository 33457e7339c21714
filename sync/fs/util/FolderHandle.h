// A handle over a folder. It moves no data: opening one needs a mode with
// backup semantics (OpenMode::QueryOnly or OpenMode::ReadWriteExisting).
#pragma once

#include <cstdint>
#include <string>

#include "sync/fs/util/FileHandle.h"

class FolderHandle : public FileHandle {
 public:
  // Copies the path; nothing is opened.
  explicit FolderHandle(const std::wstring& path);
  ~FolderHandle() override;

  // A folder has no position, size or content: false and 0 throughout (so
  // SetValidData is false too), and ReadAt and WriteAt leave the IoResult
  // as it was.
  bool Seek(uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset,
                  IoResult* result = nullptr) override;
  uint32_t Write(const void* data, uint32_t count) override;
  uint32_t WriteAt(const void* data, uint32_t count, uint64_t offset,
                   IoResult* result = nullptr) override;
  bool CopyFrom(const std::wstring& source, HandleKind kind) override;
  // recursive: the folder with everything in it (DeleteDirectoryTree);
  // otherwise RemoveDirectoryW, which refuses a folder that is not empty.
  // On failure the Win32 error is in lastError and in *error.
  bool Delete(bool recursive, uint32_t* error = nullptr) override;
  // Creates the folder and every missing parent; on failure lastError tells
  // why (when the object is closed).
  bool Create() override;
  HandleKind GetKind() const override;
};
