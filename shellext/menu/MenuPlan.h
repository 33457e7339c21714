// The context menu's decision as data: which of the five items a selection
// gets, in insertion order, and which are greyed. QueryContextMenu renders
// it into the HMENU.
#pragma once

#include <vector>

#include "shellext/menu/MenuItem.h"
#include "shellext/menu/SelectionFacts.h"

struct PlannedItem {
  const MenuItem* item;
  bool greyed;
  const wchar_t* logText;  // logged when the item is inserted
};

struct MenuPlan {
  bool shareWanted = true;        // else "File sharing is disabled" is logged
  bool syncItemsAllowed = false;  // else the "Selective Vove" line is logged
  std::vector<PlannedItem> items;
};

// The share item follows the switch alone. The sync items need
// facts.SyncItemsAllowed(): "Vove to this device" for folders and idle
// placeholders, "Cancel receiving" for receiving placeholders, "Remove from
// this device" for folders and ordinary items, "Remove from all devices"
// unless the record disables it, greyed unless the folder is read-write and
// nothing is being received.
MenuPlan PlanMenu(const SelectionFacts& facts, bool shareWanted);
