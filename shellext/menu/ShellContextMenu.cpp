#include "shellext/menu/ShellContextMenu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "shellext/common/Logger.h"
#include "shellext/menu/CommandPipe.h"
#include "shellext/menu/CommandQueue.h"
#include "shellext/menu/CommandSender.h"
#include "shellext/menu/DropFileList.h"
#include "shellext/menu/InstallScope.h"
#include "shellext/menu/MenuBitmaps.h"
#include "shellext/menu/MenuSetup.h"
#include "shellext/menu/SharingSwitch.h"
#include "shellext/menu/StorageMedium.h"

namespace {

// One more than the highest command offset: QueryContextMenu reserves
// offsets 0 to 5 (0 is never used).
constexpr UINT kOffsetsUsed = 6;

// The selection's format: a list of file names in global memory.
FORMATETC DropFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

ShellContextMenu::ShellContextMenu() {
  bitmaps_ = LoadMenuBitmaps();
  RunMenuSetupOnce();
  UpdateInstallScope();
}

ShellContextMenu::~ShellContextMenu() = default;

STDMETHODIMP ShellContextMenu::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellExtInit)) {
    *ppv = static_cast<IShellExtInit*>(this);
  } else if (IsEqualIID(riid, IID_IContextMenu)) {
    *ppv = static_cast<IContextMenu*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP ShellContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* selection, HKEY) {
  if (selection) selection->AddRef();
  dataObject_.Reset(selection);
  return S_OK;
}

bool ShellContextMenu::TakeSelection() {
  paths_.reset();
  // Without a data object there is no selection to read, as when the data
  // object has none.
  FORMATETC format = DropFormat();
  StorageMedium medium;
  const HRESULT result = dataObject_ ? medium.GetFrom(dataObject_.Get(), &format) : E_UNEXPECTED;
  const bool hasHandle = medium.Get().hGlobal != nullptr;
  if (FAILED(result) || !hasHandle) {
    Log(L"Context menu: GetData failed (%lx); mh : %d", static_cast<unsigned long>(result),
        hasHandle ? 1 : 0);
    return false;
  }
  // Only global memory holds a file list: the handle of any other medium
  // type shares the union with hGlobal and would be read as one.
  if (medium.Get().tymed != TYMED_HGLOBAL) {
    Log(L"Context menu: the selection is not a file list (medium type %lu)",
        static_cast<unsigned long>(medium.Get().tymed));
    return false;
  }
  // The block comes from another component: its list is read once and
  // within it.
  auto paths = std::make_shared<std::vector<std::wstring>>();
  if (!ReadDropFiles(medium.Get().hGlobal, paths.get())) {
    Log(L"Context menu: the selection's file list is malformed");
    return false;
  }
  paths_ = std::move(paths);
  return true;
}

void ShellContextMenu::SetItemBitmap(HMENU menu, UINT position, uint32_t bitmapIndex) {
  if (bitmapIndex >= bitmaps_.size()) return;
  MENUITEMINFOW item = {};
  item.cbSize = sizeof(item);
  item.fMask = MIIM_BITMAP;
  item.hbmpItem = bitmaps_[bitmapIndex].get();
  SetMenuItemInfoW(menu, position, TRUE, &item);
  // One column for check marks and bitmaps across the whole menu.
  MENUINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIM_STYLE;
  info.dwStyle = MNS_CHECKORBMP;
  SetMenuInfo(menu, &info);
}

void ShellContextMenu::InsertItems(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                   const MenuPlan& plan) {
  if (!plan.shareWanted) Log(L"File sharing is disabled");
  UINT position = indexMenu;
  for (const PlannedItem& planned : plan.items) {
    const UINT id = idCmdFirst + static_cast<UINT>(planned.item->commandId);
    // Ids past idCmdLast belong to other handlers: a collision would run
    // this command for theirs.
    if (id < idCmdFirst || id > idCmdLast) continue;
    const UINT flags = MF_BYPOSITION | MF_STRING | (planned.greyed ? MF_GRAYED : 0);
    // An item the menu did not take is not offered: its offset must not run
    // a command the user never saw.
    if (!InsertMenuW(menu, position, flags, id, planned.item->text.c_str())) continue;
    SetItemBitmap(menu, position, static_cast<uint32_t>(planned.item->bitmapIndex));
    Log(L"%s", planned.logText);
    if (!planned.greyed) enabledOffsets_ |= 1u << planned.item->commandId;
    ++position;
  }
}

