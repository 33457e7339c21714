#include "sync/util/utilexternal.h"

#include <winnetwk.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <vector>

#include "sync/util/UniqueHandle.h"
#include "sync/util/string/strfmt.h"

std::wstring GetCurrentUserName() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetUserNameW(name, &size)) return std::wstring();
  return std::wstring(name);
}

namespace {

constexpr size_t kLongNameCapacity = 32767;
constexpr wchar_t kNewSuffix[] = L".new";
constexpr size_t kNewSuffixLength = 4;

// Backup numbers always have five digits, so whether a path's backup name
// fits its buffer does not depend on the number drawn.
constexpr unsigned kBackupNumberBase = 10000;
constexpr unsigned kBackupNumberRange = 90000;
constexpr size_t kBackupSuffixLength = 10;  // ".NNNNN.tmp"
constexpr int kBackupNameAttempts = 100;

bool IsFree(const wchar_t* name) {
  return GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_FILE_NOT_FOUND;
}

// A backup name that names no file yet: ReplaceFileW then creates it, and
// deleting it afterwards cannot remove a file of the user's.
bool ChooseBackupName(const wchar_t* path, wchar_t* name, size_t capacity) {
  static std::atomic<unsigned> drawCount{0};
  const unsigned seed = GetTickCount() ^ (GetCurrentProcessId() * 2654435761u);
  for (int attempt = 0; attempt < kBackupNameAttempts; ++attempt) {
    unsigned n = kBackupNumberBase + (seed + 7919u * drawCount.fetch_add(1)) % kBackupNumberRange;
    FormatToBufferW(name, capacity, L"%s.%u.tmp", path, n);
    if (IsFree(name)) return true;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

}  // namespace

bool SaveFileReplacing(const wchar_t* path, const void* data, size_t count) {
  const size_t capacity = std::wcsncmp(path, L"\\\\?\\", 4) == 0 ? kLongNameCapacity : MAX_PATH;
  const size_t pathLength = std::wcslen(path);

  const DWORD attributes = GetFileAttributesW(path);
  const bool exists =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);

  // A name cut by its buffer would write one file and replace another: such
  // a path is refused before anything is written.
  static_assert(kBackupSuffixLength > kNewSuffixLength, "the backup name is the longest");
  if (pathLength + (exists ? kBackupSuffixLength : 0) >= capacity) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }

  std::vector<wchar_t> writeName(capacity, L'\0');
  FormatToBufferW(writeName.data(), capacity, L"%s%s", path, exists ? kNewSuffix : L"");

  UniqueHandle file(CreateFileW(writeName.data(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  DWORD writeError = 0;
  if (!WriteFile(file.Get(), data, static_cast<DWORD>(count), &written, nullptr)) {
    writeError = GetLastError();
  } else if (written < count) {
    writeError = ERROR_DISK_FULL;
  }
  file.Reset();

  if (!exists) {
    SetLastError(writeError);
    return writeError == 0;
  }
  if (writeError != 0) {
    // The target stays as it was; the incomplete copy is of no use.
    DeleteFileW(writeName.data());
    SetLastError(writeError);
    return false;
  }

  std::vector<wchar_t> backupName(capacity, L'\0');
  if (!ChooseBackupName(path, backupName.data(), capacity)) {
    const DWORD error = GetLastError();
    DeleteFileW(writeName.data());
    SetLastError(error);
    return false;
  }
  const BOOL replaced = ReplaceFileW(path, writeName.data(), backupName.data(),
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  // The name was free before the call, so a file under it now is the old
  // target, moved there by ReplaceFileW.
  const bool backupMade = GetFileAttributesW(backupName.data()) != INVALID_FILE_ATTRIBUTES;
  if (replaced) {
    if (backupMade) DeleteFileW(backupName.data());
    SetLastError(0);
    return true;
  }

  const BOOL copied = CopyFileW(writeName.data(), path, FALSE);
  const DWORD copyError = copied ? 0 : GetLastError();
  DeleteFileW(writeName.data());
  // Without the copy the backup may hold the only copy of the old content.
  if (copied && backupMade) DeleteFileW(backupName.data());
  SetLastError(copyError);
  return copied != FALSE;
}

std::wstring GetPreferredUILanguageInfo(LCTYPE type) {
  ULONG languageCount = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &languageCount, nullptr, &size) ||
      size == 0) {
    return std::wstring();
  }
  std::vector<wchar_t> languages(size, L'\0');
  wchar_t info[32] = {};
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &languageCount, languages.data(), &size) &&
      languages[0] != L'\0') {
    if (!GetLocaleInfoEx(languages.data(), type, info, 31)) info[0] = L'\0';
  }
  return std::wstring(info);
}

bool MutexExists(const std::wstring& name) {
  return UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())).IsValid();
}

std::wstring GetUniversalName(const wchar_t* path) {
  // 65,536 bytes, aligned for the structure at its start; the call fills
  // what it answers, so the block is not cleared first.
  std::unique_ptr<uint64_t[]> buffer(new uint64_t[65536 / sizeof(uint64_t)]);
  DWORD size = 65536;
  if (WNetGetUniversalNameW(path, UNIVERSAL_NAME_INFO_LEVEL, buffer.get(), &size) == NO_ERROR) {
    auto* info = reinterpret_cast<UNIVERSAL_NAME_INFOW*>(buffer.get());
    if (info->lpUniversalName) return std::wstring(info->lpUniversalName);
  }
  return std::wstring(path);
}
