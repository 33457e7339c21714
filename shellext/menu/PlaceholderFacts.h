// What the icons of one placeholder file depend on, gathered once for all
// the sizes that one Extract composes: the placeholder's status, the name of
// the real file it stands for, and whether its sync folder is a
// selective-sync one. The status is read when the facts are made (before
// IconCacheLock is taken); the folder's flag only when a composition first
// needs it (with IconCacheLock held, as the composition holds it), and then
// kept for the other sizes.
#pragma once

#include <string>

#include "shellext/common/ItemSyncStatus.h"

class PlaceholderFacts {
 public:
  // Reads the status of the placeholder at path, a name ending in its own
  // extension (".tvls"). Throws std::bad_alloc when memory runs out.
  explicit PlaceholderFacts(const std::wstring& path);

  const ItemSyncStatus& Status() const { return status_; }
  // The name without the placeholder's extension (C:\S\report.docx for
  // C:\S\report.docx.tvls), with ".qms2fldr" appended for a placeholder
  // folder: the name the shell is asked for the type icon.
  const std::wstring& BaseName() const { return base_; }

  // The "mode" flag of the record of the sync root that the base name lies
  // in; false without a root or a readable record. The first call searches
  // the root and reads the record; later calls give that answer again.
  // Throws std::bad_alloc when memory runs out (and reads again next time).
  bool IsSelectiveFolder();

 private:
  ItemSyncStatus status_;
  std::wstring base_;
  bool folderKnown_ = false;
  bool selective_ = false;
};
