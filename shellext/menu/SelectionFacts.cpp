#include "shellext/menu/SelectionFacts.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdint>

#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/ItemSyncStatus.h"
#include "shellext/common/SyncFolderRoot.h"
#include "sync/util/utilexternal.h"

namespace {

// Reads the record of the first path's sync folder into facts; false when
// the path lies in no sync folder or the rest of the selection need not be
// looked at.
bool EvaluateSyncFolder(const std::wstring& path, bool isFolder, SelectionFacts* facts) {
  const std::wstring root = FindSyncFolderRoot(path);
  if (root.empty()) return false;
  facts->inSyncFolder = true;
  // A selected root nested inside an outer one is judged by its own record
  // (the search stopped at the outer one without asking the path itself).
  // Only a folder can hold a ".sync" folder.
  const bool ownRoot = root == path || (isFolder && IsSyncFolderRoot(path));
  const std::wstring& recordFolder = ownRoot ? path : root;
  FolderTypeInfo info;
  // An unreadable record leaves the defaults: mode off.
  ReadFolderType(recordFolder, info);
  facts->isSelectiveFolder = info.mode;
  facts->isReadWrite = info.type == kFolderTypeReadWrite;
  facts->removeFromAllDisabled = info.disableRemoveFromAllDevices;
  facts->isOwner = info.owner.empty() || info.owner == GetCurrentUserName();
  return facts->isSelectiveFolder && facts->isOwner;
}

void AddKind(const std::wstring& path, SelectionFacts* facts) {
  const wchar_t* extension = PathFindExtensionW(path.c_str());
  if (CompareStringOrdinal(extension, -1, L".tvls", -1, TRUE) != CSTR_EQUAL) {
    facts->hasOrdinaryItem = true;
    return;
  }
  // -1 (no transfer) is above 100 as an unsigned number.
  const uint32_t progress = static_cast<uint32_t>(ReadItemSyncStatus(path).progress);
  if (progress > 100) {
    facts->hasIdlePlaceholder = true;
  } else {
    facts->hasReceivingPlaceholder = true;
  }
}

}  // namespace

SelectionFacts ClassifySelection(const std::vector<std::wstring>& paths) {
  SelectionFacts facts;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& path = paths[i];
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder) facts.anyDirectory = true;
    if (i == 0 && !EvaluateSyncFolder(path, isFolder, &facts)) break;
    AddKind(path, &facts);
  }
  return facts;
}
