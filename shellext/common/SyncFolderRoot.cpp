#include "shellext/common/SyncFolderRoot.h"

#include <windows.h>

#include "sync/fs/util/PathVector.h"

bool IsSyncFolderRoot(const std::wstring& folder) {
  DWORD attributes = GetFileAttributesW((folder + L"\\.sync\\ID").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FindSyncFolderRoot(const std::wstring& path) {
  PathVector components(path, L'\\');
  const size_t count = components.size();
  // The tokens of a UNC path start with "\" (or "\\?\UNC") and the server:
  // their prefixes name the network itself and a server, and asking them for
  // "\.sync\ID" is a network lookup of a server or share named ".sync" for
  // every item Explorer shows. The search starts at the share.
  const size_t first = components.IsUnc() ? 3 : 1;
  for (size_t i = first; i <= count; ++i) {
    std::wstring prefix = components.ToString(L'\\', i);
    if (!IsSyncFolderRoot(prefix)) continue;
    // The engine's own marker folder belongs to no sync folder.
    if (i < count && components[i] == L".sync") return std::wstring();
    return prefix;
  }
  return std::wstring();
}
