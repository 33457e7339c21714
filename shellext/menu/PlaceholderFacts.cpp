#include "shellext/menu/PlaceholderFacts.h"

#include <windows.h>
#include <shlwapi.h>

#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/SyncFolderRoot.h"

namespace {

// Appended to a folder placeholder's base name: its own key and, with the
// directory attribute, the shell's folder icon.
constexpr wchar_t kFolderSuffix[] = L".qms2fldr";

}  // namespace

PlaceholderFacts::PlaceholderFacts(const std::wstring& path)
    : status_(ReadItemSyncStatus(path)),
      // The name without the placeholder's own extension is the real file's.
      base_(path, 0, PathFindExtensionW(path.c_str()) - path.c_str()) {
  if (status_.isFolder) base_ += kFolderSuffix;
}

bool PlaceholderFacts::IsSelectiveFolder() {
  if (!folderKnown_) {
    // A failed read leaves the defaults: no selective sync.
    FolderTypeInfo record;
    ReadFolderType(FindSyncFolderRoot(base_), record);
    selective_ = record.mode;
    folderKnown_ = true;
  }
  return selective_;
}
