/*
 * Defines the menu records and numbers them through one shared counter while the module's globals
 * are initialised. Their labels stay empty until LoadText copies them from the string table, so
 * that table must be filled first.
 */
#include "shellext/menu/MenuItem.h"

#include "sync/util/TextConversion.h"
#include "sync/util/string/LocalizedStrings.h"

int32_t NextMenuCommandId = 1;

namespace {

// A record whose command offset is the next one: the records below are
// initialised in their order of definition, within this one source.
MenuItem MakeItem(int32_t bitmapIndex, int32_t stringIndex, MenuAction action) {
  MenuItem item;
  item.commandId = NextMenuCommandId++;
  item.bitmapIndex = bitmapIndex;
  item.stringIndex = stringIndex;
  item.action = action;
  return item;
}

}  // namespace

// Definition order sets the numbers: ShareItem takes 1, RemoveFromAllDevicesItem takes 5, and the
// counter is left at 6. Moving or inserting a line renumbers the ones after it, and MenuItems must
// follow.
MenuItem ShareItem = MakeItem(0, 262, MenuAction::Share);
MenuItem SyncToThisDeviceItem = MakeItem(0, 263, MenuAction::SyncToThisDevice);
MenuItem CancelReceivingItem = MakeItem(0, 259, MenuAction::CancelReceiving);
MenuItem RemoveFromThisDeviceItem = MakeItem(1, 261, MenuAction::RemoveFromThisDevice);
MenuItem RemoveFromAllDevicesItem = MakeItem(2, 260, MenuAction::RemoveFromAllDevices);

MenuItem* const MenuItems[kMenuItemCount] = {&ShareItem, &SyncToThisDeviceItem,
                                             &CancelReceivingItem, &RemoveFromThisDeviceItem,
                                             &RemoveFromAllDevicesItem};

void MenuItem::LoadText() {
  const std::wstring& entry = LocalizedStrings[stringIndex];
  text.assign(entry.c_str());
  utf8Text = ToUtf8(text.c_str());
}
