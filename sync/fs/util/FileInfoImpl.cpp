/*
 * Takes a snapshot of one file system item and answers questions from the stored fields. Read gets
 * the data in one of two ways: from the directory entry found by name, or from an opened handle
 * when the flags ask for more or the search is refused. The getters do no reading of their own, so
 * Read has to come first, and a failure is kept in error. ReadStreams opens the path separately
 * and has ParseStreamInformation turn the system's answer into the list of streams.
 */
#include "sync/fs/util/FileInfoImpl.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sync/core/DebugTrace.h"
#include "sync/core/StdAfx.h"
#include "sync/fs/util/NtFileQuery.h"
#include "sync/fs/util/PathVector.h"
#include "sync/fs/util/SecurityTexts.h"
#include "sync/util/Time.h"
#include "sync/util/UniqueHandle.h"

namespace {

constexpr uint32_t kTraceFileInfo = 2;

bool IsOneOf(int32_t value, std::initializer_list<int32_t> set) {
  for (int32_t member : set) {
    if (value == member) return true;
  }
  return false;
}

// The handle path's name: a path of one token that is not UNC is a drive
// (C:, \\?\C:) and is opened as its root folder, C:\. A relative single
// name has no root and is opened as it is.
std::wstring NameToOpen(const std::wstring& path) {
  PathVector tokens(path, 0);
  if (tokens.size() != 1 || tokens.IsUnc()) return path;
  std::wstring root = tokens.GetRoot();
  if (root.empty()) return path;
  // A bare C: would mean the drive's current directory, not its root.
  return root + L"\\";
}

}  // namespace

// Without the error test, a failed snapshot that has no directory bit would pass for a file.
bool FileInfoImpl::IsFile() const { return error == 0 && !(attributes & FILE_ATTRIBUTE_DIRECTORY); }

