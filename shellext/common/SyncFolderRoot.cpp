#include "shellext/common/SyncFolderRoot.h"

#include <windows.h>

#include "sync/fs/util/PathVector.h"

namespace {

constexpr wchar_t kIdMarker[] = L"\\.sync\\ID";
constexpr size_t kIdMarkerLength = sizeof(kIdMarker) / sizeof(kIdMarker[0]) - 1;

// IsSyncFolderRoot on the text in folder, which gets the marker's name
// appended for the query and is given back as it was: the search asks every
// prefix of a path, and a copy of each would make it quadratic.
bool HasIdFile(std::wstring& folder) {
  const size_t length = folder.size();
  folder.append(kIdMarker, kIdMarkerLength);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  folder.resize(length);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsSyncFolderRoot(const std::wstring& folder) {
  std::wstring probe;
  probe.reserve(folder.size() + kIdMarkerLength);
  probe = folder;
  return HasIdFile(probe);
}

std::wstring FindSyncFolderRoot(const std::wstring& path) {
  PathVector components(path, L'\\');
  const size_t count = components.size();
  // The tokens of a UNC path start with "\" (or "\\?\UNC") and the server:
  // their prefixes name the network itself and a server, and asking them for
  // "\.sync\ID" is a network lookup of a server or share named ".sync" for
  // every item Explorer shows. The search starts at the share.
  const size_t first = components.IsUnc() ? 3 : 1;
  // Each prefix is the last one and one more component, in one buffer with
  // room for the marker's name.
  std::wstring prefix;
  prefix.reserve(path.size() + kIdMarkerLength + 1);
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) prefix += L'\\';
    prefix += components[i];
    if (i + 1 < first || !HasIdFile(prefix)) continue;
    // The engine's own marker folder belongs to no sync folder.
    if (i + 1 < count && components[i + 1] == L".sync") return std::wstring();
    return prefix;
  }
  return std::wstring();
}
