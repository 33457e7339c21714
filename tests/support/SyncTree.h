// Sync folders and placeholders on disk, as the engine leaves them, for the
// tests that drive the built DLL over a scratch tree.
#pragma once

#include <string>

#include "tests/support/ScratchFolder.h"

namespace synctree {

// A sync root at folder: ".sync\ID", the folder-type record given, and an
// ordinary file "f.txt".
inline bool MakeRoot(const std::wstring& folder, const std::string& record) {
  return ScratchFolder::WriteBytes(folder + L"\\.sync\\ID", "id") &&
         ScratchFolder::WriteBytes(folder + L"\\.sync\\FolderType", record) &&
         ScratchFolder::WriteBytes(folder + L"\\f.txt", "content");
}

// An empty placeholder file at path whose status stream holds progress
// (-1: no transfer) for a file.
inline bool MakePlaceholder(const std::wstring& path, int progress) {
  return ScratchFolder::WriteBytes(path, "") &&
         ScratchFolder::WriteBytes(
             path + L":com.talvero.Vove",
             "d10:qms_statusi" + std::to_string(progress) + "e8:qms_typei1ee");
}

}  // namespace synctree
