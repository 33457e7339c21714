// The four bitmaps of the menu items, at the menu's check-mark size: an icon
// file beside the DLL where one exists, else the DLL's own icon group.
// GDI+ must be running (AcquireGdiplus).
#pragma once

#include <windows.h>

#include <vector>

#include "sync/util/GdiOwners.h"

constexpr int kMenuBitmapCount = 4;

// Indexed by MenuItem::bitmapIndex: "menu_sync.ico" (110), "menu_remove.ico"
// (108), "menu_destroy.ico" (109), "menu_stop.ico" (107, shown by no item).
extern const wchar_t* const MenuBitmapFileNames[kMenuBitmapCount];
extern const int MenuBitmapResourceIds[kMenuBitmapCount];

// The module that holds this code (the DLL, or the program it is linked
// into), its reference count unchanged; null when it cannot be found.
HMODULE GetThisModuleHandle();

// Four bitmaps of GetSystemMetrics(SM_CXMENUCHECK) by SM_CYMENUCHECK pixels,
// 32-bit with alpha. An entry is null when its icon cannot be loaded or
// converted; all four are null without the module handle.
std::vector<UniqueBitmap> LoadMenuBitmaps();
