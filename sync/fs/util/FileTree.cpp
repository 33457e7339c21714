#include "sync/fs/util/FileTree.h"

#include <windows.h>

#include <climits>
#include <cwchar>
#include <utility>
#include <vector>

#include "sync/core/StdAfx.h"
#include "sync/fs/util/PathVector.h"
#include "sync/util/UniqueHandle.h"
#include "sync/util/string/strfmt.h"

bool DeleteFileClearingReadOnly(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return DeleteFileW(path.c_str()) != FALSE;
}

namespace {

bool IsDotOrDotDot(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// A folder being listed: its path and its open search (none when it could
// not be listed).
struct Level {
  std::wstring path;
  UniqueFindHandle search;
};

}  // namespace

bool IsFolderLink(DWORD attributes, DWORD reparseTag) {
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  return reparseTag == IO_REPARSE_TAG_MOUNT_POINT || reparseTag == IO_REPARSE_TAG_SYMLINK ||
         reparseTag == 0;
}

namespace {

// The folder itself: its directory entry carries the reparse tag; a root
// ("C:\") has none and only its attributes count.
bool IsLinkItself(const std::wstring& folderPath) {
  const DWORD attributes = GetFileAttributesW(folderPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileExW(folderPath.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0));
  return IsFolderLink(attributes, find ? found.dwReserved0 : 0);
}

}  // namespace

bool DeleteDirectoryTree(const std::wstring& folderPath) {
  // The folder itself a link: its target is not part of the tree.
  if (IsLinkItself(folderPath)) return RemoveDirectoryW(folderPath.c_str()) != FALSE;

  // Depth first with an explicit stack of open searches instead of
  // recursion: a tree as deep as a long path allows must not exhaust the
  // calling thread's stack.
  std::vector<Level> levels;
  WIN32_FIND_DATAW entry;
  auto enter = [&levels, &entry](const std::wstring& folder) {
    UniqueFindHandle search(FindFirstFileW(FormatW(L"%s\\*.*", folder.c_str()).c_str(), &entry));
    const bool listed = search.IsValid();
    levels.push_back({folder, std::move(search)});
    return listed;
  };

  bool haveEntry = enter(folderPath);
  for (;;) {
    if (!haveEntry) {
      // The folder on top is listed: close it, remove it, go on with its
      // parent's next entry.
      Level done = std::move(levels.back());
      levels.pop_back();
      done.search.Reset();
      const BOOL removed = RemoveDirectoryW(done.path.c_str());
      if (levels.empty()) return removed != FALSE;
      haveEntry = FindNextFileW(levels.back().search.Get(), &entry) != FALSE;
      continue;
    }
    const std::wstring name = FormatW(L"%s\\%s", levels.back().path.c_str(), entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!IsDotOrDotDot(entry.cFileName)) {
        if (IsFolderLink(entry.dwFileAttributes, entry.dwReserved0)) {
          // A junction or folder link: RemoveDirectoryW takes the link
          // away and leaves its target alone.
          RemoveDirectoryW(name.c_str());
        } else {
          haveEntry = enter(name);
          continue;
        }
      }
    } else {
      DeleteFileClearingReadOnly(name);
    }
    haveEntry = FindNextFileW(levels.back().search.Get(), &entry) != FALSE;
  }
}

namespace {

// Position just after the second '\' at or after from; npos when the text
// ends before it.
size_t AfterSecondSeparator(const std::wstring& text, size_t from) {
  const size_t first = text.find(L'\\', from);
  if (first == std::wstring::npos) return std::wstring::npos;
  const size_t second = text.find(L'\\', first + 1);
  if (second == std::wstring::npos) return std::wstring::npos;
  return second + 1;
}

}  // namespace

bool CreateDirectories(const std::wstring& path) {
  if (IsCloudPath(path)) return true;

  // The path as C text, up to its first NUL.
  const std::wstring text(path.c_str());
  if (text.size() > static_cast<size_t>(INT_MAX)) FatalAssert("sync\\util\\utilexternal", 319);
  const size_t length = text.size();
  std::vector<wchar_t> copy(text.c_str(), text.c_str() + length + 1);

  // Skip the root, which is never created. Every position stays within the
  // copy: at most its terminator.
  size_t position = 0;
  if (text.compare(0, 8, L"\\\\?\\UNC\\") == 0 && length > 8) {
    position = AfterSecondSeparator(text, 8);
    if (position == std::wstring::npos) return false;
  } else if (text.compare(0, 4, L"\\\\?\\") == 0) {
    position = 4;
    if (length > 5 && text[5] == L':') position = length < 7 ? length : 7;
  } else if (text.compare(0, 2, L"\\\\") == 0) {
    position = AfterSecondSeparator(text, 2);
    if (position == std::wstring::npos) return false;
  } else if (length >= 3 && text[1] == L':') {
    position = 3;
  }

  for (;;) {
    wchar_t* separator = std::wcschr(&copy[position], L'\\');
    if (!separator) return true;
    *separator = L'\0';
    const size_t at = static_cast<size_t>(separator - copy.data());
    if (!CreateDirectoryW(copy.data(), nullptr)) {
      if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
      // The last folder already there must be a folder: a file of that name
      // is no success. (One in the way higher up fails the next creation.)
      if (at + 1 == length || !std::wcschr(&copy[at + 2], L'\\')) {
        const DWORD attributes = GetFileAttributesW(copy.data());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
          SetLastError(ERROR_ALREADY_EXISTS);
          return false;
        }
      }
    }
    *separator = L'\\';
    if (at + 1 == length) return true;
    // The character right after a separator is never the next separator:
    // a doubled '\' is passed over.
    position = at + 2;
  }
}
