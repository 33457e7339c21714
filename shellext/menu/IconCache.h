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
#include "sync/util/ScopedLock.h"

// Guards every access to the cache while it lives. Taken before LogLock:
// composition logs while it holds this lock.
extern CRITICAL_SECTION IconCacheLock;

// Made by the module's static initialisers, before any export can run.
void InitIconCacheLock();
void InitIconCache();

// What the DLL's unload does: the cached bitmaps are deleted (or let go with
// the process when GDI+ is shut down already), then the map and the lock.
// An icon object can still be released after it (another module's detach at
// process exit): every use of the cache after it does nothing.
void DropIconCache();

// IconCacheLock held for the guard's scope while the cache lives. After the
// unload dropped the cache it holds nothing and IsHeld() is false: the
// caller then leaves the cache alone. The unload runs when no other thread
// of the DLL's runs any more, so nothing drops the cache between the
// guard's test and its taking the lock.
class IconCacheGuard {
 public:
  IconCacheGuard();

  IconCacheGuard(const IconCacheGuard&) = delete;
  IconCacheGuard& operator=(const IconCacheGuard&) = delete;

  bool IsHeld() const { return lock_.IsHeld(); }

 private:
  ScopedLock lock_;
};

class IconCache {
 public:
  // All of these are called with IconCacheLock held. After the unload they
  // find nothing, store nothing (the bitmap is deleted) and count 0.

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
