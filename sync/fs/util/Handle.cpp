#include "sync/fs/util/Handle.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "sync/fs/util/NtFileQuery.h"
#include "sync/util/HeapBlock.h"
#include "sync/util/UniqueHandle.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// GENERIC_WRITE without FILE_WRITE_DATA: the system then puts every write at
// the end of the file, atomically, whatever the handle's file pointer. A
// pointer moved to the end once at open time would not do: a second
// appender's writes would land over the first one's.
constexpr DWORD kAppendAccess = FILE_GENERIC_WRITE & ~FILE_WRITE_DATA;

struct OpenModeRow {
  DWORD access;
  DWORD disposition;
  DWORD flags;
  bool writable;
};

constexpr OpenModeRow kOpenTable[kOpenModeCount] = {
    {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false},
    {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true},
    {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, true},
    {0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, false},
    {kAppendAccess, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true},
    {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
     FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, true},
    {GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, true},
};

bool InTable(int32_t mode) { return mode >= 0 && mode < kOpenModeCount; }

// FILE_STANDARD_INFORMATION.
struct StandardInformation {
  LARGE_INTEGER allocationSize;
  LARGE_INTEGER endOfFile;
  ULONG numberOfLinks;
  BOOLEAN deletePending;
  BOOLEAN directory;
};
static_assert(sizeof(StandardInformation) == 24, "FILE_STANDARD_INFORMATION is 24 bytes");

}  // namespace

bool IsWritableMode(int32_t mode) { return InTable(mode) && kOpenTable[mode].writable; }

bool IsWritableMode(OpenMode mode) { return IsWritableMode(static_cast<int32_t>(mode)); }

HANDLE OpenWithMode(const std::wstring& name, OpenMode mode, bool noBuffering, uint32_t extraFlags,
                    uint32_t extraAccess) {
  const int32_t index = static_cast<int32_t>(mode);
  if (!InTable(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const OpenModeRow& row = kOpenTable[index];
  DWORD flags = row.flags | extraFlags;
  if (noBuffering) flags |= FILE_FLAG_NO_BUFFERING;
  UniqueHandle handle(CreateFileW(name.c_str(), row.access | extraAccess, kShareAll, nullptr,
                                  row.disposition, flags, nullptr));
  if (!handle) return INVALID_HANDLE_VALUE;
  if (mode != OpenMode::Append) return handle.Release();
  LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(handle.Get(), zero, nullptr, FILE_END)) {
    DWORD error = GetLastError();
    handle.Reset();
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle.Release();
}

bool IsDeletePending(HANDLE handle) {
  NtQueryInformationFileFunction query = BoundNtQueryInformationFile();
  if (!query || handle == INVALID_HANDLE_VALUE) return false;
  StandardInformation information = {};
  IO_STATUS_BLOCK ioStatus = {};
  // A failed query leaves the record zeroed: not pending.
  query(handle, &ioStatus, &information, sizeof(information), kFileStandardInformation);
  return information.deletePending != 0;
}

char* ReadWholeFile(const std::wstring& path, size_t* size) {
  if (size) *size = 0;
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;

  // The error is set last, after the handle and the block are gone.
  auto fail = [](DWORD error) -> char* {
    SetLastError(error);
    return nullptr;
  };
  LARGE_INTEGER fileSize = {};
  if (!GetFileSizeEx(file.Get(), &fileSize)) return fail(GetLastError());
  // One ReadFile moves at most 0xFFFFFFFF bytes, and the block needs one
  // byte more than the file: in a 32-bit process size + 1 would wrap for
  // the largest such file.
  const uint64_t largest = SIZE_MAX - 1 < 0xFFFFFFFFull ? SIZE_MAX - 1 : 0xFFFFFFFFull;
  if (fileSize.QuadPart < 0 || static_cast<uint64_t>(fileSize.QuadPart) > largest) {
    file.Reset();
    return fail(ERROR_FILE_TOO_LARGE);
  }
  const size_t length = static_cast<size_t>(fileSize.QuadPart);
  HeapBlock<char> buffer(static_cast<char*>(std::malloc(length + 1)));
  if (!buffer) {
    file.Reset();
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  buffer.get()[length] = '\0';
  DWORD bytesRead = 0;
  if (!ReadFile(file.Get(), buffer.get(), static_cast<DWORD>(length), &bytesRead, nullptr)) {
    const DWORD error = GetLastError();
    file.Reset();
    return fail(error);
  }
  file.Reset();
  if (bytesRead != length) return fail(ERROR_HANDLE_EOF);
  if (size) *size = length;
  return buffer.release();
}
