// The read-only badge on the root folders of read-only sync folders.
#pragma once

#include "shellext/common/FolderTypeInfo.h"
#include "shellext/overlay/IconOverlayBase.h"

class ShellROFolderOverlayIcon : public IconOverlayBase {
 public:
  // "ro.ico", the DLL's icon index 2; roots of type 1 (read-only).
  ShellROFolderOverlayIcon() : IconOverlayBase(kReadOnlyOverlayIcon, kFolderTypeReadOnly) {}
};
