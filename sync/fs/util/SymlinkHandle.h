// A handle that stands for a symbolic link: it keeps the link's target text
// as given to Write and moves no data. Nothing writes the link to the file
// system; deleting it deletes the link (DeleteFileW), as for a file.
#pragma once

#include <cstdint>
#include <string>

#include "sync/fs/util/FileHandle.h"

class SymlinkHandle : public FileHandle {
 public:
  // Copies the path; the link target is empty and nothing is opened.
  explicit SymlinkHandle(const std::wstring& path);
  ~SymlinkHandle() override;

  // No position, size or content: false and 0 (so SetValidData is false
  // too), and ReadAt and WriteAt leave the IoResult as it was.
  bool Seek(uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset,
                  IoResult* result = nullptr) override;
  // linkTarget becomes the wide text at data: up to its NUL, and never more
  // than the count bytes given; null data empties it. The result is the
  // target's length in characters.
  uint32_t Write(const void* data, uint32_t count) override;
  uint32_t WriteAt(const void* data, uint32_t count, uint64_t offset,
                   IoResult* result = nullptr) override;
  bool CopyFrom(const std::wstring& source, HandleKind kind) override;
  // Nothing to create: true.
  bool Create() override;
  HandleKind GetKind() const override;

  std::wstring linkTarget;
};
