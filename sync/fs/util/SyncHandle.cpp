#include "sync/fs/util/SyncHandle.h"

#include <cstdlib>

#include "sync/fs/util/Handle.h"
#include "sync/fs/util/IoStats.h"
#include "sync/util/ScopedLock.h"

void CriticalSectionDeleter::operator()(CRITICAL_SECTION* section) const {
  DeleteCriticalSection(section);
  delete section;
}

SyncHandle::SyncHandle(const std::wstring& path) : path(path) {}

SyncHandle::~SyncHandle() = default;

std::wstring SyncHandle::GetName() const {
  ScopedLock guard(Lock());
  // The path as C text: it ends at its first NUL.
  std::wstring text(path.c_str());
  size_t separator = text.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return text;
  return text.substr(separator + 1);
}

int64_t SyncHandle::GetModificationTime(IoResult*) const { return -1; }

uint64_t SyncHandle::GetSize(IoResult*) const { return 0; }

void SyncHandle::Close() {
  ScopedLock guard(Lock());
  mode = -1;
  handle = INVALID_HANDLE_VALUE;
  lastError = 0;
}

bool SyncHandle::QueryB() const { return false; }

bool SyncHandle::QueryC() const { return true; }

bool SyncHandle::QueryD() const { return false; }

bool SyncHandle::Flush(uint32_t*) { return false; }

bool SyncHandle::DeleteStreams() { return false; }

bool SyncHandle::Create() { return false; }

bool SyncHandle::IsDeletePending() const { return false; }

bool SyncHandle::SetValidData(uint64_t) { return true; }

bool SyncHandle::CancelIo() {
  // INVALID_HANDLE_VALUE is also the current process's pseudo-handle: passed
  // on, it would cancel nothing of ours and report success.
  if (handle == INVALID_HANDLE_VALUE) return false;
  return ::CancelIo(handle) != FALSE;
}

void SyncHandle::InstallLock() {
  if (lock) return;
  CRITICAL_SECTION* section = new CRITICAL_SECTION;
  InitializeCriticalSection(section);
  lock.reset(section);
}

uint32_t SyncHandle::ReadHandle(void* buffer, uint32_t count) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD bytesRead = 0;
  if (!ReadFile(handle, buffer, count, &bytesRead, nullptr)) lastError = ::GetLastError();
  if (!noAccounting) CurrentThreadIoStats().AddRead(bytesRead);
  return bytesRead;
}

uint32_t SyncHandle::WriteHandle(const void* data, uint32_t count) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD bytesWritten = 0;
  if (!WriteFile(handle, data, count, &bytesWritten, nullptr)) lastError = ::GetLastError();
  if (!noAccounting) CurrentThreadIoStats().AddWritten(bytesWritten);
  return bytesWritten;
}

namespace {

// On a synchronous handle the transfer happens at the record's offset and
// completes before the call returns.
OVERLAPPED AtOffset(uint64_t offset) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

}  // namespace

uint32_t SyncHandle::ReadHandleAt(void* buffer, uint32_t count, uint64_t offset, IoResult* result) {
  if (result) *result = IoResult();
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return 0;
  OVERLAPPED overlapped = AtOffset(offset);
  DWORD bytesRead = 0;
  if (!ReadFile(handle, buffer, count, &bytesRead, &overlapped)) lastError = ::GetLastError();
  if (!noAccounting) CurrentThreadIoStats().AddRead(bytesRead);
  // The object's error, so a failure recorded earlier and not cleared since
  // shows here too.
  if (result) *result = {static_cast<int32_t>(lastError), bytesRead};
  return bytesRead;
}

uint32_t SyncHandle::WriteHandleAt(const void* data, uint32_t count, uint64_t offset,
                                   IoResult* result) {
  if (result) *result = IoResult();
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return 0;
  OVERLAPPED overlapped = AtOffset(offset);
  DWORD bytesWritten = 0;
  if (!WriteFile(handle, data, count, &bytesWritten, &overlapped)) lastError = ::GetLastError();
  if (!noAccounting) CurrentThreadIoStats().AddWritten(bytesWritten);
  if (result) *result = {static_cast<int32_t>(lastError), bytesWritten};
  return bytesWritten;
}

bool SyncHandle::SeekHandle(uint64_t offset) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) return false;
  LONG high = static_cast<LONG>(offset >> 32);
  // A position whose low half is 0xFFFFFFFF returns the failure value too:
  // only the thread's last error tells the two apart.
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(handle, static_cast<LONG>(offset), &high, FILE_BEGIN);
  uint32_t error = low == INVALID_SET_FILE_POINTER ? ::GetLastError() : ERROR_SUCCESS;
  lastError = error;
  return error == ERROR_SUCCESS;
}

bool SyncHandle::FlushHandle(uint32_t* error) {
  ScopedLock guard(Lock());
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (FlushFileBuffers(handle)) return true;
  if (error) *error = ::GetLastError();
  return false;
}

bool SyncHandle::IsDeletePendingHandle() const {
  ScopedLock guard(Lock());
  return ::IsDeletePending(handle);
}

void SyncHandle::CloseHandleAndReset() {
  ScopedLock guard(Lock());
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  mode = -1;
  handle = INVALID_HANDLE_VALUE;
  lastError = 0;
}

bool SyncHandle::SetHandleEndOfFile(uint64_t size, uint32_t* error) {
  FILE_END_OF_FILE_INFO info = {};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &info, sizeof(info))) return true;
  *error = ::GetLastError();
  return false;
}

bool SyncHandle::CopyContentFrom(SyncHandle& source) {
  const uint64_t size = source.GetSize();
  // One Read moves at most 0xFFFFFFFF bytes: a larger source could not be
  // copied whole, so it is refused before its size is allocated.
  if (size == 0 || size > 0xFFFFFFFFull) return false;
  const uint32_t count = static_cast<uint32_t>(size);
  void* buffer = std::malloc(static_cast<size_t>(size));
  if (!buffer) return false;
  bool copied = false;
  if (source.Read(buffer, count) == count) {
    const uint32_t written = Write(buffer, count);
    // A short write leaves part of the content behind: no copy.
    if (written > 0) copied = Flush() && written == count;
  }
  std::free(buffer);
  return copied;
}
