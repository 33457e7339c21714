#include "shellext/overlay/ShellDoneOverlayIcon.h"

#include <cwchar>
#include <new>
#include <string>

#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/Logger.h"
#include "shellext/common/SyncFolderRoot.h"
#include "shellext/overlay/FileExtension.h"
#include "shellext/overlay/OverlaySwitch.h"
#include "sync/util/utilexternal.h"

namespace {

// Shorter paths name no file in a sync folder ("C:\a" has four).
constexpr size_t kMinimumPathLength = 5;

}  // namespace

STDMETHODIMP ShellDoneOverlayIcon::IsMemberOf(LPCWSTR path, DWORD attributes) {
  try {
    Log(L"ShellDoneOverlayIcon %s", path ? path : L"");
    if (!path) return S_FALSE;
    // The cheap tests first: Explorer asks about every item it shows, and
    // only ordinary files need the markers read.
    const DWORD fileAttributes = GetFileAttributesW(path);
    if (fileAttributes == INVALID_FILE_ATTRIBUTES || (fileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return S_FALSE;
    }
    if (std::wcslen(path) < kMinimumPathLength) return S_FALSE;
    if (!IsOverlayEnabled()) return S_FALSE;
    // Placeholders draw their own icon; the case must match.
    const wchar_t* extension = GetFileExtension(path);
    if (extension && std::wcscmp(extension, L"tvls") == 0) return S_FALSE;
    const std::wstring root = FindSyncFolderRoot(path);
    if (root.empty()) return S_FALSE;
    FolderTypeInfo info;
    ReadFolderType(root, info);
    if (!info.mode) return S_FALSE;
    return info.owner == GetCurrentUserName() ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return S_FALSE;
  }
}
