// The process-wide cache of the placeholder icons' parts: the faded shell
// icon of each file type and size, and the progress circle of each progress
// value and size, as GDI+ bitmaps that the cache owns. It lives from the
// DLL's load to its unload; every icon handler object's end empties it
// before that object gives up its use of GDI+, so no cached bitmap outlives
// GDI+.
#pragma once

#include "sync/core/StdAfx.h"

#include <gdiplus.h>

#include <cstddef>
#include <string>

#include "sync/util/GdiOwners.h"

// Guards every access to the cache. Taken before LogLock: composition logs
// while it holds this lock.
extern CRITICAL_SECTION IconCacheLock;

// Made by the module's static initialisers, before any export can run.
void InitIconCacheLock();
void InitIconCache();

class IconCache {
 public:
  // All of these are called with IconCacheLock held.

  // The bitmap stored under exactly this key (ordinal comparison), still
  // owned by the cache; null when there is none.
  static Gdiplus::GpBitmap* Find(const std::wstring& key);
  // Stores the bitmap under the key and takes it over; a bitmap that the key
  // held before is deleted. A null bitmap stores nothing. Throws
  // std::bad_alloc when the entry cannot be made; the bitmap is then deleted.
  static void Put(const std::wstring& key, GpBitmapPtr bitmap);
  // Deletes every bitmap and empties the map.
  static void Clear();
  // Number of entries.
  static size_t Size();
};
