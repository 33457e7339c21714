// What the context menu knows of a selection: the sync state of its first
// path and the kinds of its items. Gathered from the file system afresh for
// every menu; the menu's items follow from it alone (MenuPlan.h).
#pragma once

#include <string>
#include <vector>

struct SelectionFacts {
  bool inSyncFolder = false;       // the first path lies in a sync folder
  bool isSelectiveFolder = false;  // whose record has "mode" set
  bool isOwner = true;             // and whose owner is empty or this user
  bool anyDirectory = false;
  bool hasIdlePlaceholder = false;       // a ".tvls" item with no transfer
  bool hasReceivingPlaceholder = false;  // a ".tvls" item at 0 to 100
  bool hasOrdinaryItem = false;          // anything else
  bool isReadWrite = false;              // the record's type is read-write
  bool removeFromAllDisabled = false;    // "disable_remove_from_all_devices"

  // The gate of the sync items: the first path in a selective sync folder
  // that this user owns.
  bool SyncItemsAllowed() const { return inSyncFolder && isSelectiveFolder && isOwner; }
};

// Classifies the paths in selection order. A path whose attributes cannot be
// read is passed over (the first one so, no sync folder is looked at). The
// first path alone decides the sync state: its outermost sync root (or the
// path itself when it is a root), that root's folder-type record and its
// owner compared exactly with the user name; when it lies in no sync folder,
// or in one that is not selective or not this user's, the rest are not
// looked at. Paths are read at their full length.
SelectionFacts ClassifySelection(const std::vector<std::wstring>& paths);
