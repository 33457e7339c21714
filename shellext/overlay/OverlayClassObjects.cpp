// overlayext's COM entry: the class factories of its three overlays.
#include <windows.h>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/ClassId.h"
#include "shellext/common/DllEntry.h"
#include "shellext/overlay/ShellDoneOverlayIcon.h"
#include "shellext/overlay/ShellROFolderOverlayIcon.h"
#include "shellext/overlay/ShellRWFolderOverlayIcon.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  InitializeModuleOnFirstCall();
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualCLSID(rclsid, MakeClassId(ClassIdIndex::RWFolderOverlay))) {
    return CreateClassFactory<ShellRWFolderOverlayIcon>(riid, ppv);
  }
  if (IsEqualCLSID(rclsid, MakeClassId(ClassIdIndex::ROFolderOverlay))) {
    return CreateClassFactory<ShellROFolderOverlayIcon>(riid, ppv);
  }
  if (IsEqualCLSID(rclsid, MakeClassId(ClassIdIndex::DoneOverlay))) {
    return CreateClassFactory<ShellDoneOverlayIcon>(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
