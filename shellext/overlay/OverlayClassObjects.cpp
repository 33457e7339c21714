// overlayext's COM entry: the class factories of its three overlays.
#include <windows.h>

#include <iterator>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/ClassObjectTable.h"
#include "shellext/overlay/ShellDoneOverlayIcon.h"
#include "shellext/overlay/ShellROFolderOverlayIcon.h"
#include "shellext/overlay/ShellRWFolderOverlayIcon.h"

namespace {

const ClassObjectEntry kOverlayClasses[] = {
    {ClassIdIndex::RWFolderOverlay, CreateClassFactory<ShellRWFolderOverlayIcon>},
    {ClassIdIndex::ROFolderOverlay, CreateClassFactory<ShellROFolderOverlayIcon>},
    {ClassIdIndex::DoneOverlay, CreateClassFactory<ShellDoneOverlayIcon>},
};

// overlayext's diagnostic log, beside menuext's in the same folder.
const ClassObjectTable kOverlayClassObjects = {L"\\ShellExtIO.log", kOverlayClasses,
                                               std::size(kOverlayClasses)};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return GetClassObject(kOverlayClassObjects, rclsid, riid, ppv);
}
