// The file information snapshot: attributes, size, times, identity, on-disk
// name, named streams and security of one path.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sync/fs/util/FileInfoImplBase.h"

// The bits of FileInfoImpl::Read.
struct FileInfoFlags {
  enum : uint32_t {
    // The last component of the path must equal the stored name, character
    // for character (case included); otherwise the error is
    // ERROR_FILE_NOT_FOUND.
    ExactName = 1,
    // Owner, group and DACL as SDDL texts (opens with READ_CONTROL).
    Security = 2,
    // Volume serial number, link count and file index (opens the item).
    Identity = 4,
    // The path as the file system reports it (opens the item).
    OnDiskPath = 8,
    // Inherited ACEs stay in the captured DACL.
    KeepInheritedAces = 16,
  };
};

class FileInfoImpl : public FileInfoImplBase {
 public:
  // The path, empty texts, no streams and 0 in every number; nothing is
  // read yet.
  explicit FileInfoImpl(const std::wstring& path) : FileInfoImplBase(path) {}

  // error is 0 and the item is not a folder.
  bool IsFile() const override;
  // The folder attribute, whatever error holds.
  bool IsDirectory() const override;
  bool IsReparsePoint() const override;
  // The attribute bit 0x8.
  bool TestAttribute8() const override;
  uint64_t GetSize() const override;
  SyncFileInfo::FileID GetFileID() const override;
  // Seconds since 1970; 0 for times before 1970, beyond 32 bits of seconds,
  // never read, or when ntdll cannot be bound.
  uint32_t GetModificationTime() const override;
  uint32_t GetCreationTime() const override;
  uint32_t GetAccessTime() const override;
  // -1 when path is empty or error is not 0.
  int64_t GetVolumeSerial() const override;
  std::wstring GetOwner() const override;
  std::wstring GetGroup() const override;
  std::wstring GetOwnerSddl() const override;
  std::wstring GetGroupSddl() const override;
  std::wstring GetDaclSddl() const override;
  // One process-wide empty text.
  const std::wstring& EmptyText() const override;
  // Fills the snapshot; run once, on a fresh snapshot. True when all that
  // the FileInfoFlags bits ask for was read; false with error set otherwise.
  // Without Security, Identity and OnDiskPath the item is found by
  // FindFirstFileExW and never opened.
  bool Read(uint32_t flags) override;
  // error is none of ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and
  // ERROR_INVALID_NAME: an item that exists but cannot be read exists.
  bool Exists() const override;
  // Rebuilds streams: the named data streams of a size above 0, in the
  // order the file system lists them. False, with an empty list, when they
  // cannot be listed; a failed query or a malformed answer also sets error.
  bool ReadStreams() override;
  bool NormalizeDacl() override;

  uint32_t attributes = 0;
  FILETIME creationTime = {};
  FILETIME lastAccessTime = {};
  FILETIME lastWriteTime = {};
  uint32_t volumeSerial = 0;  // the next four: only when the item was opened
  uint32_t sizeHigh = 0;
  uint32_t sizeLow = 0;
  uint32_t linkCount = 0;
  uint32_t fileIndexHigh = 0;
  uint32_t fileIndexLow = 0;
  std::wstring daclSddl;
  std::wstring ownerSddl;
  std::wstring groupSddl;
};

// A new snapshot of path, read with FileInfoFlags::ExactName; callers look at
// its error and fields.
std::shared_ptr<FileInfoImpl> ReadFileInfo(const std::wstring& path);

// The final path of an open handle ("\\?\C:\dir", trailing backslashes
// removed, so a root reads "\\?\C:"); empty on failure, the thread's last
// error telling why.
std::wstring GetPathOnDiskByHandle(HANDLE handle);

// text without the trailing characters that occur in set.
std::wstring TrimRight(const std::wstring& text, const std::wstring& set);

// Lists the named streams of bytes of FILE_STREAM_INFORMATION records (as
// NtQueryInformationFile returns them, chained by NextEntryOffset) into
// *streams, after its current entries: those whose name has more than 7
// characters, contains ":$DATA" and whose size is above 0. False, leaving
// *streams as it was, when a record's header, name or next offset lies
// outside the bytes or its name length is odd.
bool ParseStreamInformation(const void* buffer, size_t bytes, std::vector<StreamInfo>* streams);
