/*
 * Checks how PlanMenu turns the facts of a selection into an ordered list of menu items, and the
 * fixed records those items point to. The plan tests fill in SelectionFacts by hand, so no shell
 * menu is opened, and compare the result as a short text in which order, presence and greying show
 * at once. The record tests pin the numbers behind MenuItems and run LoadText on a copied record
 * against the global LocalizedStrings table.
 */
#include "shellext/menu/MenuPlan.h"

#include <gtest/gtest.h>

#include <string>

#include "sync/util/string/LocalizedStrings.h"

namespace {

// The items of a plan as text: the command offsets in insertion order, a
// greyed one followed by 'g' ("1 2 4 5g").
std::string Shape(const MenuPlan& plan) {
  std::string shape;
  for (const PlannedItem& planned : plan.items) {
    // The space goes only between items, so an empty plan gives an empty text.
    if (!shape.empty()) shape += ' ';
    shape += std::to_string(planned.item->commandId);
    if (planned.greyed) shape += 'g';
  }
  return shape;
}

// The baseline sets no item kind and leaves the rest at the defaults of SelectionFacts; a case
// must switch on the kinds it wants.
SelectionFacts InOwnSelectiveFolder() {
  SelectionFacts facts;
  facts.inSyncFolder = true;
  facts.isSelectiveFolder = true;
  facts.isOwner = true;
  facts.isReadWrite = true;
  return facts;
}

struct PlanCase {
  const char* selection;
  SelectionFacts facts;
  const char* shape;  // with the share item
};

// adjust works on a fresh baseline, so a case can also take a permission away and no case affects
// the next. It is a plain function pointer, which only lambdas without captures convert to.
PlanCase Case(const char* selection, void (*adjust)(SelectionFacts&), const char* shape) {
  SelectionFacts facts = InOwnSelectiveFolder();
  adjust(facts);
  return {selection, facts, shape};
}

// The menu by selection inside the user's own selective read-write folder:
// 2 sync to this device, 3 cancel receiving, 4 remove from this device,
// 5 remove from all devices.
TEST(PlanMenuTest, ItemsFollowTheKindsOfTheSelection) {
  // Read together, the rows say: 2 needs a directory or an idle placeholder, 3 a receiving one, 4
  // an ordinary item or a directory. 5 is greyed by a receiving placeholder or a read-only folder,
  // and absent when removal is disabled.
  const PlanCase cases[] = {
      Case(
          "one ordinary file", [](SelectionFacts& f) { f.hasOrdinaryItem = true; }, "1 4 5"),
      Case(
          "one folder", [](SelectionFacts& f) { f.anyDirectory = f.hasOrdinaryItem = true; },
          "1 2 4 5"),
      Case(
          "idle placeholder", [](SelectionFacts& f) { f.hasIdlePlaceholder = true; }, "1 2 5"),
      Case(
          "receiving placeholder", [](SelectionFacts& f) { f.hasReceivingPlaceholder = true; },
          "1 3 5g"),
      Case(
          "idle and receiving placeholders",
          [](SelectionFacts& f) { f.hasIdlePlaceholder = f.hasReceivingPlaceholder = true; },
          "1 2 3 5g"),
      Case(
          "files and idle placeholders",
          [](SelectionFacts& f) { f.hasOrdinaryItem = f.hasIdlePlaceholder = true; }, "1 2 4 5"),
      Case(
          "files and receiving placeholders",
          [](SelectionFacts& f) { f.hasOrdinaryItem = f.hasReceivingPlaceholder = true; },
          "1 3 4 5g"),
      Case(
          "a folder and a receiving placeholder",
          [](SelectionFacts& f) { f.anyDirectory = f.hasReceivingPlaceholder = true; },
          "1 2 3 4 5g"),
      Case(
          "read-only folder",
          [](SelectionFacts& f) {
            f.hasOrdinaryItem = true;
            // Read-only greys 5 alone; 4 stays usable.
            f.isReadWrite = false;
          },
          "1 4 5g"),
      Case(
          "removal from all devices disabled",
          [](SelectionFacts& f) {
            f.hasOrdinaryItem = true;
            f.removeFromAllDisabled = true;
          },
          "1 4"),
      Case(
          "disabled, read-only, receiving",
          [](SelectionFacts& f) {
            // Both reasons for greying 5 hold here, yet the item is missing instead of "5g":
            // disabling wins over greying.
            f.hasReceivingPlaceholder = true;
            f.isReadWrite = false;
            f.removeFromAllDisabled = true;
          },
          "1 3"),
      // No item kind at all (every path unreadable but the first).
      Case(
          "nothing but the record", [](SelectionFacts&) {}, "1 5"),
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.selection);
    const MenuPlan plan = PlanMenu(c.facts, true);
    EXPECT_TRUE(plan.syncItemsAllowed);
    EXPECT_EQ(Shape(plan), c.shape);
  }
}

