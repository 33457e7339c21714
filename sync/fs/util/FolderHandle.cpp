/*
 * Refuses the data operations without a system call, while deletion and creation work on the
 * stored path, not on an open handle, and hold the object's lock throughout.
 */
#include "sync/fs/util/FolderHandle.h"

#include <windows.h>

#include "sync/fs/util/FileTree.h"
#include "sync/util/ScopedLock.h"

FolderHandle::FolderHandle(const std::wstring& path) : FileHandle(path) {}

FolderHandle::~FolderHandle() = default;

bool FolderHandle::Seek(uint64_t) { return false; }

bool FolderHandle::SetSize(uint64_t) { return false; }

uint32_t FolderHandle::Read(void*, uint32_t) { return 0; }

uint32_t FolderHandle::ReadAt(void*, uint32_t, uint64_t, IoResult*) { return 0; }

uint32_t FolderHandle::Write(const void*, uint32_t) { return 0; }

uint32_t FolderHandle::WriteAt(const void*, uint32_t, uint64_t, IoResult*) { return 0; }

bool FolderHandle::CopyFrom(const std::wstring&, HandleKind) { return false; }

bool FolderHandle::Delete(bool recursive, uint32_t* error) {
  ScopedLock guard(Lock());
  const bool deleted =
      recursive ? DeleteDirectoryTree(path) : RemoveDirectoryW(path.c_str()) != FALSE;
  if (deleted) return true;
  // Taken before any other call can replace the thread's last error.
  lastError = ::GetLastError();
  if (error) *error = lastError;
  return false;
}

bool FolderHandle::Create() {
  ScopedLock guard(Lock());
  // CreateDirectories makes only components that a backslash follows: without the one added here,
  // C:\a\b would yield C:\a alone. A path already ending in one is fine, as doubled separators are
  // passed over.
  if (CreateDirectories(path + L"\\")) return true;
  RecordOpenError();
  return false;
}

HandleKind FolderHandle::GetKind() const { return HandleKind::Folder; }
