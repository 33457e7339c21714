// The five items of the context menu: their command offsets, bitmaps and
// labels. The command offsets are fixed when the DLL is loaded; the labels
// are filled by the first handler object of the process (MenuSetup.h).
#pragma once

#include <cstdint>
#include <string>

#include "shellext/menu/MenuAction.h"

struct MenuItem {
  int32_t commandId = 0;                  // offset from idCmdFirst (1 to 5), set at load
  int32_t bitmapIndex = 0;                // into ShellContextMenu::bitmaps
  int32_t stringIndex = 0;                // into LocalizedStrings
  MenuAction action = MenuAction::Share;  // what InvokeCommand sends for it
  std::string utf8Text;                   // the label in UTF-8; empty until the set-up
  std::wstring text;                      // the label; empty until the set-up

  // Fills text from LocalizedStrings[stringIndex] (up to its first NUL) and
  // utf8Text from that.
  void LoadText();
};

// The next command offset to hand out: 1 at load, 6 once the five records
// below are initialised. QueryContextMenu reports it as the offsets used.
extern int32_t NextMenuCommandId;

// In the order of their load-time initialisers, which is the order of their
// command offsets and of insertion into the menu.
extern MenuItem ShareItem;                 // 1, "Share with %APPNAME%"
extern MenuItem SyncToThisDeviceItem;      // 2, "Vove to this device"
extern MenuItem CancelReceivingItem;       // 3, "Cancel receiving"
extern MenuItem RemoveFromThisDeviceItem;  // 4, "Remove from this device"
extern MenuItem RemoveFromAllDevicesItem;  // 5, "Remove from all devices"

constexpr int kMenuItemCount = 5;
// The five records in command order.
extern MenuItem* const MenuItems[kMenuItemCount];
