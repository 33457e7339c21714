// A menu read back item by item, as the user would see it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct MenuEntry {
  UINT id;
  bool greyed;
  HBITMAP bitmap;
  std::wstring text;
};

// Every item of the menu in order; an item that cannot be read shows as id 0
// with the text "<unreadable>", so that no comparison passes over it.
inline std::vector<MenuEntry> ReadMenu(HMENU menu) {
  std::vector<MenuEntry> entries;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_BITMAP | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 512;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
      entries.push_back({0, false, nullptr, L"<unreadable>"});
      continue;
    }
    entries.push_back({info.wID, (info.fState & MFS_GRAYED) != 0, info.hbmpItem, text});
  }
  return entries;
}
