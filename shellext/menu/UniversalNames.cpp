#include "shellext/menu/UniversalNames.h"

#include <windows.h>

#include "sync/util/utilexternal.h"

size_t DrivePathStart(const std::wstring& path) {
  const size_t at = path.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
  if (path.size() < at + 2 || path[at + 1] != L':') return std::wstring::npos;
  const wchar_t letter = path[at] & ~0x20;
  return letter >= L'A' && letter <= L'Z' ? at : std::wstring::npos;
}

std::wstring UniversalNames::Of(const std::wstring& path) {
  const size_t at = DrivePathStart(path);
  if (at == std::wstring::npos) return path;
  const wchar_t letter = path[at] & ~0x20;
  const int drive = letter - L'A';
  if (!known_[drive]) {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    remote_[drive] = GetDriveTypeW(root) == DRIVE_REMOTE;
    known_[drive] = true;
  }
  if (!remote_[drive]) return path;
  if (at == 0) return GetUniversalName(path.c_str());
  const std::wstring local = path.substr(at);
  const std::wstring universal = GetUniversalName(local.c_str());
  // GetUniversalName gives its argument back when there is no answer.
  return universal == local ? path : universal;
}
