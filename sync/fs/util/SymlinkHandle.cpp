/*
 * Holds a link's target text in memory instead of moving file data. Write replaces that text under
 * the object's lock, while seeking, resizing, copying and the other transfers report failure at
 * once.
 */
#include "sync/fs/util/SymlinkHandle.h"

#include <wchar.h>

#include "sync/util/ScopedLock.h"

SymlinkHandle::SymlinkHandle(const std::wstring& path) : FileHandle(path) {}

SymlinkHandle::~SymlinkHandle() = default;

bool SymlinkHandle::Seek(uint64_t) { return false; }

bool SymlinkHandle::SetSize(uint64_t) { return false; }

uint32_t SymlinkHandle::Read(void*, uint32_t) { return 0; }

uint32_t SymlinkHandle::ReadAt(void*, uint32_t, uint64_t, IoResult*) { return 0; }

uint32_t SymlinkHandle::Write(const void* data, uint32_t count) {
  ScopedLock guard(Lock());
  linkTarget.clear();
  if (data) {
    // count bounds the read: text without a NUL in it ends there.
    const wchar_t* text = static_cast<const wchar_t*>(data);
    // count is in bytes, so an odd last byte is dropped: 7 bytes give at most 3 characters.
    linkTarget.assign(text, wcsnlen(text, count / sizeof(wchar_t)));
  }
  // Characters, not bytes: 4 bytes of text return 2.
  return static_cast<uint32_t>(linkTarget.size());
}

uint32_t SymlinkHandle::WriteAt(const void*, uint32_t, uint64_t, IoResult*) { return 0; }

bool SymlinkHandle::CopyFrom(const std::wstring&, HandleKind) { return false; }

bool SymlinkHandle::Create() {
  ScopedLock guard(Lock());
  return true;
}

HandleKind SymlinkHandle::GetKind() const { return HandleKind::Symlink; }
