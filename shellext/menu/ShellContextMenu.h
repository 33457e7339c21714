// The Explorer context-menu handler: Explorer makes one object per context
// menu, hands it the selection (IShellExtInit::Initialize), has it add its
// items (QueryContextMenu), asks for their help texts and, when the user
// picks one, has it carry the command out (InvokeCommand), which sends it to
// the desktop application on a worker thread. Apartment-threaded: each
// object is used on the thread that made it.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shellext/common/ComRef.h"
#include "shellext/common/RefCounter.h"
#include "shellext/menu/GdiplusSession.h"
#include "shellext/menu/MenuPlan.h"
#include "sync/util/GdiOwners.h"

class ShellContextMenu : public IContextMenu, public IShellExtInit, public RefCounter {
 public:
  // Starts GDI+, makes the four bitmaps, runs the first-use set-up (texts
  // and labels) once per process and, while it is not known, determines the
  // install scope.
  ShellContextMenu();
  ~ShellContextMenu() override;

  // IUnknown. IUnknown and IShellExtInit give the IShellExtInit pointer (the
  // object's identity), IContextMenu the IContextMenu one.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

  // IShellExtInit: keeps the data object (replacing one held before);
  // always S_OK.
  STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* dataObject, HKEY progId) override;

  // IContextMenu. QueryContextMenu inserts the items the selection allows
  // at indexMenu with ids idCmdFirst + their command offsets, only those
  // whose id does not pass idCmdLast; it returns the success code counting
  // the offsets 0 to 5 that fit the range, or E_NOTIMPL (nothing inserted)
  // for CMF_VERBSONLY, a selection that cannot be read, or no pipe while the
  // installation is not per-user.
  STDMETHODIMP QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                UINT flags) override;
  // Carries out the item of the offset pici->lpVerb when the last
  // QueryContextMenu inserted it enabled, for the paths that call read; the
  // worker gets them as they are and does everything that may wait (the
  // network's universal names, the pipe). E_INVALIDARG (nothing sent) for
  // any other verb, a verb given as text, a null pici; a failure when the
  // sender cannot be started.
  STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* pici) override;
  // The help text of an item (its label): GCS_HELPTEXTA in UTF-8, cut at a
  // character boundary to fit cchMax, GCS_HELPTEXTW in UTF-16; E_INVALIDARG
  // for another type, an unknown id or no buffer.
  STDMETHODIMP GetCommandString(UINT_PTR idCmd, UINT type, UINT* reserved, CHAR* name,
                                UINT cchMax) override;

  // Gives the item at position the bitmap bitmapIndex (nothing when there is
  // no such bitmap) and the menu one column for checks and bitmaps.
  void SetItemBitmap(HMENU menu, UINT position, uint32_t bitmapIndex);

  // The selected paths that the last QueryContextMenu read, in selection
  // order and at their full length; shared with the sender thread, which
  // may outlive the object, and never changed once read.
  std::shared_ptr<const std::vector<std::wstring>> SelectedPaths() const { return paths_; }

 private:
  // Reads the selection from the data object: a CF_HDROP list in global
  // memory, read once and within its block. False, with a line that says
  // why, for no data object, a failed GetData or a medium without a handle
  // (logged as a failed GetData), a medium of another type, and a block that
  // does not hold a well-formed list.
  bool TakeSelection();
  // Inserts the planned items that fit the range; an item counts as offered
  // only when its insertion succeeded.
  void InsertItems(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                   const MenuPlan& plan);

  GdiplusUser gdiplus_;
  ComRef<IDataObject> dataObject_;
  std::shared_ptr<const std::vector<std::wstring>> paths_;
  std::vector<UniqueBitmap> bitmaps_;
  // Bit n: offset n was inserted enabled by the last QueryContextMenu.
  uint32_t enabledOffsets_ = 0;
};

// Starts the sender thread with action and the menu's selection; the thread
// builds the messages (paths that UTF-8 cannot carry are not sent) and
// delivers them. S_OK, also when no pipe exists while the installation is
// not per-user (nothing is sent then); E_FAIL when the thread cannot be
// started.
HRESULT SendMenuCommand(ShellContextMenu& menu, MenuAction action);
