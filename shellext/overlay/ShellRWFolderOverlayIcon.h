// The read-write badge on the root folders of read-write sync folders.
#pragma once

#include "shellext/common/FolderTypeInfo.h"
#include "shellext/overlay/IconOverlayBase.h"

class ShellRWFolderOverlayIcon : public IconOverlayBase {
 public:
  // "rw.ico", the DLL's icon index 1; roots of type 2 (read-write).
  ShellRWFolderOverlayIcon() : IconOverlayBase(kReadWriteOverlayIcon, kFolderTypeReadWrite) {}
};