bool FileInfoImpl::IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool FileInfoImpl::IsReparsePoint() const {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool FileInfoImpl::TestAttribute8() const { return (attributes & 0x8) != 0; }

// The cast comes before the shift because a 32-bit value cannot be shifted by 32. High 1 and low 5
// give 4294967301.
uint64_t FileInfoImpl::GetSize() const { return (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow; }

SyncFileInfo::FileID FileInfoImpl::GetFileID() const {
  return SyncFileInfo::FileID(fileIndexHigh, fileIndexLow);
}

uint32_t FileInfoImpl::GetModificationTime() const { return FileTimeToUnixTime(lastWriteTime); }

uint32_t FileInfoImpl::GetCreationTime() const { return FileTimeToUnixTime(creationTime); }

uint32_t FileInfoImpl::GetAccessTime() const { return FileTimeToUnixTime(lastAccessTime); }

int64_t FileInfoImpl::GetVolumeSerial() const {
  // A snapshot from the directory entry alone gives 0 here, since Read stores 0 for the serial; -1
  // means an empty path or a failed read.
  if (path.empty() || error != 0) return -1;
  return volumeSerial;
}

std::wstring FileInfoImpl::GetOwner() const { return ownerSddl; }

std::wstring FileInfoImpl::GetGroup() const { return groupSddl; }

std::wstring FileInfoImpl::GetOwnerSddl() const { return ownerSddl; }

std::wstring FileInfoImpl::GetGroupSddl() const { return groupSddl; }

std::wstring FileInfoImpl::GetDaclSddl() const { return daclSddl; }

const std::wstring& FileInfoImpl::EmptyText() const {
  static const std::wstring empty;
  return empty;
}

bool FileInfoImpl::Exists() const {
  // Other errors, such as ERROR_ACCESS_DENIED, count as existing because they do not say that the
  // name is missing.
  return !IsOneOf(error, {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME});
}

bool FileInfoImpl::NormalizeDacl() { return NormalizeDaclSddl(daclSddl); }

bool FileInfoImpl::Read(uint32_t flags) {
  const bool exactName = (flags & FileInfoFlags::ExactName) != 0;
  const uint32_t needsHandle =
      FileInfoFlags::Security | FileInfoFlags::Identity | FileInfoFlags::OnDiskPath;

  // The usual snapshot: the directory entry alone, without opening the item
  // and without computing a short name.
  if (!(flags & needsHandle)) {
    WIN32_FIND_DATAW found;
    UniqueFindHandle find(
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (find) {
      find.Reset();
      attributes = found.dwFileAttributes;
      creationTime = found.ftCreationTime;
      lastAccessTime = found.ftLastAccessTime;
      lastWriteTime = found.ftLastWriteTime;
      sizeHigh = found.nFileSizeHigh;
      sizeLow = found.nFileSizeLow;
      volumeSerial = 0;
      linkCount = 0;
      fileIndexHigh = 0;
      fileIndexLow = 0;
      // A different letter case, a short name or a wildcard finds an item
      // under another name.
      if (!exactName || std::wcscmp(found.cFileName, FileNamePart(path.c_str())) == 0) {
        return true;
      }
      // The fields are already filled, but the error makes the item count as missing: asked for
      // C:\A.TXT with a.txt on disk, Read fails and Exists is false.
      error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    DWORD code = GetLastError();
    // These two errors do not settle the matter: a search needs rights on the parent folder, an
    // open needs them on the item, so the handle path below is tried. Any other error is final.
    if (code != ERROR_ACCESS_DENIED && code != ERROR_BAD_PATHNAME) {
      error = static_cast<int32_t>(code);
      return false;
    }
  }

  // Access 0 is enough for attributes, times and identity; reading the security descriptor needs
  // READ_CONTROL.
  const std::wstring name = NameToOpen(path);
  // Backup semantics open folders too; a link is read as itself.
  UniqueHandle opened(
      CreateFileW(name.c_str(), (flags & FileInfoFlags::Security) ? READ_CONTROL : 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened) {
    error = static_cast<int32_t>(GetLastError());
    return false;
  }
  const HANDLE handle = opened.Get();

  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    DWORD code = GetLastError();
    DebugTrace(kTraceFileInfo, L"FILE_INFO[%s]: GetFileInformationByHandle failed, error - %u",
               path.c_str(), code);
    error = static_cast<int32_t>(code);
    return false;
  }
  volumeSerial = information.dwVolumeSerialNumber;
  linkCount = information.nNumberOfLinks;
  fileIndexHigh = information.nFileIndexHigh;
  fileIndexLow = information.nFileIndexLow;
  attributes = information.dwFileAttributes;
  creationTime = information.ftCreationTime;
  lastAccessTime = information.ftLastAccessTime;
  lastWriteTime = information.ftLastWriteTime;
  sizeHigh = information.nFileSizeHigh;
  sizeLow = information.nFileSizeLow;

  if (flags & (FileInfoFlags::ExactName | FileInfoFlags::OnDiskPath)) {
    std::wstring onDisk = GetPathOnDiskByHandle(handle);
    if (onDisk.empty()) {
      DWORD code = GetLastError();
      DebugTrace(kTraceFileInfo, L"FILE_INFO[%s]: GetPathOnDiskByHandle failed, error - %u",
                 path.c_str(), code);
      error = static_cast<int32_t>(code);
      return false;
    }
    // Only the last name is compared, so a different letter case in a parent folder is no
    // mismatch.
    if (exactName && std::wcscmp(FileNamePart(onDisk.c_str()), FileNamePart(name.c_str())) != 0) {
      error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    if (flags & FileInfoFlags::OnDiskPath) onDiskPath = onDisk;
  }

  if (flags & FileInfoFlags::Security) {
    SecurityTexts texts;
    const bool plainFile = error == 0 && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    uint32_t code =
        CaptureSecurity(handle, &texts, plainFile, (flags & FileInfoFlags::KeepInheritedAces) != 0);
    // Attributes, times and size are stored by now and stay filled although Read fails; the three
    // texts are stored only after a successful capture.
    if (code != 0) {
      error = static_cast<int32_t>(code);
      return false;
    }
    daclSddl = texts.dacl;
    ownerSddl = texts.owner;
    groupSddl = texts.group;
  }
  return true;
}

bool FileInfoImpl::ReadStreams() {
  // Cleared first, so a failure leaves an empty list and not an earlier one.
  streams.clear();
  NtQueryInformationFileFunction query = BoundNtQueryInformationFile();
  if (!query) return false;
  // No delete sharing; without FILE_FLAG_OPEN_REPARSE_POINT a link is
  // followed to its target.
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;

  void* buffer = nullptr;
  ULONG size = 0;
  IO_STATUS_BLOCK ioStatus = {};
  LONG status;
  do {
    // The buffer grows by 1024 bytes a round (1024, 2048, 3072) and the whole query is repeated.
    // Overwriting the old pointer loses nothing, since CheckedRealloc never returns null.
    size += 1024;
    buffer = CheckedRealloc(buffer, size);
    std::memset(buffer, 0, size);
    ioStatus = IO_STATUS_BLOCK();
    status = query(file.Get(), &ioStatus, buffer, size, kFileStreamInformation);
  } while (status == kStatusBufferOverflow);
  file.Reset();

  if (status != 0) {
    // The query reports through its status, not the thread's last error.
    error = static_cast<int32_t>(NtStatusToWin32Error(status));
    std::free(buffer);
    return false;
  }
  // Held to the buffer's size so that the parser stays inside it. An answer of 0 bytes parses as
  // success with no streams.
  size_t returned = ioStatus.Information < size ? ioStatus.Information : size;
  bool parsed = ParseStreamInformation(buffer, returned, &streams);
  std::free(buffer);
  if (!parsed) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  return true;
}

std::shared_ptr<FileInfoImpl> ReadFileInfo(const std::wstring& path) {
  // A new object for each call: Read sets error on failure but does not reset it on success.
  std::shared_ptr<FileInfoImpl> info = std::make_shared<FileInfoImpl>(path);
  info->Read(FileInfoFlags::ExactName);
  return info;
}

std::wstring GetPathOnDiskByHandle(HANDLE handle) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  wchar_t onStack[MAX_PATH];
  DWORD length = GetFinalPathNameByHandleW(handle, onStack, MAX_PATH, kFlags);
  if (length == 0) return std::wstring();
  std::wstring text;
  // On success the length leaves out the NUL; when the buffer is too small it includes it. A path
  // of 259 characters returns 259 and fits, one of 260 returns 261.
  if (length < MAX_PATH) {
    text.assign(onStack, length);
  } else {
    // length is the room needed, the NUL included. A path that grows
    // between the calls asks for more again; such an answer is no path.
    std::wstring onHeap(length, L'\0');
    DWORD second = GetFinalPathNameByHandleW(handle, &onHeap[0], length, kFlags);
    if (second == 0) return std::wstring();
    if (second >= length) {
      // Read takes its error code from the thread's last error, which an answer that merely asks
      // for more room need not set.
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return std::wstring();
    }
    text.assign(onHeap.data(), second);
  }
  if (text.size() > 1) text = TrimRight(text, L"\\");
  return text;
}

std::wstring TrimRight(const std::wstring& text, const std::wstring& set) {
  // The set is a group of characters, not an ending to match.
  size_t last = text.find_last_not_of(set);
  if (last == std::wstring::npos) return std::wstring();
  return text.substr(0, last + 1);
}

bool ParseStreamInformation(const void* buffer, size_t bytes, std::vector<StreamInfo>* streams) {
  // FILE_STREAM_INFORMATION: NextEntryOffset, StreamNameLength (bytes),
  // StreamSize, StreamAllocationSize, then the UTF-16 name.
  constexpr size_t kHeader = 24;
  const unsigned char* base = static_cast<const unsigned char*>(buffer);
  // Collected apart and appended at the end, so a malformed buffer leaves the caller's list
  // unchanged.
  std::vector<StreamInfo> found;
  size_t offset = 0;
  while (bytes != 0) {
    if (bytes - offset < kHeader) return false;
    uint32_t next;
    uint32_t nameBytes;
    uint64_t streamSize;
    std::memcpy(&next, base + offset, 4);
    std::memcpy(&nameBytes, base + offset + 4, 4);
    std::memcpy(&streamSize, base + offset + 8, 8);
    // Comparing with the bytes left, instead of adding to the offset, keeps a huge length from
    // overflowing the sum.
    if (nameBytes % 2 != 0 || nameBytes > bytes - offset - kHeader) return false;
    if (nameBytes != 0) {
      // ":name:$DATA"; the unnamed main stream is "::$DATA" (7 characters).
      std::wstring name(nameBytes / 2, L'\0');
      std::memcpy(&name[0], base + offset + kHeader, nameBytes);
      // The leading colon and ":$DATA" make up the 7 characters taken off: ":ab:$DATA" has 9, so 2
      // are kept from position 1, "ab". Streams of 0 bytes are left out.
      if (name.size() > 7 && name.find(L":$DATA") != std::wstring::npos && streamSize != 0) {
        found.push_back({name.substr(1, name.size() - 7), streamSize});
      }
    }
    if (next == 0) break;
    // The next entry must start past this header and inside the buffer, so the loop moves on and
    // the subtraction above cannot wrap. With 100 bytes and offset 40, next may be 24 to 59.
    if (next < kHeader || next >= bytes - offset) return false;
    offset += next;
  }
  streams->insert(streams->end(), found.begin(), found.end());
  return true;
}