// Outside the user's own selective folder only the share item can appear,
// whatever the selection holds.
TEST(PlanMenuTest, TheGateKeepsTheSyncItemsOut) {
  const struct {
    const char* state;
    bool inSyncFolder, isSelectiveFolder, isOwner;
  } cases[] = {
      {"outside every sync folder", false, false, true},
      {"record unreadable or mode 0", true, false, true},
      {"another user's folder", true, true, false},
      {"not selective and not the owner", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    SelectionFacts facts;
    facts.inSyncFolder = c.inSyncFolder;
    facts.isSelectiveFolder = c.isSelectiveFolder;
    facts.isOwner = c.isOwner;
    // In the baseline folder these kinds would bring in 2, 3 and 4, so their absence below comes
    // from the gate.
    facts.anyDirectory = facts.hasIdlePlaceholder = facts.hasReceivingPlaceholder = true;
    const MenuPlan plan = PlanMenu(facts, true);
    EXPECT_FALSE(plan.syncItemsAllowed);
    EXPECT_EQ(Shape(plan), "1");
    EXPECT_EQ(Shape(PlanMenu(facts, false)), "");
  }
}

TEST(PlanMenuTest, TheSharingSwitchDecidesTheShareItemAlone) {
  SelectionFacts facts = InOwnSelectiveFolder();
  // The same facts as the "one ordinary file" row, which gives "1 4 5" with sharing on; only the 1
  // may go.
  facts.hasOrdinaryItem = true;
  const MenuPlan plan = PlanMenu(facts, false);
  EXPECT_FALSE(plan.shareWanted);
  EXPECT_EQ(Shape(plan), "4 5");
}

TEST(PlanMenuTest, EachItemHasItsLogLine) {
  SelectionFacts facts = InOwnSelectiveFolder();
  // This selection yields all five items at once, with 5 greyed, so a greyed item's log line is
  // checked too.
  facts.anyDirectory = facts.hasReceivingPlaceholder = true;
  const MenuPlan plan = PlanMenu(facts, true);
  // Fatal on a mismatch, because the loop below indexes five items.
  ASSERT_EQ(plan.items.size(), 5u);
  const wchar_t* expected[] = {L"Added menu item - share with sync", L"Added menu item - download",
                               L"Added menu item - cancel downloading",
                               L"Added menu item - remove from this",
                               L"Added menu item - remove from all"};
  for (size_t i = 0; i < 5; ++i) EXPECT_STREQ(plan.items[i].logText, expected[i]);
}

// The records' fixed data, in command order.
TEST(MenuItemTest, RecordsHaveTheirOffsetsBitmapsAndTexts) {
  const struct {
    const MenuItem* item;
    int32_t commandId, bitmapIndex, stringIndex;
    MenuAction action;
  } cases[] = {
      {&ShareItem, 1, 0, 262, MenuAction::Share},
      {&SyncToThisDeviceItem, 2, 0, 263, MenuAction::SyncToThisDevice},
      {&CancelReceivingItem, 3, 0, 259, MenuAction::CancelReceiving},
      {&RemoveFromThisDeviceItem, 4, 1, 261, MenuAction::RemoveFromThisDevice},
      {&RemoveFromAllDevicesItem, 5, 2, 260, MenuAction::RemoveFromAllDevices},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Compares addresses: the table must point to the named records themselves, not to equal
    // copies.
    EXPECT_EQ(MenuItems[i], cases[i].item);
    EXPECT_EQ(cases[i].item->commandId, cases[i].commandId);
    EXPECT_EQ(cases[i].item->bitmapIndex, cases[i].bitmapIndex);
    EXPECT_EQ(cases[i].item->stringIndex, cases[i].stringIndex);
    EXPECT_EQ(cases[i].item->action, cases[i].action);
  }
  // One past the largest offset, 5, so a new record moves this number too.
  EXPECT_EQ(NextMenuCommandId, 6);
}

TEST(MenuItemTest, LabelIsTheTableEntryUpToItsNulInUtf8Too) {
  // A copy, so that LoadText leaves the shared record's texts alone.
  MenuItem item = RemoveFromThisDeviceItem;
  // The explicit length keeps what follows the NUL: 21 characters of label, the NUL and an x make
  // 23. Without it the string would end at the NUL and the cut would go untested.
  LocalizedStrings[item.stringIndex] = std::wstring(L"Retirer de l\u2019appareil\0x", 23);
  item.LoadText();
  EXPECT_EQ(item.text, L"Retirer de l\u2019appareil");
  // U+2019 becomes the three bytes E2 80 99. The literal is split after them because the a of
  // "appareil" is a hex digit and would join the last escape.
  EXPECT_EQ(item.utf8Text,
            "Retirer de l\xE2\x80\x99"
            "appareil");
  // A second load from an empty entry must replace both texts, not keep the earlier label.
  LocalizedStrings[item.stringIndex].clear();
  item.LoadText();
  EXPECT_EQ(item.text, L"");
  EXPECT_EQ(item.utf8Text, "");
}

}  // namespace