STDMETHODIMP ShellContextMenu::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst,
                                                UINT idCmdLast, UINT flags) {
  try {
    Log(L"Called context menu");
    enabledOffsets_ = 0;
    if (flags & CMF_VERBSONLY) {
      Log(L"Skip shortcut target");
      return E_NOTIMPL;
    }
    if (!TakeSelection()) return E_NOTIMPL;
    if (GetCommandPipeName(InstallScope).empty() && InstallScope != kScopePerUser) {
      Log(L"Context menu: menu will not be shown. No pipe and scope isn't USER");
      return E_NOTIMPL;
    }
    const SelectionFacts facts = ClassifySelection(*paths_);
    const MenuPlan plan = PlanMenu(facts, IsShareItemWanted());
    InsertItems(menu, indexMenu, idCmdFirst, idCmdLast, plan);
    // After the share item's line, where the sync items would have stood.
    if (!plan.syncItemsAllowed) {
      Log(L"Selective Vove: inSyncFolder(%d) isSelectiveFolder(%d) isOwner(%d)",
          facts.inSyncFolder ? 1 : 0, facts.isSelectiveFolder ? 1 : 0, facts.isOwner ? 1 : 0);
    }
    Log(L"End of menu handler");
    // Only the offsets that fit the range are counted as used. The range's
    // size is not computed itself: 0 to UINT_MAX would overflow it to none.
    const UINT used =
        idCmdLast < idCmdFirst ? 0 : std::min(kOffsetsUsed - 1, idCmdLast - idCmdFirst) + 1;
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, used);
  } catch (const std::bad_alloc&) {
    enabledOffsets_ = 0;
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP ShellContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* pici) {
  if (!pici) return E_INVALIDARG;
  // A verb given as text never matches: only command offsets are known.
  const UINT_PTR verb = reinterpret_cast<UINT_PTR>(pici->lpVerb);
  for (const MenuItem* item : MenuItems) {
    if (verb != static_cast<UINT_PTR>(item->commandId)) continue;
    // Only what the last QueryContextMenu offered enabled may run: a greyed
    // or missing item is not reachable by its offset.
    if (!(enabledOffsets_ & (1u << item->commandId))) return E_INVALIDARG;
    try {
      return SendMenuCommand(*this, item->action);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return E_INVALIDARG;
}

namespace {

// The five labels as the first call finds them (the set-up has run before
// any handler exists), kept for the process.
const std::array<MenuItem, kMenuItemCount>& HelpTextItems() {
  static const std::array<MenuItem, kMenuItemCount> items = {
      *MenuItems[0], *MenuItems[1], *MenuItems[2], *MenuItems[3], *MenuItems[4]};
  return items;
}

// The UTF-8 label cut to fit capacity bytes with its NUL, never inside a
// character.
void CopyUtf8(const std::string& text, char* target, UINT capacity) {
  size_t length = std::min<size_t>(text.size(), capacity - 1);
  if (length < text.size()) {
    // A continuation byte (10xxxxxx) at the cut belongs to a character
    // begun before it.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

}  // namespace

STDMETHODIMP ShellContextMenu::GetCommandString(UINT_PTR idCmd, UINT type, UINT*, CHAR* name,
                                                UINT cchMax) {
  if (!name || cchMax == 0) return E_INVALIDARG;
  if (type != GCS_HELPTEXTA && type != GCS_HELPTEXTW) return E_INVALIDARG;
  try {
    for (const MenuItem& item : HelpTextItems()) {
      if (idCmd != static_cast<UINT_PTR>(item.commandId)) continue;
      if (type == GCS_HELPTEXTA) {
        CopyUtf8(item.utf8Text, name, cchMax);
      } else {
        lstrcpynW(reinterpret_cast<LPWSTR>(name), item.text.c_str(), static_cast<int>(cchMax));
      }
      return S_OK;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return E_INVALIDARG;
}

HRESULT SendMenuCommand(ShellContextMenu& menu, MenuAction action) {
  const std::wstring name = GetCommandPipeName(InstallScope);
  // The service or an undetermined installation is not started from here.
  if (name.empty() && InstallScope != kScopePerUser) return S_OK;
  std::shared_ptr<const std::vector<std::wstring>> paths = menu.SelectedPaths();
  if (!paths) paths = std::make_shared<const std::vector<std::wstring>>();
  if (!StartCommandSender(name, action, std::move(paths))) {
    Log(L"Context menu: the command could not be started");
    return E_FAIL;
  }
  return S_OK;
}
