/*
 * Turns the selection's facts into an ordered list of items without touching a menu, so the order
 * of the push_back calls is the menu order.
 */
#include "shellext/menu/MenuPlan.h"

MenuPlan PlanMenu(const SelectionFacts& facts, bool shareWanted) {
  MenuPlan plan;
  plan.shareWanted = shareWanted;
  plan.syncItemsAllowed = facts.SyncItemsAllowed();
  if (shareWanted) plan.items.push_back({&ShareItem, false, L"Added menu item - share with sync"});
  if (!plan.syncItemsAllowed) return plan;
  // A folder satisfies this test and the removal test below, so one folder in an allowed selection
  // gets both items, whatever placeholders it holds.
  if (facts.anyDirectory || facts.hasIdlePlaceholder) {
    plan.items.push_back({&SyncToThisDeviceItem, false, L"Added menu item - download"});
  }
  if (facts.hasReceivingPlaceholder) {
    plan.items.push_back({&CancelReceivingItem, false, L"Added menu item - cancel downloading"});
  }
  if (facts.anyDirectory || facts.hasOrdinaryItem) {
    plan.items.push_back({&RemoveFromThisDeviceItem, false, L"Added menu item - remove from this"});
  }
  if (!facts.removeFromAllDisabled) {
    const bool greyed = !facts.isReadWrite || facts.hasReceivingPlaceholder;
    plan.items.push_back({&RemoveFromAllDevicesItem, greyed, L"Added menu item - remove from all"});
  }
  return plan;
}
