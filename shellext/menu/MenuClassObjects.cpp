// menuext's COM entry: the class factories of its two handlers, each under
// its per-user and its machine-wide identifier whatever the registry root.
#include <windows.h>

#include <iterator>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/ClassObjectTable.h"
#include "shellext/menu/ShellContextMenu.h"
#include "shellext/menu/ShellFileIcon.h"

namespace {

const ClassObjectEntry kMenuClasses[] = {
    {ClassIdIndex::ContextMenuUser, CreateClassFactory<ShellContextMenu>},
    {ClassIdIndex::ContextMenuMachine, CreateClassFactory<ShellContextMenu>},
    {ClassIdIndex::FileIconUser, CreateClassFactory<ShellFileIcon>},
    {ClassIdIndex::FileIconMachine, CreateClassFactory<ShellFileIcon>},
};

const ClassObjectTable kMenuClassObjects = {L"\\ShellExtCM.log", kMenuClasses,
                                            std::size(kMenuClasses)};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return GetClassObject(kMenuClassObjects, rclsid, riid, ppv);
}
