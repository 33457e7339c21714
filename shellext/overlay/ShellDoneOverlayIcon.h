// The done badge on the synchronised files of selective-sync folders.
#pragma once

#include "shellext/overlay/IconOverlayBase.h"

class ShellDoneOverlayIcon : public IconOverlayBase {
 public:
  // "done.ico", the DLL's icon index 0; the folder type is never compared.
  ShellDoneOverlayIcon() : IconOverlayBase(kDoneOverlayIcon, kFolderTypeNotCompared) {}

  // S_OK for an existing file (not a placeholder, not inside ".sync") whose
  // outermost sync root has selective sync ("mode") set and is owned by the
  // current user, with the overlays on; S_FALSE otherwise.
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
};
