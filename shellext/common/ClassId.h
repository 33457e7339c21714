// The family of the product's seven COM class identifiers. The last three
// numbers of each identifier are the product version, so a new version gets
// new identifiers and old and new DLLs can be registered side by side.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class ClassIdIndex : uint8_t {
  ContextMenuUser = 0,     // ShellContextMenu, per-user registration
  FileIconUser = 1,        // ShellFileIcon, per-user registration
  RWFolderOverlay = 2,     // ShellRWFolderOverlayIcon
  ROFolderOverlay = 3,     // ShellROFolderOverlayIcon
  DoneOverlay = 4,         // ShellDoneOverlayIcon
  ContextMenuMachine = 5,  // ShellContextMenu, machine-wide (service) registration
  FileIconMachine = 6,     // ShellFileIcon, machine-wide (service) registration
};

constexpr size_t kClassIdCount = 7;

// "{6B2E0D%02X-A7C4-%04X-%02X%02X-3E81F5096B2D}" of the index and the version:
// index 0 gives {6B2E0D00-A7C4-0002-0702-3E81F5096B2D}.
std::wstring MakeClassIdString(uint8_t index);

// The same identifier as a GUID, for comparing the class asked of
// DllGetClassObject.
GUID MakeClassId(uint8_t index);

// The seven texts, indexed by ClassIdIndex; built at load.
extern const std::wstring ClassIdStrings[kClassIdCount];

inline const std::wstring& ClassIdString(ClassIdIndex index) {
  return ClassIdStrings[static_cast<size_t>(index)];
}
inline GUID MakeClassId(ClassIdIndex index) { return MakeClassId(static_cast<uint8_t>(index)); }
