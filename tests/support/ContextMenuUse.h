// What Explorer does with the built menuext's context menu for a selection,
// for the tests that free the DLL after it or count what it leaves behind.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/DropDataObject.h"
#include "tests/support/ServerExports.h"

namespace contextmenuuse {

// The handler made through module's class factory (the per-user class 0),
// initialised with files, its items put in a new popup menu (which check,
// when given, looks at) and, when share is set, "Share" chosen; then the
// menu destroyed and every object released. The result of the last call
// made; E_FAIL when check refused the menu.
inline HRESULT UseContextMenu(HMODULE module, const std::vector<std::wstring>& files, bool share,
                              const std::function<bool(HMENU)>& check = nullptr) {
  IContextMenu* menu = serverdll::CreateThrough<IContextMenu>(module, 0, IID_IContextMenu);
  if (!menu) return E_FAIL;
  IShellExtInit* init = nullptr;
  HRESULT result = menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
  if (SUCCEEDED(result)) {
    auto* selection = new DropDataObject(files);
    result = init->Initialize(nullptr, selection, nullptr);
    selection->Release();
    init->Release();
  }
  HMENU popup = CreatePopupMenu();
  if (SUCCEEDED(result)) result = menu->QueryContextMenu(popup, 0, 100, 0x7FFF, CMF_NORMAL);
  if (SUCCEEDED(result) && check && !check(popup)) result = E_FAIL;
  if (SUCCEEDED(result) && share) {
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = MAKEINTRESOURCEA(1);
    info.nShow = SW_SHOWNORMAL;
    result = menu->InvokeCommand(&info);
  }
  DestroyMenu(popup);
  menu->Release();
  return result;
}

}  // namespace contextmenuuse
