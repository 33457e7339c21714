// A folder link for tests of code that must not follow links: a junction
// where the platform makes them (Windows, no privilege needed), otherwise a
// Unix symbolic link made by /bin/ln (Wine, which lists one as a folder with
// FILE_ATTRIBUTE_REPARSE_POINT but cannot make junctions or Windows links).
// The link is removed when the object goes.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/WineUnix.h"

class FolderLink {
 public:
  FolderLink() = default;
  ~FolderLink() { Remove(); }
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;

  // Makes link (which must not exist) a link to the folder target (both
  // absolute). True when the platform shows it as a reparse point.
  bool Make(const std::wstring& link, const std::wstring& target) {
    link_ = link;
    if (MakeJunction(link, target)) {
      kind_ = Kind::Junction;
    } else if (wineunix::RunUnix(L"ln -s " + wineunix::ShellWord(wineunix::UnixName(target)) +
                                 L" " + wineunix::ShellWord(wineunix::UnixName(link)))) {
      kind_ = Kind::Unix;
    } else {
      return false;
    }
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  // Takes the link away, never its target. Wine's RemoveDirectoryW would
  // remove an empty target instead of a Unix link, so /bin/rm unlinks it.
  void Remove() {
    if (kind_ == Kind::Junction) {
      RemoveDirectoryW(link_.c_str());
    } else if (kind_ == Kind::Unix) {
      wineunix::RunUnix(L"rm -f " + wineunix::ShellWord(wineunix::UnixName(link_)));
    }
    kind_ = Kind::None;
  }

  bool Exists() const { return GetFileAttributesW(link_.c_str()) != INVALID_FILE_ATTRIBUTES; }

 private:
  enum class Kind { None, Junction, Unix };

  static bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (folder != INVALID_HANDLE_VALUE) {
      // REPARSE_DATA_BUFFER with a MountPointReparseBuffer: tag, data
      // length, reserved, then offsets and lengths of the substitute and
      // print names, then the names, each with its NUL.
      const std::wstring substitute = L"\\??\\" + target;
      const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
      const size_t printBytes = target.size() * sizeof(wchar_t);
      const size_t pathBytes = substituteBytes + printBytes + 2 * sizeof(wchar_t);
      std::vector<unsigned char> buffer(8 + 8 + pathBytes, 0);
      auto put16 = [&buffer](size_t at, size_t value) {
        const unsigned short word = static_cast<unsigned short>(value);
        std::memcpy(&buffer[at], &word, 2);
      };
      const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
      std::memcpy(&buffer[0], &tag, 4);
      put16(4, 8 + pathBytes);
      put16(8, 0);
      put16(10, substituteBytes);
      put16(12, substituteBytes + sizeof(wchar_t));
      put16(14, printBytes);
      std::memcpy(&buffer[16], substitute.c_str(), substituteBytes);
      std::memcpy(&buffer[16 + substituteBytes + sizeof(wchar_t)], target.c_str(), printBytes);
      DWORD returned = 0;
      made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                             static_cast<DWORD>(buffer.size()), nullptr, 0, &returned,
                             nullptr) != FALSE;
      CloseHandle(folder);
    }
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
  }

  std::wstring link_;
  Kind kind_ = Kind::None;
};
