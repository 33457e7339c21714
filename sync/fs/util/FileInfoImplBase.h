// Interface of a file information snapshot: taken once from a path, then
// asked about the item; it does not follow later changes of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sync/fs/util/StreamInfo.h"
#include "sync/fs/util/SyncFileInfo.h"

class FileInfoImplBase {
 public:
  explicit FileInfoImplBase(const std::wstring& path) : path(path) {}
  virtual ~FileInfoImplBase() = default;

  FileInfoImplBase(const FileInfoImplBase&) = delete;
  FileInfoImplBase& operator=(const FileInfoImplBase&) = delete;

  // The operations, in their fixed slot order.
  virtual bool IsFile() const = 0;
  virtual bool IsDirectory() const = 0;
  virtual bool IsReparsePoint() const = 0;
  virtual bool TestAttribute8() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual SyncFileInfo::FileID GetFileID() const = 0;
  virtual uint32_t GetModificationTime() const = 0;
  virtual uint32_t GetCreationTime() const = 0;
  virtual uint32_t GetAccessTime() const = 0;
  virtual int64_t GetVolumeSerial() const = 0;
  virtual std::wstring GetOwner() const = 0;
  virtual std::wstring GetGroup() const = 0;
  virtual std::wstring GetOwnerSddl() const = 0;
  virtual std::wstring GetGroupSddl() const = 0;
  virtual std::wstring GetDaclSddl() const = 0;
  virtual const std::wstring& EmptyText() const = 0;
  virtual bool Read(uint32_t flags) = 0;
  virtual bool Exists() const = 0;
  virtual bool ReadStreams() = 0;
  virtual bool NormalizeDacl() = 0;

  std::wstring path;
  std::wstring onDiskPath;          // only with FileInfoFlags::OnDiskPath
  int32_t error = 0;                // Win32 error of the last failure of Read or ReadStreams
  std::vector<StreamInfo> streams;  // filled by ReadStreams
};
