// Finding the sync folder a path lies in. The sync engine marks the root of
// every folder it synchronises with a file ".sync\ID"; these functions only
// look for it and never write.
#pragma once

#include <string>

// True when folder + "\.sync\ID" exists and is not a directory.
bool IsSyncFolderRoot(const std::wstring& folder);

// The outermost folder on the path (the path itself included) that is a sync
// root; empty when there is none or when the path lies inside that root's
// ".sync" folder. A UNC path is searched from its share down: the server and
// the bare "\\" are never asked for a ".sync" folder.
std::wstring FindSyncFolderRoot(const std::wstring& path);
