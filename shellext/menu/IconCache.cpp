#include "shellext/menu/IconCache.h"

#include <map>
#include <utility>

#include "shellext/menu/GdiplusSession.h"

CRITICAL_SECTION IconCacheLock;

namespace {

// Keys ordered by their UTF-16 code units, as std::wstring compares them.
using IconMap = std::map<std::wstring, GpBitmapPtr>;

IconMap* iconMap = nullptr;

// The lock and the map live from load to unload.
struct IconCacheLifetime {
  IconCacheLifetime() {
    InitIconCacheLock();
    InitIconCache();
  }
  ~IconCacheLifetime() { DropIconCache(); }
} iconCacheLifetime;

}  // namespace

void InitIconCacheLock() { InitializeCriticalSection(&IconCacheLock); }

void InitIconCache() {
  if (!iconMap) iconMap = new IconMap();
}

void DropIconCache() {
  if (!iconMap) return;
  // The product empties the cache before GDI+ goes; bitmaps still held
  // with GDI+ shut down cannot be disposed of any more and are let go
  // with the process.
  if (GdiplusUserCount <= 0) {
    for (auto& entry : *iconMap) entry.second.release();
  }
  delete iconMap;
  iconMap = nullptr;
  DeleteCriticalSection(&IconCacheLock);
}

IconCacheGuard::IconCacheGuard() : lock_(iconMap ? &IconCacheLock : nullptr) {}

Gdiplus::GpBitmap* IconCache::Find(const std::wstring& key) {
  if (!iconMap) return nullptr;
  auto found = iconMap->find(key);
  return found == iconMap->end() ? nullptr : found->second.get();
}

void IconCache::Put(const std::wstring& key, GpBitmapPtr bitmap) {
  if (!bitmap || !iconMap) return;
  (*iconMap)[key] = std::move(bitmap);
}

void IconCache::Clear() {
  if (iconMap) iconMap->clear();
}

size_t IconCache::Size() { return iconMap ? iconMap->size() : 0; }
